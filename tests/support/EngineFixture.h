#pragma once
// A headless engine for tests: its own temporary data folder, an empty scene to build in code,
// frame stepping, and the log captured. A test fails if any hook or sequence faulted, unless it
// said it expects faults.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/runtime/Engine.h"

namespace testing_support {

// A fresh folder under the system temp dir, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  // Writes a file (creating folders) and returns its path.
  std::filesystem::path Write(const std::string& relative, const std::string& text) const;

 private:
  std::filesystem::path path_;
};

// Runs the real program with `args` (through the shell); keeps its exit code and the output the
// redirections in `args` leave on stdout.
struct ProgramResult {
  int code = -1;
  std::string output;
};
ProgramResult RunProgram(const std::string& args);

// Whether a named pipe made here is one. Node's file system, under which the browser build's tests
// run, makes a plain file instead, so a case that needs a real pipe is left out there.
bool NamedPipesWork();

// The lines of a JSON-lines file (an event log) as read back; a line that is not JSON comes back
// discarded, so a test sees it.
std::vector<nlohmann::json> ReadJsonLines(const std::filesystem::path& file);

// Registers the engine's own components only: engine tests build from generic data (assetsDir
// empty: the engine tests' project, tests/platform/data) and never see the game's.
class EngineFixture : public ::testing::Test {
 protected:
  explicit EngineFixture(std::filesystem::path assetsDir = {});
  void SetUp() override;
  // The component types the data may name; a fixture for the game adds its own.
  virtual void RegisterComponents();
  void TearDown() override;

  engine::Scene& scene() { return *engine_->scene(); }
  engine::Engine& engine() { return *engine_; }
  engine::GameObject* Make(const std::string& name, engine::Transform* parent = nullptr) {
    return scene().CreateObject(name, parent);
  }
  // Runs n frames of dt seconds (default 1/60 s).
  void Step(int frames = 1, float dt = 1.0f / 60.0f);
  // Runs frames until game time reaches t.
  void RunUntil(float t, float dt = 1.0f / 60.0f);
  // Recreates the engine (same folders), as a new run of the program would.
  void Restart();

  std::vector<std::string> LogLines(engine::Log::Channel channel) const;
  bool LogContains(const std::string& text) const;
  void ClearLog() { log_.clear(); }
  void ExpectFaults() { expectFaults_ = true; }

  TempDir dataDir_;
  std::filesystem::path assetsDir_;
  std::unique_ptr<engine::Engine> engine_;
  std::vector<engine::Log::Entry> log_;
  bool expectFaults_ = false;
};

}  // namespace testing_support
