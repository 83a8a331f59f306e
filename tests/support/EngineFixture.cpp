/*
 * Gives each test its own engine on a temporary data folder and turns engine faults into test
 * failures. SetUp() registers components and hooks up the log before Restart() builds the engine,
 * and TearDown() undoes this in reverse. The free functions run the real program and read back its
 * files.
 */
#include "support/EngineFixture.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <random>

#include "platform/app/PlatformComponents.h"
#include "platform/core/Random.h"

namespace testing_support {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device rd;
  for (;;) {
    path_ = fs::temp_directory_path() / ("boatrace-test-" + std::to_string(rd()));
    // False when the folder already exists, so a name in use leads to another draw.
    if (fs::create_directories(path_)) break;
  }
}

TempDir::~TempDir() {
  // With an error code remove_all reports failure without throwing, which a destructor must not
  // do.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

fs::path TempDir::Write(const std::string& relative, const std::string& text) const {
  const fs::path file = path_ / relative;
  fs::create_directories(file.parent_path());
  // The temporary stream closes at the end of the statement, so the file is complete before its
  // path is returned.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  return file;
}

bool NamedPipesWork() {
  static const bool work = [] {
    TempDir dir;
    const fs::path pipe = dir.path() / "pipe";
    struct stat st {};
    return ::mkfifo(pipe.c_str(), 0644) == 0 && ::lstat(pipe.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
  }();
  return work;
}

ProgramResult RunProgram(const std::string& args) {
  const std::string cmd = std::string(BOATRACE_BINARY) + " " + args;
  ProgramResult r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) r.output.append(buf, n);
  const int status = pclose(p);
  // A program ended by a signal has no exit code and gives -1, as does a failed popen.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::vector<nlohmann::json> ReadJsonLines(const fs::path& file) {
  std::vector<nlohmann::json> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line, nullptr, false));
  return lines;
}

EngineFixture::EngineFixture(fs::path assetsDir)
    : assetsDir_(assetsDir.empty() ? fs::path(ENGINE_TEST_DATA) : std::move(assetsDir)) {}

void EngineFixture::RegisterComponents() { engine::RegisterPlatformComponents(); }

void EngineFixture::SetUp() {
  RegisterComponents();
  engine::Log::SetForcedOn(false);
  engine::Log::SetEnabled(true);
  engine::Log::SetCapture(&log_);
  Restart();
}

void EngineFixture::Restart() {
  // The old engine goes first, so two never share the data folder.
  engine_.reset();
  engine::EngineConfig config;
  config.assetsDir = assetsDir_;
  config.dataDir = dataDir_.path() / "data";
  // A fixed seed makes runs repeatable.
  config.seed = 12345;
  engine_ = std::make_unique<engine::Engine>(config);
  engine_->NewEmptyScene();
}

void EngineFixture::TearDown() {
  // Read before the engine is destroyed, as the count goes with it.
  const int faults = engine_ ? engine_->faultCount() : 0;
  engine_.reset();
  // The capture points at this fixture's log_, so it must be dropped before the fixture is gone.
  engine::Log::SetCapture(nullptr);
  engine::Log::SetEnabled(true);
  if (!expectFaults_) {
    EXPECT_EQ(faults, 0) << "a hook or sequence threw during the test; see the captured diagnostics";
    for (const auto& e : log_)
      if (e.channel == engine::Log::Channel::Diagnostic && faults > 0) ADD_FAILURE() << e.text;
  }
}

void EngineFixture::Step(int frames, float dt) {
  for (int i = 0; i < frames; ++i) engine_->RunFrame(dt);
}

// The small slack keeps rounding in the summed time from costing an extra frame.
void EngineFixture::RunUntil(float t, float dt) {
  while (engine::Time::time() + 1e-6f < t) engine_->RunFrame(dt);
}

std::vector<std::string> EngineFixture::LogLines(engine::Log::Channel channel) const {
  std::vector<std::string> out;
  for (const auto& e : log_)
    if (e.channel == channel) out.push_back(e.text);
  return out;
}

bool EngineFixture::LogContains(const std::string& text) const {
  for (const auto& e : log_)
    if (e.text.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace testing_support
