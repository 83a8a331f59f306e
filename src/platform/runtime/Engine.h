#pragma once
// The frame loop and the services every behaviour reaches: the active scene, resources, the
// project settings, input, preferences. One Engine is current at a time (tests make their own).
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/core/Guard.h"
#include "platform/core/Scene.h"

namespace engine {

class Input;
class Resources;
class PrefsStore;
class Project;
class Services;

struct EngineConfig {
  std::filesystem::path assetsDir;
  std::filesystem::path dataDir;
  uint64_t seed = 1;
};

class Engine : public FaultSink {
 public:
  explicit Engine(EngineConfig config);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine* Current();
  static Engine& Get();

  const EngineConfig& config() const { return config_; }
  Scene* scene() const { return scene_.get(); }
  Input& input() { return *input_; }
  Resources& resources() { return *resources_; }
  PrefsStore& prefs() { return *prefs_; }
  const Project& project() const { return *project_; }
  Services& services() { return *services_; }

  // Replaces the active scene with an empty one (tests build their scenes in code).
  Scene& NewEmptyScene(std::string name = "Test");
  // Loads a scene from the project's build list by index or name; throws DataError on bad data.
  void LoadScene(int buildIndex);
  void LoadScene(const std::string& nameOrIndex);
  // Asks for the scene at buildIndex to replace the active one at the end of this frame.
  void RequestSceneLoad(int buildIndex);
  bool sceneLoadPending() const { return pendingLoad_.has_value(); }

  // Runs one frame of `dt` seconds, in the documented phase order.
  void RunFrame(float dt);

  // Faults (exceptions escaping hooks or sequences) caught inside frames so far.
  int faultCount() const { return faultCount_; }
  void ReportFault(const std::string& where, const std::string& what) override;
  // The first data file refused inside a frame (empty when none): the program ends with exit 2
  // and this as its message. Only later refusals are told as diagnostics.
  const std::string& dataFault() const { return dataFault_; }
  void ReportDataFault(const std::string& message) override;

  // The run's JSON summary; the app writes scene, frames and seconds, the game adds its own fields.
  nlohmann::json report = nlohmann::json::object();

  // Called once per frame after LateUpdate, where a window draws (empty when headless).
  std::function<void()> onRender;
  // Called right after a new scene became active (before its first frame).
  std::function<void(Scene&)> onSceneLoaded;

 private:
  void ActivateScene(std::unique_ptr<Scene> scene);
  void LendToModules();  // fills the modules' slots (core/Current.h) with this engine's parts
  void ClearScene();
  void RunFixedSteps(float dt);

  EngineConfig config_;
  std::unique_ptr<Project> project_;
  std::unique_ptr<Resources> resources_;
  std::unique_ptr<PrefsStore> prefs_;
  std::unique_ptr<Input> input_;
  std::unique_ptr<Services> services_;
  std::unique_ptr<Scene> scene_;
  std::optional<int> pendingLoad_;
  bool timeNextFrame_ = false;  // <NAME>_LOAD_TIMES: the frame after a load reports its steps
  int faultCount_ = 0;
  std::string dataFault_;
  Engine* previous_ = nullptr;
};

// Convenience front doors onto the active scene, in the style game code expects.

}  // namespace engine
