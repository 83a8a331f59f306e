#pragma once
// Outside services the game talks to, behind interfaces chosen at start-up.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/Audio.h"
#include "platform/services/EventLog.h"

namespace engine {

// Haptic patterns (phones) or gamepad rumble (desktop).
class Behaviour;

class Haptics {
 public:
  enum class Pattern { SoftImpact, MediumImpact, HeavyImpact, Success };
  // The full play-pattern call of a phone haptics library: whether devices without haptics fall
  // back to a plain vibration, whether game controllers rumble (and which one, -1 for any), and
  // the behaviour that hosts the library's own timed work.
  struct Request {
    Pattern pattern = Pattern::SoftImpact;
    bool fallBackToVibrate = false;
    bool rumbleControllers = true;
    int controller = -1;
    Behaviour* host = nullptr;
  };
  virtual ~Haptics() = default;
  virtual void Play(Pattern pattern) = 0;
  // Desktop backends have no phone motor: a request plays as controller rumble, if asked for.
  virtual void PlayPattern(const Request& request) {
    if (request.rumbleControllers) Play(request.pattern);
  }
};

// Keeps what was played, for tests and headless runs.
class RecordingHaptics : public Haptics {
 public:
  // Room for a scene's worth of bumps up front: recording them does not reach the heap mid-scene.
  RecordingHaptics() {
    played.reserve(kExpected);
    requests.reserve(kExpected);
  }
  void Play(Pattern pattern) override { played.push_back(pattern); }
  void PlayPattern(const Request& request) override {
    requests.push_back(request);
    Play(request.pattern);
  }
  std::vector<Pattern> played;
  std::vector<Request> requests;

 private:
  static constexpr size_t kExpected = 1024;
};

// Progression events, appended as JSON lines to <data-dir>/analytics.jsonl.
class Analytics {
 public:
  enum class Status { Start, Complete, Fail };
  explicit Analytics(std::filesystem::path file);
  // Before Initialize, events queue in memory; none is lost.
  void Initialize();
  bool initialized() const { return initialized_; }
  void Progression(Status status, const std::string& name);
  const std::filesystem::path& file() const { return log_.file(); }
  const EventLog& log() const { return log_; }

 private:
  void Write(Status status, const std::string& name);
  EventLog log_;
  std::string session_;
  bool initialized_ = false;
  struct Pending {
    Status status;
    std::string name;
  };
  std::vector<Pending> queue_;
};

// The social/attribution SDK. A real one answers its initialisation later (on the main thread),
// so the start-up hands it callbacks rather than asking it straight after.
class Attribution {
 public:
  // Runs once the SDK has finished starting, or failed to: IsInitialized tells which.
  using Completion = std::function<void()>;
  // Runs when the game is hidden (false) or shown again (true).
  using Visibility = std::function<void(bool shown)>;
  virtual ~Attribution() = default;
  virtual bool IsInitialized() const = 0;
  virtual void Init(const std::string& appId, Completion onInitialized, Visibility onVisibility) = 0;
  virtual void ActivateApp() = 0;
  virtual void SetAutoLogAppEvents(bool on) = 0;
  virtual void SetAdvertiserTracking(bool on) = 0;
  // Whether a call could not be kept where this SDK keeps its record of them.
  virtual bool RecordsLost() const { return false; }
};

// Stand-in for the SDK: keeps its state, records calls as JSON lines in
// <data-dir>/attribution.jsonl. Like the SDK it needs an app id to start; it answers inside Init.
class LocalAttribution : public Attribution {
 public:
  explicit LocalAttribution(std::filesystem::path file);
  bool IsInitialized() const override { return initialized_; }
  void Init(const std::string& appId, Completion onInitialized, Visibility onVisibility) override;
  void ActivateApp() override;
  void SetAutoLogAppEvents(bool on) override;
  void SetAdvertiserTracking(bool on) override;
  bool RecordsLost() const override { return log_.failed(); }
  const EventLog& log() const { return log_; }
  std::vector<std::string> calls;

 private:
  void Record(const std::string& call, const std::string& detail = "");
  EventLog log_;
  bool initialized_ = false;
};

class Services {
 public:
  explicit Services(const std::filesystem::path& dataDir);
  Haptics& haptics() { return *haptics_; }
  void SetHaptics(std::unique_ptr<Haptics> h) { haptics_ = std::move(h); }
  Analytics& analytics() { return analytics_; }
  Audio& audio() { return audio_; }
  Attribution& attribution() { return *attribution_; }
  void SetAttribution(std::unique_ptr<Attribution> a) { attribution_ = std::move(a); }
  // Whether an event of this run could not be written to its log.
  bool eventsLost() const { return analytics_.log().failed() || attribution_->RecordsLost(); }

 private:
  std::unique_ptr<Haptics> haptics_;
  Analytics analytics_;
  Audio audio_;
  std::unique_ptr<Attribution> attribution_;
};

Services& CurrentServices();

}  // namespace engine
