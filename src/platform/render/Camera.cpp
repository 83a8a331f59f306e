/*
 * Maps between world space and screen pixels for perspective cameras, and picks the camera a scene
 * is seen through. Enabling a camera appends it to one process-wide list and disabling removes it,
 * so the choice of main camera follows that list's order. Both screen mappings are built from the
 * same view and projection matrices, which makes them inverses of each other for a given size. The
 * overloads without a size use the running screen's.
 */
#include "platform/render/Camera.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>
#include <vector>

#include "platform/core/Current.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/core/Screen.h"
#include "platform/io/Reflect.h"

namespace engine {
namespace {

// Cameras in the order they were enabled. Refs, so a camera that vanished without OnDisable
// (a torn-down engine in tests) reads as null instead of dangling.
std::vector<Ref<Camera>>& Registry() {
  static std::vector<Ref<Camera>> cameras;
  return cameras;
}

}  // namespace

Camera* Camera::main() { return MainIn(Current<Scene>::Get()); }

Camera* Camera::MainIn(const Scene* scene) {
  if (!scene) return nullptr;
  auto& cams = Registry();
  // Dropping null refs first is what lets the loop below dereference each entry unchecked.
  std::erase_if(cams, [](const Ref<Camera>& c) { return !c; });
  Camera* first = nullptr;
  for (const Ref<Camera>& ref : cams) {
    Camera* c = ref.get();
    if (c->scene() != scene || c->gameObject()->IsDestroying()) continue;
    if (c->CompareTag("MainCamera")) return c;
    if (!first) first = c;
  }
  return first;
}

glm::vec2 Camera::ScreenSize() {
  if (const Screen* screen = Current<const Screen>::Get()) return glm::vec2(screen->size());
  return glm::vec2(Screen::kHeadless);
}

float Camera::aspect() const {
  const glm::vec2 s = ScreenSize();
  return s.y > 0.0f ? s.x / s.y : kHeadlessAspect;
}

glm::mat4 Camera::ViewMatrix() const {
  // Inverse of the camera's rigid pose (scale plays no part), then flip z: eye space looks down -z.
  const Transform* t = transform();
  const glm::mat4 pose = glm::translate(glm::mat4(1.0f), t->position()) * glm::mat4_cast(t->rotation());
  // The flip is applied after the inverse: for an unrotated camera at the origin, a point at z = 5
  // ends up at eye z = -5, in front of it.
  return glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f)) * glm::inverse(pose);
}

glm::mat4 Camera::ProjectionMatrix(float aspectRatio) const {
  const float fov = glm::radians(std::clamp(fieldOfView, 1.0f, 179.0f));
  const float n = std::max(nearClip, 1e-4f);
  // Keeps the far plane beyond the near one, so the projection never divides by a zero depth
  // range: near 0.3 with far 0.1 gives far 0.301.
  const float f = std::max(farClip, n + 1e-3f);
  return glm::perspective(fov, aspectRatio > 0.0f ? aspectRatio : kHeadlessAspect, n, f);
}

Ray Camera::ScreenPointToRay(const glm::vec2& screen) const { return ScreenPointToRay(screen, ScreenSize()); }

Ray Camera::ScreenPointToRay(const glm::vec2& screen, const glm::vec2& size) const {
  const float aspectRatio = size.y > 0.0f ? size.x / size.y : kHeadlessAspect;
  const glm::mat4 inv = glm::inverse(ProjectionMatrix(aspectRatio) * ViewMatrix());
  // Pixel y runs down while clip y runs up, hence the swapped sign: on a 540x960 screen, pixel
  // (270, 0) becomes (0, 1), the middle of the top edge.
  const glm::vec2 ndc(2.0f * screen.x / size.x - 1.0f, 1.0f - 2.0f * screen.y / size.y);
  glm::vec4 nearPoint = inv * glm::vec4(ndc, -1.0f, 1.0f);
  glm::vec4 farPoint = inv * glm::vec4(ndc, 1.0f, 1.0f);
  nearPoint /= nearPoint.w;
  farPoint /= farPoint.w;
  Ray ray;
  // The ray starts on the near plane, not at the camera's position.
  ray.origin = glm::vec3(nearPoint);
  ray.direction = glm::normalize(glm::vec3(farPoint) - glm::vec3(nearPoint));
  return ray;
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world) const { return WorldToScreenPoint(world, ScreenSize()); }

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world, const glm::vec2& size) const {
  const float aspectRatio = size.y > 0.0f ? size.x / size.y : kHeadlessAspect;
  const glm::vec4 eye = ViewMatrix() * glm::vec4(world, 1.0f);
  const glm::vec4 clip = ProjectionMatrix(aspectRatio) * eye;
  const float w = std::abs(clip.w) > 1e-8f ? clip.w : 1e-8f;
  const glm::vec2 ndc(clip.x / w, clip.y / w);
  return {(ndc.x + 1.0f) * 0.5f * size.x, (1.0f - ndc.y) * 0.5f * size.y, -eye.z};
}

void Camera::Reflect(Reflector& r) {
  r.Field("fieldOfView", fieldOfView)
      .Field("nearClip", nearClip)
      .Field("farClip", farClip)
      .Field("clearColor", clearColor);
}

void Camera::OnEnable() {
  auto& cams = Registry();
  // Enabling twice keeps the first entry and its place; disabling and enabling again moves the
  // camera to the end.
  if (std::find(cams.begin(), cams.end(), this) == cams.end()) cams.emplace_back(this);
}

void Camera::OnDisable() {
  auto& cams = Registry();
  std::erase_if(cams, [this](const Ref<Camera>& c) { return !c || c.get() == this; });
}

}  // namespace engine
