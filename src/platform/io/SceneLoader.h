#pragma once
// Builds objects from data: scenes (a list of root objects) and templates (one root object).
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace engine {

class Scene;
class GameObject;
class Transform;
class Template;
class Resources;
class Project;

// How deep objects may nest (children within children, templates included) and how many one scene
// or object file may hold: data beyond either is refused before it is expanded or built.
constexpr size_t kMaxObjectDepth = 64;
constexpr size_t kMaxObjects = 20000;

// Creates the objects of `objectData` under `parent` without waking them; resolves references;
// validates. Throws DataError (and leaves nothing behind) on a fault.
std::vector<GameObject*> BuildObjects(Scene& scene, const nlohmann::json& objectData, const std::string& file,
                                      Transform* parent);
// A scene file's root objects with their templates expanded: made once, built at every load.
struct SceneData {
  std::string file;                   // the file name shown in messages
  std::vector<nlohmann::json> roots;  // expanded root objects
  std::vector<std::string> pointers;  // "/objects/N" of each root
};
// Checks a scene file's shape and expands its templates; throws DataError naming the file.
SceneData ExpandScene(const nlohmann::json& sceneData, const std::string& file);
// Builds expanded scene data into an empty scene, leaving the objects asleep; the caller wakes
// them (Scene::EndLoad) once the scene is active.
std::vector<GameObject*> BuildScene(Scene& scene, const SceneData& data);
// Both steps at once, for a scene file read by the caller.
std::vector<GameObject*> PopulateScene(Scene& scene, const nlohmann::json& sceneData, const std::string& file);
// Expands nested templates and overrides into plain object data (used when a template is loaded).
nlohmann::json ExpandTemplates(const nlohmann::json& objectData, const std::string& file, const std::string& pointer);
nlohmann::json ExpandTemplates(nlohmann::json&& objectData, const std::string& file, const std::string& pointer);
// Checks that data builds: a dry run into a scratch scene (content checks and the loader's refusal).
// With `keepAlive`, the shared assets the dry run loaded are kept there.
void CheckObjectData(const nlohmann::json& objectData, const std::string& file,
                     std::vector<std::shared_ptr<const void>>* keepAlive = nullptr);
// Reads, expands and builds (a dry run) every scene the project lists, so a missing or broken one
// is refused at start rather than when it is first loaded; the expanded data stays cached for the
// real loads. Throws DataError naming the file.
void CheckProjectScenes(Resources& resources, const Project& project);
// Serialises an object subtree with object ids (for cloning).
nlohmann::json SaveObject(const GameObject& obj);

}  // namespace engine
