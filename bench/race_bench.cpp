// One PLAYING frame of a real race: the game scene and level 10 loaded from assets/, the bot
// playing, 1 player and 5 rivals (or more on a widened course), split by the frame loop's phases.
//
// Floor: Bullet's own stepSimulation, timed around the call inside the physics module's fixed
// step. Counters per frame (microseconds unless named otherwise):
//   bot (the autopilot's planning, left out of the rest), drag (steering delivery), fixed_update
//   (walkers' ground probes and steps), physics_ours (our bookkeeping around Bullet), physics_hooks
//   (game code run from the step's contact and trigger events), bullet,
//   update, late_update, tweens, animate (animators, particles), sequences (timed sequences and
//   delayed calls), destroy; frame = all but the bot; logic = frame - the physics module's step;
//   logic_per_physics (target under 1); frame_per_bullet (target at most 1.3 at 6 racers);
//   queries (the physics queries' own work, asked for by game code in the phases above, so counted
//   in them too) and frame_per_bullet_and_queries (the frame over the physics engine's answering);
//   refits (Bullet's broad phase refitting the leaves of objects moved outside its step, counted in
//   physics_ours and the queries' upkeep) and frame_per_bullet_work (the frame over all three);
//   allocs* = heap allocations per frame (operator new, and Bullet's pool going to the heap: a block
//   reused from its free lists is not one), target 0.
// Run with --alloc-trace [frames] [racers] [physics|stress] to print where the allocations of steady
// PLAYING frames come from (with "physics": only those of the physics module's own work in its fixed
// step, Bullet's and ours, leaving out the game code its event hooks run; "stress": BM_RaceFrame's
// stress race; ALLOC_TRACE_AFTER_RACE=1 traces a second race, after a first one filled the pools),
// and with --profile [frames] [racers] [stress] to count instructions of steady frames under callgrind.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "BuildInfo.h"
#include "boats/BoatHumans.h"
#include "boats/PlayerControl.h"
#include "bot/Bot.h"
#include "game/GameRegistry.h"
#include "platform/app/PlatformComponents.h"
#include "platform/core/FrameProfile.h"
#include "platform/core/Instance.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/io/ObjectPool.h"
#include "platform/io/Prefs.h"
#include "platform/io/Resources.h"
#include "platform/io/Template.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/internal/BulletPool.h"
#include "platform/physics/internal/Probe.h"
#include "platform/physics/internal/ShapeOverlap.h"
#include "platform/runtime/Engine.h"
#include "race/GameManager.h"
#include "race/LevelDetails.h"
#include "race/LevelManager.h"

// ---- Allocation counting --------------------------------------------------------------------------

namespace {

std::atomic<long> g_allocs{0};

// --alloc-trace: raw call stacks of the allocations made while tracing.
constexpr int kTraceDepth = 40;  // deep enough to reach the game code under a scene build
struct TracedAlloc {
  std::array<void*, kTraceDepth> frames{};
  int depth = 0;
};
constexpr size_t kMaxTraced = 20000;
TracedAlloc* g_traced = nullptr;  // fixed buffer, so tracing itself does not allocate
size_t g_tracedCount = 0;
bool g_tracing = false;
bool g_traceOnlyPhysics = false;
bool g_inPhysicsStep = false;  // between the FixedUpdate and FixedModules marks
bool g_inHooks = false;        // inside the physics step's event hooks
thread_local bool t_inTrace = false;

void NoteAlloc() {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  if (g_tracing && !t_inTrace && g_tracedCount < kMaxTraced &&
      (!g_traceOnlyPhysics || (g_inPhysicsStep && !g_inHooks))) {
    t_inTrace = true;
    TracedAlloc& t = g_traced[g_tracedCount++];
    t.depth = ::backtrace(t.frames.data(), kTraceDepth);
    t_inTrace = false;
  }
}

void* BulletAlloc(size_t n) {
  NoteAlloc();
  return std::malloc(n);
}
void BulletFree(void* p) { std::free(p); }

}  // namespace

// Counting every allocation of the program (GCC cannot see that these pair up).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  NoteAlloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  NoteAlloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;
using namespace engine;
using Clock = std::chrono::steady_clock;
using game::GameManager;
using game::GameStat;
using game::PlayerControl;

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kPhases = static_cast<int>(FramePhase::Count);

// ---- Timing: frame phases and Bullet's step ------------------------------------------------------

