/*
 * Builds game objects in a scene from JSON, taken either from a template or from an existing
 * object. The overloads that name a scene go through Build, and those without one pass the current
 * scene to them.
 */
#include "platform/io/Instantiate.h"

#include "platform/core/Current.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/io/SceneLoader.h"
#include "platform/io/Template.h"

namespace engine {

namespace {
// Null `position` and `rotation` mean that the caller gave none. Otherwise they point at the
// caller's own arguments, valid only during the call.
GameObject* Build(Scene& scene, const nlohmann::json& data, const std::string& file, Transform* parent,
                  const glm::vec3* position, const glm::quat* rotation) {
  return scene.BuildAndWake([&] { return BuildObjects(scene, data, file, parent); }, position, rotation);
}
}  // namespace

GameObject* Instantiate(Scene& scene, const Template& tmpl, Transform* parent) {
  return Build(scene, tmpl.root(), tmpl.file(), parent, nullptr, nullptr);
}

GameObject* Instantiate(Scene& scene, const Template& tmpl, const glm::vec3& position, const glm::quat& rotation,
                        Transform* parent) {
  return Build(scene, tmpl.root(), tmpl.file(), parent, &position, &rotation);
}

GameObject* Instantiate(Scene& scene, const GameObject& original, const glm::vec3& position, const glm::quat& rotation,
                        Transform* parent) {
  // The original is saved to JSON and built anew, so the copy holds only what SaveObject writes.
  // An original named "Boat" passes "copy of Boat" where a template passes its file.
  return Build(scene, SaveObject(original), "copy of " + original.name(), parent, &position, &rotation);
}

GameObject* Instantiate(const Template& tmpl, Transform* parent) {
  return Instantiate(Current<Scene>::Require(), tmpl, parent);
}
GameObject* Instantiate(const Template& tmpl, const glm::vec3& position, const glm::quat& rotation, Transform* parent) {
  return Instantiate(Current<Scene>::Require(), tmpl, position, rotation, parent);
}
GameObject* Instantiate(const GameObject& original, const glm::vec3& position, const glm::quat& rotation,
                        Transform* parent) {
  return Instantiate(Current<Scene>::Require(), original, position, rotation, parent);
}

}  // namespace engine
