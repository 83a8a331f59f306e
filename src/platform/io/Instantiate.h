#pragma once
// Builds objects from templates, or copies of existing objects, into a running scene: the objects
// are made asleep, their references resolved, then woken depth-first.
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace engine {

class GameObject;
class Scene;
class Template;
class Transform;

GameObject* Instantiate(Scene& scene, const Template& tmpl, Transform* parent = nullptr);
GameObject* Instantiate(Scene& scene, const Template& tmpl, const glm::vec3& position, const glm::quat& rotation,
                        Transform* parent = nullptr);
// Copies an existing object (and its subtree); references inside the copy point into the copy.
GameObject* Instantiate(Scene& scene, const GameObject& original, const glm::vec3& position, const glm::quat& rotation,
                        Transform* parent = nullptr);

// The same on the active scene (the one the running frame loop lends).
GameObject* Instantiate(const Template& tmpl, Transform* parent = nullptr);
GameObject* Instantiate(const Template& tmpl, const glm::vec3& position, const glm::quat& rotation,
                        Transform* parent = nullptr);
GameObject* Instantiate(const GameObject& original, const glm::vec3& position, const glm::quat& rotation,
                        Transform* parent = nullptr);

}  // namespace engine