struct FrameCost {
  std::array<double, kPhases> seconds{};
  std::array<long, kPhases> allocs{};
  double bullet = 0;
  long bulletAllocs = 0;
  double hooks = 0;
  long hookAllocs = 0;
  double queries = 0;
  double refits = 0;
  int fixedSteps = 0;
  void Add(const FrameCost& o) {
    for (int i = 0; i < kPhases; ++i) {
      seconds[i] += o.seconds[i];
      allocs[i] += o.allocs[i];
    }
    bullet += o.bullet;
    bulletAllocs += o.bulletAllocs;
    hooks += o.hooks;
    hookAllocs += o.hookAllocs;
    queries += o.queries;
    refits += o.refits;
    fixedSteps += o.fixedSteps;
  }
  double Total() const {
    double t = 0;
    for (double s : seconds) t += s;
    return t;
  }
  long TotalAllocs() const {
    long a = 0;
    for (long n : allocs) a += n;
    return a;
  }
  double Phase(FramePhase p) const { return seconds[static_cast<int>(p)]; }
  long PhaseAllocs(FramePhase p) const { return allocs[static_cast<int>(p)]; }
  // The frame's own: the bot's planning (the input phase) is not game code.
  long FrameAllocs() const { return TotalAllocs() - PhaseAllocs(FramePhase::Input); }
};

FrameCost g_frame;
Clock::time_point g_lastMark;
long g_lastAllocs = 0;

// The probes' own clock reads land in the phase around them (about 2% of a frame, with a couple
// of dozen queries in it): what a begin and end cost is measured once, and taken back from that
// phase and from the probed span, which holds about half of it.
double g_probeCost = 0;  // seconds per begin and end
double g_probeDebt = 0;  // owed by the phase now running

// One probed span: its time, and the heap allocations in it.
struct Span {
  Clock::time_point start;
  long allocsAtStart = 0;
  void Begin() {
    allocsAtStart = g_allocs.load(std::memory_order_relaxed);
    start = Clock::now();
  }
  void End(double& seconds, long* allocs = nullptr) {
    g_probeDebt += g_probeCost;
    seconds += std::max(0.0, std::chrono::duration<double>(Clock::now() - start).count() - g_probeCost / 2);
    if (allocs) *allocs += g_allocs.load(std::memory_order_relaxed) - allocsAtStart;
  }
};

// Between the frame's start and the end of its input phase: the bot's planning, left out of the
// frame, and so out of what physics did for the frame.
bool g_inInput = false;

void OnPhase(FramePhase phase) {
  const auto now = Clock::now();
  g_inInput = phase == FramePhase::FrameBegin;
  g_inPhysicsStep = phase == FramePhase::FixedUpdate;
  const long allocs = g_allocs.load(std::memory_order_relaxed);
  if (phase != FramePhase::FrameBegin) {
    const int i = static_cast<int>(phase);
    g_frame.seconds[i] += std::max(0.0, std::chrono::duration<double>(now - g_lastMark).count() - g_probeDebt);
    g_frame.allocs[i] += allocs - g_lastAllocs;
    if (phase == FramePhase::FixedModules) ++g_frame.fixedSteps;
  }
  g_probeDebt = 0;
  g_lastMark = Clock::now();  // the listener's own time is left out
  g_lastAllocs = g_allocs.load(std::memory_order_relaxed);
}

// Bullet's own work in a step: the whole of its stepSimulation (its profile zones are compiled out
// of the system library).
Span g_step;
bool g_inBulletStep = false;

void OnBulletStep(bool begin) {
  g_inBulletStep = begin;
  begin ? g_step.Begin() : g_step.End(g_frame.bullet, &g_frame.bulletAllocs);
}

// The physics step's event hooks: game code, told apart from physics' own work.
Span g_hooks;

void OnEventHooks(bool begin) {
  g_inHooks = begin;
  begin ? g_hooks.Begin() : g_hooks.End(g_frame.hooks, &g_frame.hookAllocs);
}

// The physics queries' own work (Bullet's walks and exact tests), wherever game code asks for it.
Span g_query;

void OnQuery(bool begin) {
  if (g_inInput) return;
  begin ? g_query.Begin() : g_query.End(g_frame.queries);
}

// Bullet's broad phase refitting leaves outside its step: when our bookkeeping tells it where the
// objects game code and animation moved are (inside the step it is Bullet's own, already counted).
Span g_refit;

void OnRefit(bool begin) {
  if (g_inBulletStep || g_inInput) return;
  begin ? g_refit.Begin() : g_refit.End(g_frame.refits);
}

