/*
 * Records progression events and attribution calls as JSON lines through EventLog, and builds the
 * set of services around them. Analytics holds events in memory until Initialize, then writes each
 * directly. LocalAttribution logs every call and also keeps it in a list in memory.
 */
#include "platform/services/Services.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "platform/core/Current.h"
#include "platform/core/Random.h"

namespace engine {

namespace {
double UnixSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

const char* StatusName(Analytics::Status s) {
  switch (s) {
    case Analytics::Status::Start:
      return "Start";
    case Analytics::Status::Complete:
      return "Complete";
    case Analytics::Status::Fail:
      return "Fail";
  }
  return "Start";
}
}  // namespace

Analytics::Analytics(std::filesystem::path file) : log_(std::move(file)) {
  // A session id per process, so lines of different runs can be told apart.
  session_ = std::to_string(static_cast<long long>(UnixSeconds() * 1000.0)) + "-" +
             std::to_string(std::random_device{}() % 100000);
}

// The first call writes the queue in arrival order; later calls do nothing. A queued event gets
// its time here, when it is written, not when Progression was called.
void Analytics::Initialize() {
  if (initialized_) return;
  initialized_ = true;
  for (const auto& p : queue_) Write(p.status, p.name);
  queue_.clear();
}

void Analytics::Progression(Status status, const std::string& name) {
  if (!initialized_) {
    queue_.push_back({status, name});
    return;
  }
  Write(status, name);
}

void Analytics::Write(Status status, const std::string& name) {
  const nlohmann::json line{
      {"time", UnixSeconds()}, {"session", session_}, {"status", StatusName(status)}, {"name", name}};
  log_.Append(line.dump());
}

LocalAttribution::LocalAttribution(std::filesystem::path file) : log_(std::move(file)) {}

void LocalAttribution::Record(const std::string& call, const std::string& detail) {
  // The in-memory entry joins both parts, such as "SetAutoLogAppEvents true", while the JSON line
  // keeps them in separate fields and omits an empty detail.
  calls.push_back(detail.empty() ? call : call + " " + detail);
  nlohmann::json line{{"time", UnixSeconds()}, {"call", call}};
  if (!detail.empty()) line["detail"] = detail;
  log_.Append(line.dump());
}

void LocalAttribution::Init(const std::string& appId, Completion onInitialized, Visibility /*onVisibility*/) {
  // There is no app to hide or show behind the stand-in: the visibility callback never runs.
  initialized_ = !appId.empty();
  Record("Init", appId);
  // Runs before Init returns, and for an empty app id too. The state is set beforehand, so the
  // callback can ask IsInitialized whether the start succeeded.
  if (onInitialized) onInitialized();
}
void LocalAttribution::ActivateApp() { Record("ActivateApp"); }
void LocalAttribution::SetAutoLogAppEvents(bool on) { Record("SetAutoLogAppEvents", on ? "true" : "false"); }
void LocalAttribution::SetAdvertiserTracking(bool on) { Record("SetAdvertiserTracking", on ? "true" : "false"); }

// An empty dataDir must stay an empty path, which makes EventLog keep nothing; joining the file
// name to it would give a relative path and create logs in the working directory.
Services::Services(const std::filesystem::path& dataDir)
    : haptics_(std::make_unique<RecordingHaptics>()),
      analytics_(dataDir.empty() ? std::filesystem::path() : dataDir / "analytics.jsonl"),
      attribution_(std::make_unique<LocalAttribution>(dataDir.empty() ? std::filesystem::path()
                                                                      : dataDir / "attribution.jsonl")) {}

Services& CurrentServices() { return Current<Services>::Require(); }

}  // namespace engine
