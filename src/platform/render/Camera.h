#pragma once
// A perspective camera. The world is y-up with +z forward; the view matrix turns that into the usual
// OpenGL eye space (looking down -z), so projected geometry keeps its winding mirrored: draw with
// clockwise front faces.
#include <glm/glm.hpp>

#include "platform/core/Component.h"

namespace engine {

struct Ray {
  glm::vec3 origin{0.0f};
  glm::vec3 direction{0.0f, 0.0f, 1.0f};  // unit length
  glm::vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

class Camera : public Component {
  ENGINE_COMPONENT(Camera)
 public:
  static constexpr float kHeadlessAspect = 540.0f / 960.0f;

  float fieldOfView = 60.0f;  // vertical, degrees
  float nearClip = 0.3f;
  float farClip = 1000.0f;
  glm::vec4 clearColor{0.19f, 0.30f, 0.47f, 1.0f};

  // The first enabled camera tagged "MainCamera" in the active scene, else its first enabled
  // camera, else null (first in the order they were enabled).
  static Camera* main();
  // The same choice in `scene`, which need not be the active one (the renderer draws any scene).
  static Camera* MainIn(const Scene* scene);

  // Screen size in pixels: the running frame loop's screen, or the headless 540x960 without one.
  static glm::vec2 ScreenSize();
  float aspect() const;

  glm::mat4 ViewMatrix() const;
  glm::mat4 ProjectionMatrix(float aspectRatio) const;
  glm::mat4 ProjectionMatrix() const { return ProjectionMatrix(aspect()); }
  glm::mat4 ViewProjectionMatrix() const { return ProjectionMatrix() * ViewMatrix(); }

  // Screen pixels, origin top-left, y down.
  Ray ScreenPointToRay(const glm::vec2& screen) const;
  Ray ScreenPointToRay(const glm::vec2& screen, const glm::vec2& screenSize) const;
  // x, y in screen pixels (origin top-left); z is the distance in front of the camera (negative behind).
  glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
  glm::vec3 WorldToScreenPoint(const glm::vec3& world, const glm::vec2& screenSize) const;

  void Reflect(Reflector& r) override;
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace engine