void MeasureProbeCost() {
  constexpr int kPairs = 20000;
  const FrameCost kept = g_frame;
  const auto start = Clock::now();
  for (int i = 0; i < kPairs; ++i) {
    OnQuery(true);
    OnQuery(false);
  }
  g_probeCost = std::chrono::duration<double>(Clock::now() - start).count() / kPairs;
  g_frame = kept;
  g_probeDebt = 0;
}

// The frame listener and the physics module's probes.
void InstallProbes() {
  if (g_probeCost == 0) MeasureProbeCost();
  SetFramePhaseListener(&OnPhase);
  eventHooksProbe = &OnEventHooks;
  queryProbe = &OnQuery;
  bulletStepProbe = &OnBulletStep;
  broadphaseUpdateProbe = &OnRefit;
}

// ---- The race ------------------------------------------------------------------------------------

struct RaceOptions {
  int racers = 6;       // the player and level 10's five rivals; more are spawned from templates/RivalBoat
  bool wide = false;    // the widened copy of the course
  bool stress = false;  // full boats, 40 passengers thrown, pushes all the time
};

constexpr int kLevel = 10;
constexpr int kLevelRacers = 6;
constexpr float kWindowSeconds = 25.0f;  // a session measures this much racing, then starts again

float CourseWidth(int racers) { return std::max(12.0f, 2.0f * static_cast<float>(racers)); }

// Widens the course by `factor` across: slide, pool and ramp widths, and the x of every item and
// piece of scenery, so that many racers fit side by side.
void WidenJson(nlohmann::json& j, float width, float factor, bool scaleX) {
  if (j.is_object()) {
    for (auto& [key, value] : j.items()) {
      if (key == "width" && value.is_number() && value.get<float>() == 12.0f) {
        value = width;
      } else if (key == "size" && value.is_array() && value.size() == 2 && value[0].get<float>() == 12.0f) {
        value[0] = width;
      } else if (scaleX && key == "position" && value.is_array() && value.size() == 3) {
        value[0] = value[0].get<float>() * factor;
      } else {
        WidenJson(value, width, factor, scaleX || key == "children");
      }
    }
  } else if (j.is_array()) {
    for (auto& v : j) WidenJson(v, width, factor, scaleX);
  }
}

// A copy of assets/ whose level 10 is `width` wide; one folder per width, made once.
fs::path WideAssets(const fs::path& root, float width) {
  const fs::path dir = root / ("assets-w" + std::to_string(static_cast<int>(width)));
  if (fs::exists(dir / "project.json")) return dir;
  fs::copy(BOATRACE_SOURCE_ASSETS_DIR, dir, fs::copy_options::recursive);
  const float factor = width / 12.0f;
  auto rewrite = [&](const fs::path& file, bool scaleX) {
    nlohmann::json j = nlohmann::json::parse(std::ifstream(file));
    if (scaleX) {
      // Items and scenery spread across the new width; the course pieces stay centred.
      for (auto& group : j["children"])
        if (group["name"] != "Course" && group["name"] != "StartPositions") WidenJson(group, width, factor, true);
      for (auto& group : j["children"])
        if (group["name"] == "Course") WidenJson(group, width, factor, false);
    } else {
      WidenJson(j, width, factor, false);
    }
    std::ofstream(file, std::ios::trunc) << j.dump(1);
  };
  rewrite(dir / "AllLevels" / ("Level" + std::to_string(kLevel) + ".json"), true);
  rewrite(dir / "templates" / "Ramp.json", false);
  return dir;
}

class RaceSession {
 public:
  RaceSession(const RaceOptions& options, const fs::path& root) : options_(options) {
    const float width = options.wide ? CourseWidth(options.racers) : 12.0f;
    EngineConfig config;
    config.assetsDir = options.wide ? WideAssets(root, width) : fs::path(BOATRACE_SOURCE_ASSETS_DIR);
    config.dataDir = root / ("data-" + std::to_string(++sessions_));
    config.seed = 20240601;
    engine_ = std::make_unique<Engine>(config);
    Prefs::SetInt("CurrentLevelIndex", kLevel);
    engine_->LoadScene("Game");
    InstallProbes();
    // After the tap the level spawns its rivals over its first seconds; the extra ones join then.
    engine_->input().AddSource(std::make_shared<game::Bot>(0));
    for (int i = 0; i < 900 && !(Playing() && Racers() >= kLevelRacers); ++i) engine_->RunFrame(kFrame);
    SpawnExtraRivals(options.racers - Racers(), width);
    if (options.wide)
      for (PlayerControl* pc : RacerControls()) pc->XClamp = width / 2.0f - 1.0f;
    raceStart_ = Time::time();
    racers_ = RacerControls();  // once: the pushes below do not allocate in traced frames
    if (options.stress) FillAndThrow();
    for (int i = 0; i < 60 && Playing(); ++i) Frame();
  }
  ~RaceSession() {
    const fs::path data = engine_->config().dataDir;
    engine_.reset();
    std::error_code ec;
    fs::remove_all(data, ec);
  }

