#pragma once
// Builds objects from data: scenes (a list of root objects) and templates (one root object).
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

class Scene;
class GameObject;
class Transform;
class Template;

// Creates the objects of `objectData` under `parent` without waking them; resolves references;
// validates. Throws DataError (and leaves nothing behind) on a fault.
std::vector<GameObject*> BuildObjects(Scene& scene, const nlohmann::json& objectData, const std::string& file,
                                      Transform* parent);
// Builds a whole scene file's objects into an empty scene, leaving them asleep; the caller
// wakes them (Scene::EndLoad) once the scene is active.
std::vector<GameObject*> PopulateScene(Scene& scene, const nlohmann::json& sceneData, const std::string& file);
// Expands nested templates and overrides into plain object data (used when a template is loaded).
nlohmann::json ExpandTemplates(const nlohmann::json& objectData, const std::string& file, const std::string& pointer);
// Checks that data builds: a dry run into a scratch scene (content checks and the loader's refusal).
void CheckObjectData(const nlohmann::json& objectData, const std::string& file);
// Serialises an object subtree with object ids (for cloning).
nlohmann::json SaveObject(const GameObject& obj);

}  // namespace engine