  bool Playing() const {
    auto* gm = GameManager::Instance();
    return gm && gm->currentGameState == GameStat::PLAYING;
  }
  // Still inside the measured window of a race.
  bool Usable() const { return Playing() && Time::time() - raceStart_ < kWindowSeconds; }
  int Racers() const {
    auto* gm = GameManager::Instance();
    return gm ? static_cast<int>(gm->allPlayers.size()) : 0;
  }
  int ThrownAlive() const {
    int n = 0;
    for (const auto& o : engine_->scene()->objects())
      if (o->IsAlive() && !o->transform()->parent() && o->GetComponent<game::BoatHumans>())
        if (auto* rb = o->GetComponent<Rigidbody>(); rb && !rb->isKinematic()) ++n;
    return n;
  }

  void Frame() {
    if (options_.stress && ++frames_ % 30 == 0)
      for (PlayerControl* pc : racers_) pc->CollideWithOtherPlayer();  // a push every half second
    engine_->RunFrame(kFrame);
  }

  Engine& engine() { return *engine_; }

 private:
  std::vector<PlayerControl*> RacerControls() const {
    std::vector<PlayerControl*> out;
    if (auto* gm = GameManager::Instance())
      for (const auto& p : gm->allPlayers)
        if (p)
          if (auto* pc = p->GetComponent<PlayerControl>()) out.push_back(pc);
    return out;
  }

  void SpawnExtraRivals(int count, float width) {
    if (count <= 0) return;
    auto tmpl = engine_->resources().LoadTemplate("templates/RivalBoat");
    auto* lm = game::LevelManager::Instance();
    auto* gm = GameManager::Instance();
    auto* level = Registered<game::LevelDetails>::Get();
    const int across = std::max(1, static_cast<int>((width - 4.0f) / 2.4f));
    // The level built passenger figures for its own racers only: the extra crews get theirs now,
    // or they would take the pickups' figures and leave the race building new ones.
    if (gm->HumanObjectTemplate) {
      const Template& figure = *gm->HumanObjectTemplate;
      const auto crews = static_cast<size_t>(count) * static_cast<size_t>(std::max(0, gm->StartingAiCharacter));
      Pool().Reserve(figure, Pool().IdleCount(figure) + crews);
    }
    for (int i = 0; i < count; ++i) {
      GameObject* rival = Instantiate(*engine_->scene(), *tmpl, lm->levelParent.get());
      auto* pc = rival->GetComponent<PlayerControl>();
      pc->aiProprties = level->AiProbablities[static_cast<size_t>(i) % level->AiProbablities.size()];
      pc->SetUp(i % static_cast<int>(lm->aiPlayerColors.size()));
      const int row = i / across, col = i % across;
      const float x = -width / 2.0f + 2.0f + 2.4f * static_cast<float>(col) + (row % 2 ? 1.2f : 0.0f);
      rival->transform()->SetPosition(
          {std::min(x, width / 2.0f - 2.0f), 0.3f, -12.0f - 4.5f * static_cast<float>(row)});
      pc->SetUpPlayerData(gm->NameStrings[static_cast<size_t>(i) % gm->NameStrings.size()],
                          gm->icons.empty() ? nullptr : gm->icons.front());
    }
    engine_->RunFrame(kFrame);  // their Start: each joins the race
  }

  // Full boats, then 40 passengers thrown overboard across the racers (each keeps a few).
  void FillAndThrow() {
    auto* gm = GameManager::Instance();
    for (PlayerControl* pc : RacerControls())
      if (pc->data_itemcount < gm->FullBoatAmount) pc->UpdateItemCount(0, gm->FullBoatAmount - pc->data_itemcount);
    for (int i = 0; i < 40; ++i) Frame();  // the boarding tweens end
    int thrown = 0;
    const auto racers = RacerControls();
    for (size_t k = 0; thrown < 40 && k < 100; ++k) {
      PlayerControl* pc = racers[k % racers.size()];
      if (pc->data_itemcount > 3) {
        pc->DropPlayer(1, 1);
        ++thrown;
      }
    }
  }

  RaceOptions options_;
  std::unique_ptr<Engine> engine_;
  std::vector<PlayerControl*> racers_;
  float raceStart_ = 0;
  long frames_ = 0;
  static inline int sessions_ = 0;
};

fs::path BenchRoot() {
  static const fs::path root = fs::temp_directory_path() / ("boatrace-race-bench-" + std::to_string(::getpid()));
  fs::create_directories(root);
  return root;
}

double Us(double seconds, double n) { return seconds / n * 1e6; }

// The bot stands in for the player's finger; its planning (in the Input phase) is reported apart
// and left out of the frame's figures, which are what the shipped game pays.
void ReportFrames(benchmark::State& state, const FrameCost& c, int frames, int racers, int thrown) {
  const double n = std::max(1, frames);
  using P = FramePhase;
  const double physics = c.Phase(P::FixedModules);
  const double frame = c.Total() - c.Phase(P::Input);
  const double logic = frame - physics;
  auto& k = state.counters;
  k["racers"] = racers;
  k["bot_us"] = Us(c.Phase(P::Input), n);
  k["drag_us"] = Us(c.Phase(P::Drag), n);
  k["starts_us"] = Us(c.Phase(P::Starts), n);
  k["fixed_update_us"] = Us(c.Phase(P::FixedUpdate), n);
  k["physics_ours_us"] = Us(physics - c.bullet - c.hooks, n);
  k["physics_hooks_us"] = Us(c.hooks, n);
  k["bullet_us"] = Us(c.bullet, n);
  k["update_us"] = Us(c.Phase(P::Update), n);
  k["late_update_us"] = Us(c.Phase(P::LateUpdate), n);
  k["tweens_us"] = Us(c.Phase(P::Tweens), n);
  k["animate_us"] = Us(c.Phase(P::Animate), n);
  k["sequences_us"] =
      Us(c.Phase(P::Sequences) + c.Phase(P::Invokes) + c.Phase(P::FixedSequences) + c.Phase(P::EndOfFrame), n);
  k["destroy_us"] = Us(c.Phase(P::Destroy), n);
  k["frame_us"] = Us(frame, n);
  k["logic_us"] = Us(logic, n);
  k["physics_step_us"] = Us(physics, n);
  k["logic_per_physics"] = physics > 0 ? logic / physics : 0;
  k["frame_per_bullet"] = c.bullet > 0 ? frame / c.bullet : 0;
  k["queries_us"] = Us(c.queries, n);
  k["frame_per_bullet_and_queries"] = c.bullet + c.queries > 0 ? frame / (c.bullet + c.queries) : 0;
  k["refits_us"] = Us(c.refits, n);
  const double bulletWork = c.bullet + c.queries + c.refits;
  k["frame_per_bullet_work"] = bulletWork > 0 ? frame / bulletWork : 0;
  k["fixed_steps"] = c.fixedSteps / n;
  k["game_s_per_wall_s"] = frame > 0 ? kFrame * n / frame : 0;
  k["bullet_only_game_s_per_wall_s"] = c.bullet > 0 ? kFrame * n / c.bullet : 0;
  k["allocs"] = static_cast<double>(c.FrameAllocs()) / n;
  k["allocs_bot"] = static_cast<double>(c.PhaseAllocs(P::Input)) / n;
  k["allocs_bullet"] = static_cast<double>(c.bulletAllocs) / n;
  k["allocs_behaviours"] = static_cast<double>(c.PhaseAllocs(P::Update) + c.PhaseAllocs(P::LateUpdate) +
                                               c.PhaseAllocs(P::FixedUpdate) + c.PhaseAllocs(P::Drag)) /
                           n;
  k["allocs_physics_ours"] = static_cast<double>(c.PhaseAllocs(P::FixedModules) - c.bulletAllocs - c.hookAllocs) / n;
  k["allocs_physics_hooks"] = static_cast<double>(c.hookAllocs) / n;
  k["allocs_tweens_anim"] = static_cast<double>(c.PhaseAllocs(P::Tweens) + c.PhaseAllocs(P::Animate)) / n;
  if (thrown >= 0) k["thrown_alive"] = thrown;
}

// One steady PLAYING frame; a session that leaves PLAYING or its window is replaced untimed.
void BM_RaceFrame(benchmark::State& state) {
  RaceOptions options;
  options.racers = static_cast<int>(state.range(0));
  options.wide = state.range(1) != 0;
  options.stress = state.range(2) != 0;
  // As in the game, where the next race's scene is built before the last one closes, Bullet's pool
  // stays open from race to race. The old session ends before the next starts: the game's
  // singletons (GameManager) register only while no live one holds their slot.
  BulletPoolUser keepPool;
  auto session = std::make_unique<RaceSession>(options, BenchRoot());
  FrameCost sum;
  // Allocations of the races after the first: the first also fills the process's pools (Bullet's
  // blocks), which later races find ready.
  long warmAllocs = 0;
  int frames = 0, warmFrames = 0, races = 1, racers = session->Racers(), thrown = -1;
  for (auto _ : state) {
    if (!session->Usable()) {
      state.PauseTiming();
      if (options.stress) thrown = std::max(thrown, session->ThrownAlive());
      session.reset();
      session = std::make_unique<RaceSession>(options, BenchRoot());
      ++races;
      state.ResumeTiming();
    }
    g_frame = FrameCost{};
    session->Frame();
    if (session->Playing()) {
      sum.Add(g_frame);
      ++frames;
      if (races > 1) {
        warmAllocs += g_frame.FrameAllocs();
        ++warmFrames;
      }
    }
  }
  racers = session->Racers();
  if (options.stress) thrown = std::max(thrown, session->ThrownAlive());
  SetFramePhaseListener(nullptr);
  ReportFrames(state, sum, frames, racers, thrown);
  state.counters["races"] = races;
  state.counters["allocs_after_first_race"] = warmFrames > 0 ? static_cast<double>(warmAllocs) / warmFrames : -1;
}
BENCHMARK(BM_RaceFrame)
    ->ArgNames({"racers", "wide", "stress"})
    ->Args({6, 0, 0})
    ->Args({6, 0, 1})
    ->Args({6, 1, 0})
    ->Args({12, 1, 0})
    ->Args({25, 1, 0})
    ->Args({50, 1, 0})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(3.0);

// A whole bot race of level 10, from the built level to the result: game seconds per wall second
// for the frame loop, and for Bullet's step alone in the same run. Building the world is not
// simulating it: the scene's first frame, which builds the level (and fills its pool), is timed
// apart as level_build_ms (the restart figure covers both). gjk_fallbacks: exact overlap tests per
// race that had no closed form and asked GJK (target 0).
void BM_WholeBotRace(benchmark::State& state) {
  FrameCost sum;
  double gameSeconds = 0, buildSeconds = 0;
  const long gjkBefore = GjkFallbacks();
  for (auto _ : state) {
    state.PauseTiming();
    EngineConfig config;
    config.assetsDir = BOATRACE_SOURCE_ASSETS_DIR;
    config.dataDir = BenchRoot() / "whole-race";
    config.seed = 7;
    auto engine = std::make_unique<Engine>(config);
    Prefs::SetInt("CurrentLevelIndex", kLevel);
    engine->LoadScene("Game");
    InstallProbes();
    auto bot = std::make_shared<game::Bot>(0);
    engine->input().AddSource(bot);
    state.ResumeTiming();
    for (int i = 0; i < 60 * 300 && bot->racesDecided() == 0; ++i) {
      g_frame = FrameCost{};
      engine->RunFrame(kFrame);
      if (i == 0) {
        buildSeconds += g_frame.Total();
        continue;
      }
      sum.Add(g_frame);
      gameSeconds += kFrame;
    }
    state.PauseTiming();
    engine.reset();
    std::error_code ec;
    fs::remove_all(config.dataDir, ec);
    state.ResumeTiming();
  }
  SetFramePhaseListener(nullptr);
  const double n = static_cast<double>(state.iterations());
  const double wall = sum.Total() - sum.Phase(FramePhase::Input);  // the bot stands in for a finger
  state.counters["race_game_s"] = gameSeconds / n;
  state.counters["level_build_ms"] = buildSeconds / n * 1e3;
  state.counters["gjk_fallbacks"] = static_cast<double>(GjkFallbacks() - gjkBefore) / n;
  state.counters["game_s_per_wall_s"] = wall > 0 ? gameSeconds / wall : 0;
  state.counters["game_s_per_wall_s_with_bot"] = sum.Total() > 0 ? gameSeconds / sum.Total() : 0;
  state.counters["bullet_only_game_s_per_wall_s"] = sum.bullet > 0 ? gameSeconds / sum.bullet : 0;
  state.counters["frame_per_bullet"] = sum.bullet > 0 ? wall / sum.bullet : 0;
  state.counters["frame_per_bullet_and_queries"] = sum.bullet + sum.queries > 0 ? wall / (sum.bullet + sum.queries) : 0;
  const double bulletWork = sum.bullet + sum.queries + sum.refits;
  state.counters["frame_per_bullet_work"] = bulletWork > 0 ? wall / bulletWork : 0;
}
BENCHMARK(BM_WholeBotRace)->Unit(benchmark::kMillisecond)->Iterations(3);

// The engine made, the game scene loaded and its first frame run, in a running process.
void BM_StartToFirstFrame(benchmark::State& state) {
  int k = 0;
  for (auto _ : state) {
    EngineConfig config;
    config.assetsDir = BOATRACE_SOURCE_ASSETS_DIR;
    config.dataDir = BenchRoot() / ("start-" + std::to_string(++k));
    auto engine = std::make_unique<Engine>(config);
    engine->LoadScene("Game");
    engine->RunFrame(kFrame);
    state.PauseTiming();
    engine.reset();
    std::error_code ec;
    fs::remove_all(config.dataDir, ec);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Restart mid-race: the game scene reloaded and the next frame run.
void BM_Restart(benchmark::State& state) {
  EngineConfig config;
  config.assetsDir = BOATRACE_SOURCE_ASSETS_DIR;
  config.dataDir = BenchRoot() / "restart";
  auto engine = std::make_unique<Engine>(config);
  Prefs::SetInt("CurrentLevelIndex", kLevel);
  engine->LoadScene("Game");
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 120; ++i) engine->RunFrame(kFrame);  // a level and its rivals are up
    state.ResumeTiming();
    engine->LoadScene("Game");
    engine->RunFrame(kFrame);
  }
}
BENCHMARK(BM_Restart)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// ---- --alloc-trace ------------------------------------------------------------------------------

std::string Symbolize(void* address) {
  Dl_info info{};
  if (!::dladdr(address, &info) || !info.dli_fname) return "?";
  const auto offset = reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(info.dli_fbase) - 1;
  char command[512];
  std::snprintf(command, sizeof command, "addr2line -f -C -p -e '%s' 0x%lx", info.dli_fname,
                static_cast<unsigned long>(offset));
  std::string out;
  if (FILE* p = ::popen(command, "r")) {
    char line[1024];
    while (std::fgets(line, sizeof line, p)) out += line;
    ::pclose(p);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out.empty() ? info.dli_fname : out;
}

// Call sites that only pass an allocation through (the allocator, the standard library).
bool PassThrough(const std::string& where) {
  static const char* const kSkip[] = {"operator new", "NoteAlloc",      "std::",           "__gnu_cxx",
                                      "BulletAlloc",  "btAlignedAlloc", "__new_allocator", "allocator<"};
  const std::string fn = where.substr(0, std::min(where.find('('), where.find(" at ")));
  for (const char* s : kSkip)
    if (fn.rfind(s, 0) == 0 || fn.find(std::string("::") + s) != std::string::npos) return true;
  return fn.find("operator new") != std::string::npos || fn == "??";
}

int AllocTrace(int frames, int racers, bool onlyPhysics, bool stress) {
  g_traced = static_cast<TracedAlloc*>(std::calloc(kMaxTraced, sizeof(TracedAlloc)));
  void* warm[4];
  ::backtrace(warm, 4);  // loads the unwinder before tracing starts
  RaceOptions options;
  options.racers = racers;
  options.wide = racers > kLevelRacers;
  options.stress = stress;
  // ALLOC_TRACE_AFTER_RACE=1: trace a second race, as BM_RaceFrame's later ones: the pools hold
  // what a whole race left behind.
  BulletPoolUser keepPool;
  if (std::getenv("ALLOC_TRACE_AFTER_RACE")) {
    RaceSession first(options, BenchRoot());
    while (first.Usable()) first.Frame();
  }
  RaceSession session(options, BenchRoot());
  for (int i = 0; i < 120 && session.Playing(); ++i) session.Frame();
  const long before = g_allocs.load();
  g_traceOnlyPhysics = onlyPhysics;
  g_tracing = true;
  int ran = 0;
  for (; ran < frames && session.Playing(); ++ran) session.Frame();
  g_tracing = false;
  const long total = g_allocs.load() - before;
  std::printf("%ld allocations in %d PLAYING frames (%.1f per frame), %zu traced\n", total, ran,
              ran ? static_cast<double>(total) / ran : 0.0, g_tracedCount);
  std::map<void*, std::string> names;
  auto name = [&](void* a) -> const std::string& {
    auto it = names.find(a);
    if (it == names.end()) it = names.emplace(a, Symbolize(a)).first;
    return it->second;
  };
  // First by the game function nearest to each allocation: what the game can do something about.
  std::map<std::string, int> games;
  for (size_t i = 0; i < g_tracedCount; ++i) {
    const TracedAlloc& t = g_traced[i];
    std::string caller = "(no game code on the stack)";
    for (int d = 1; d < t.depth; ++d) {
      const std::string& where = name(t.frames[static_cast<size_t>(d)]);
      if (where.rfind("game::", 0) == 0) {
        caller = where.substr(0, where.find(" at "));
        break;
      }
    }
    ++games[caller];
  }
  std::vector<std::pair<int, std::string>> byGame;
  for (auto& [caller, count] : games) byGame.emplace_back(count, caller);
  std::sort(byGame.rbegin(), byGame.rend());
  std::printf("by nearest game function:\n");
  for (auto& [count, caller] : byGame)
    std::printf("%6.2f/frame  %s\n", static_cast<double>(count) / std::max(1, ran), caller.c_str());
  std::printf("by call site:\n");
  std::map<std::string, int> sites;
  const int kSiteDepth =
      std::getenv("ALLOC_TRACE_DEPTH") ? std::max(1, std::atoi(std::getenv("ALLOC_TRACE_DEPTH"))) : 3;
  for (size_t i = 0; i < g_tracedCount; ++i) {
    const TracedAlloc& t = g_traced[i];
    std::string chain;
    int shown = 0;
    for (int d = 1; d < t.depth && shown < kSiteDepth; ++d) {
      const std::string& where = name(t.frames[static_cast<size_t>(d)]);
      if (shown == 0 && PassThrough(where)) continue;
      chain += (shown ? "\n      <- " : "") + where;
      ++shown;
    }
    ++sites[chain];
  }
  std::vector<std::pair<int, std::string>> sorted;
  for (auto& [chain, count] : sites) sorted.emplace_back(count, chain);
  std::sort(sorted.rbegin(), sorted.rend());
  for (auto& [count, chain] : sorted)
    std::printf("%5d x (%.3f/frame)  %s\n", count, static_cast<double>(count) / std::max(1, ran), chain.c_str());
  return 0;
}

// ---- --profile ----------------------------------------------------------------------------------

// Steady PLAYING frames in a function of their own, so that callgrind can count just them:
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*ProfiledFrames*'
//     race_bench --profile [frames] [racers] [stress]
[[gnu::noinline]] int ProfiledFrames(RaceSession& session, int frames) {
  int ran = 0;
  for (; ran < frames && session.Playing(); ++ran) session.Frame();
  return ran;
}

int Profile(int frames, int racers, bool stress) {
  RaceOptions options;
  options.racers = racers;
  options.wide = racers > kLevelRacers;
  options.stress = stress;
  RaceSession session(options, BenchRoot());
  for (int i = 0; i < 120 && session.Playing(); ++i) session.Frame();
  const int ran = ProfiledFrames(session, frames);
  std::printf("%d PLAYING frames profiled\n", ran);
  return ran > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  SetBulletPoolUpstream(&BulletAlloc, &BulletFree);
  RegisterPlatformComponents();
  game::RegisterGameComponents();
  Log::SetEnabled(false);
  int code = 0;
  if (argc >= 2 && std::strcmp(argv[1], "--alloc-trace") == 0) {
    const int frames = argc >= 3 ? std::atoi(argv[2]) : 10;
    const int racers = argc >= 4 ? std::atoi(argv[3]) : kLevelRacers;
    const bool onlyPhysics = argc >= 5 && std::strcmp(argv[4], "physics") == 0;
    const bool stress = argc >= 5 && std::strcmp(argv[4], "stress") == 0;
    code = AllocTrace(std::max(1, frames), std::max(1, racers), onlyPhysics, stress);
  } else if (argc >= 2 && std::strcmp(argv[1], "--profile") == 0) {
    const int frames = argc >= 3 ? std::atoi(argv[2]) : 300;
    const int racers = argc >= 4 ? std::atoi(argv[3]) : kLevelRacers;
    const bool stress = argc >= 5 && std::strcmp(argv[4], "stress") == 0;
    code = Profile(std::max(1, frames), std::max(1, racers), stress);
  } else {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  }
  std::error_code ec;
  fs::remove_all(BenchRoot(), ec);
  return code;
}
