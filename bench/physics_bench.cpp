// One physics step of a race-sized world, split into our bookkeeping and Bullet's own step.
//
// The world: 40 static course pieces (triangle meshes), 8 boats (a body with two solid child
// colliders, a pickup trigger and a ground mover), 60 kinematic passengers riding on them, and 30
// triggers in all (the boats' 8, 21 pickups, the finish line). Boats drive down the course, weave
// sideways and have their x clamped by code every step, as the game does.
//
// Counters: sync, follow (write-back, riders and their broad-phase bounds), touching (contact and
// exact trigger search), diff and dispatch are ours; bullet is stepSimulation; ours_per_bullet is
// the figure to watch (target: under 0.25). step_us is the two together: the riders' broad-phase
// bounds are ours to keep, and how we keep them also sets much of Bullet's own cost, so read the
// ratio beside it. allocs_* count heap allocations per step in each part. gjk_fallbacks: pair tests
// per step that had no closed form and asked GJK (target 0: the game builds no such shape).
//
// BM_PairTest: the exact pair test alone (trigger pairs, contact ends, sphere queries), per pair of
// the shapes the game builds, in random poses around touching: ns_per_test, the share overlapping,
// and gjk_per_test.
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <random>
#include <string>

#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/io/Project.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Mover.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/internal/BulletPool.h"
#include "platform/physics/internal/ShapeOverlap.h"
#include "platform/physics/internal/World.h"
#include "platform/render/MeshData.h"
#include "platform/runtime/Engine.h"

namespace {

std::atomic<long> g_allocs{0};

// Bullet's pool going to the heap counts too; a block reused from its free lists does not.
void* CountedBulletAlloc(size_t n) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n);
}

}  // namespace

// Counting every allocation of the program (GCC cannot see that these two pair up).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace engine;
using Clock = std::chrono::steady_clock;

constexpr float kStep = 0.02f;
constexpr int kPieces = 40;
constexpr float kPieceLength = 12.0f;
constexpr int kBoats = 8;
constexpr int kPassengers = 60;
constexpr int kPickups = 21;

// A gently rolling strip of water slide, 20 wide, as a grid of triangles.
std::shared_ptr<const MeshData> SlideMesh() {
  auto mesh = std::make_shared<MeshData>();
  constexpr int kAcross = 8, kAlong = 12;
  for (int j = 0; j <= kAlong; ++j)
    for (int i = 0; i <= kAcross; ++i) {
      const float x = -10.0f + 20.0f * i / kAcross;
      const float z = kPieceLength * j / kAlong;
      mesh->positions.push_back({x, 0.3f * (x / 10.0f) * (x / 10.0f), z});
    }
  for (int j = 0; j < kAlong; ++j)
    for (int i = 0; i < kAcross; ++i) {
      const uint32_t a = j * (kAcross + 1) + i, b = a + 1, c = a + kAcross + 1, d = c + 1;
      mesh->indices.insert(mesh->indices.end(), {a, c, b, b, c, d});
    }
  return mesh;
}

// Counts what it hears, so dispatch does real calls.
class Listener : public Behaviour {
  ENGINE_COMPONENT(Listener)
 public:
  int heard = 0;
  void OnTriggerEnter(Collider&) override { ++heard; }
  void OnTriggerExit(Collider&) override { ++heard; }
  void OnCollisionEnter(const Collision&) override { ++heard; }
};

class RaceWorld {
 public:
  RaceWorld() {
    dir_ = std::filesystem::temp_directory_path() / ("boatrace-physics-bench-" + std::to_string(::getpid()));
    EngineConfig config;
    config.assetsDir = dir_ / "no-assets";  // project defaults
    config.dataDir = dir_ / "data";
    engine_ = std::make_unique<Engine>(config);
    Scene& scene = engine_->NewEmptyScene("Bench");
    Physics::IgnoreLayerCollision(2, 2);
    world_ = &scene.Module<PhysicsWorld>();

    const auto slide = SlideMesh();
    for (int i = 0; i < kPieces; ++i) {
      GameObject* piece = scene.CreateObject("Piece" + std::to_string(i));
      piece->SetLayer(8);
      piece->transform()->SetPosition({0, -0.05f * i, kPieceLength * i});
      piece->AddComponent<MeshCollider>()->SetMesh(slide);
    }
    for (int i = 0; i < kPickups; ++i) {
      GameObject* p = scene.CreateObject("Pickup" + std::to_string(i));
      p->SetTag("PickUp");
      p->transform()->SetPosition({-8.0f + 0.8f * i, 1.0f, 20.0f + 20.0f * i});
      auto* s = p->AddComponent<SphereCollider>();
      s->SetRadius(0.6f);
      s->SetIsTrigger(true);
    }
    GameObject* finish = scene.CreateObject("Finish");
    finish->transform()->SetPosition({0, 2, kPieces * kPieceLength - 10});
    auto* line = finish->AddComponent<BoxCollider>();
    line->SetSize({20, 4, 1});
    line->SetIsTrigger(true);

    int seated = 0;
    for (int b = 0; b < kBoats; ++b) {
      GameObject* boat = scene.CreateObject("Boat" + std::to_string(b));
      boat->SetLayer(10);
      boat->transform()->SetPosition({-7.0f + 2.0f * b, 0.6f, 2.0f});
      auto* rb = boat->AddComponent<Rigidbody>();
      rb->SetUseGravity(false);
      rb->SetFreezeRotation(true);
      boat->AddComponent<Listener>();
      auto* hull = scene.CreateObject("Hull", boat->transform())->AddComponent<BoxCollider>();
      hull->SetSize({1.2f, 0.6f, 2.4f});
      auto* bow = scene.CreateObject("Bow", boat->transform());
      bow->transform()->SetLocalPosition({0, 0.1f, 1.4f});
      bow->AddComponent<BoxCollider>()->SetSize({0.8f, 0.4f, 0.6f});
      GameObject* pick = scene.CreateObject("PickTrigger", boat->transform());
      pick->AddComponent<Listener>();
      auto* trigger = pick->AddComponent<BoxCollider>();
      trigger->SetSize({1.6f, 1.2f, 3.0f});
      trigger->SetIsTrigger(true);
      auto* mover = boat->AddComponent<Mover>();
      mover->groundLayers = LayerMask{1u << 8};
      movers_[b] = mover;
      bodies_[b] = rb;
      const int crew = kPassengers / kBoats + (b < kPassengers % kBoats ? 1 : 0);
      for (int k = 0; k < crew; ++k, ++seated) {
        GameObject* p = scene.CreateObject("Passenger" + std::to_string(seated), boat->transform());
        p->SetLayer(2);
        p->transform()->SetLocalPosition({(k % 2) ? 0.3f : -0.3f, 0.75f, -0.9f + 0.3f * k});
        p->AddComponent<Rigidbody>()->SetIsKinematic(true);
        auto* cap = p->AddComponent<CapsuleCollider>();
        cap->SetRadius(0.12f);
        cap->SetHeight(0.5f);
      }
    }
  }
  ~RaceWorld() {
    engine_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // What the game's walkers do before each step: probe, steer, clamp x, restart at the end.
  // alwaysClamp: write the clamped position every step even when nothing changes, as naive code
  // would; otherwise only a boat past the course edge (or the finish) is moved.
  void DriveBoats(bool alwaysClamp) {
    ++steps_;
    for (int b = 0; b < kBoats; ++b) {
      Transform* t = bodies_[b]->transform();
      glm::vec3 p = t->position();
      const glm::vec3 wanted(std::clamp(p.x, -8.0f, 8.0f), p.y, p.z > kPieces * kPieceLength - 5 ? 2.0f : p.z);
      if (alwaysClamp || wanted != p) t->SetPosition(wanted);
      movers_[b]->SetExtendedSensorRange(movers_[b]->isGrounded());
      movers_[b]->CheckForGround();
      const float weave = 3.0f * std::sin(0.05f * steps_ + b);
      movers_[b]->SetVelocity({weave, 0, 10.0f + b});
    }
  }

  PhysicsWorld& world() { return *world_; }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<Engine> engine_;
  PhysicsWorld* world_ = nullptr;
  Mover* movers_[kBoats] = {};
  Rigidbody* bodies_[kBoats] = {};
  int steps_ = 0;
};

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void BM_RaceFixedStep(benchmark::State& state) {
  const bool alwaysClamp = state.range(0) != 0;
  RaceWorld race;
  PhysicsWorld& w = race.world();
  for (int i = 0; i < 200; ++i) {  // warm up: pairs, manifolds and buffers reach their size
    race.DriveBoats(alwaysClamp);
    w.FixedStep(kStep);
  }
  PhysicsWorld::Impl& impl = PhysicsAccess::Of(w);  // the step's phases, timed apart
  double sync = 0, bullet = 0, follow = 0, touching = 0, diff = 0, dispatch = 0, probes = 0;
  long allocsOurs = 0, allocsBullet = 0, allocsProbes = 0;
  const long gjkBefore = GjkFallbacks();
  for (auto _ : state) {
    const long a0 = g_allocs.load();
    const auto t0 = Clock::now();
    race.DriveBoats(alwaysClamp);
    const auto t1 = Clock::now();
    const long a1 = g_allocs.load();
    impl.PushMovedTransforms();
    const auto t2 = Clock::now();
    const long a2 = g_allocs.load();
    impl.Step(kStep);
    const auto t3 = Clock::now();
    const long a3 = g_allocs.load();
    impl.FollowSimulation();
    const auto t4 = Clock::now();
    impl.FindTouching();
    const auto t5 = Clock::now();
    impl.Diff();
    const auto t6 = Clock::now();
    impl.Dispatch();
    const auto t7 = Clock::now();
    const long a7 = g_allocs.load();
    probes += Seconds(t0, t1);
    sync += Seconds(t1, t2);
    bullet += Seconds(t2, t3);
    follow += Seconds(t3, t4);
    touching += Seconds(t4, t5);
    diff += Seconds(t5, t6);
    dispatch += Seconds(t6, t7);
    allocsProbes += a1 - a0;
    allocsOurs += (a2 - a1) + (a7 - a3);
    allocsBullet += a3 - a2;
  }
  const double n = static_cast<double>(state.iterations());
  const double ours = sync + follow + touching + diff + dispatch;
  auto us = [n](double seconds) { return seconds / n * 1e6; };
  state.counters["sync_us"] = us(sync);
  state.counters["bullet_us"] = us(bullet);
  state.counters["follow_us"] = us(follow);  // write-back, riders, their broad-phase bounds
  state.counters["touching_us"] = us(touching);
  state.counters["diff_us"] = us(diff);
  state.counters["dispatch_us"] = us(dispatch);
  state.counters["ours_us"] = us(ours);
  state.counters["mover_probes_us"] = us(probes);
  state.counters["ours_per_bullet"] = bullet > 0 ? ours / bullet : 0;
  state.counters["step_us"] = us(ours + bullet);
  state.counters["allocs_ours"] = static_cast<double>(allocsOurs) / n;
  state.counters["allocs_bullet"] = static_cast<double>(allocsBullet) / n;
  state.counters["allocs_probes"] = static_cast<double>(allocsProbes) / n;
  state.counters["gjk_fallbacks"] = static_cast<double>(GjkFallbacks() - gjkBefore) / n;
  state.counters["contact_pairs"] = w.touchingContactPairs();
  state.counters["trigger_pairs"] = w.touchingTriggerPairs();
  state.counters["colliders"] = w.colliderCount();
}
BENCHMARK(BM_RaceFixedStep)->ArgName("always_clamp")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The queries the racers make every frame: two radius-2 overlaps each, and the surface ray.
void BM_RacerQueries(benchmark::State& state) {
  RaceWorld race;
  PhysicsWorld& w = race.world();
  for (int i = 0; i < 50; ++i) {
    race.DriveBoats(false);
    w.FixedStep(kStep);
  }
  Collider* one[1];
  RaycastHit hit;
  long allocs = 0;
  for (auto _ : state) {
    const long a0 = g_allocs.load();
    for (int b = 0; b < kBoats; ++b) {
      const glm::vec3 at(-7.0f + 2.0f * b, 1.5f, 40.0f);
      benchmark::DoNotOptimize(w.OverlapSphere(at, 2, 1u << 8, one));
      benchmark::DoNotOptimize(w.OverlapSphere(at, 2, 1u << 9, one));
      benchmark::DoNotOptimize(w.Raycast(at + glm::vec3(0, 2, 0), {0, -1, 0}, 10, 1u << 8, hit));
    }
    allocs += g_allocs.load() - a0;
  }
  state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RacerQueries)->Unit(benchmark::kMicrosecond);

// The shapes of the race world above, as the physics world builds them.
struct GameShapes {
  btBoxShape trigger{btVector3(0.8f, 0.6f, 1.5f)};  // a boat's pickup trigger
  btBoxShape hull{btVector3(0.6f, 0.3f, 1.2f)};
  btSphereShape pickup{0.6f};
  btCapsuleShape passenger{0.12f, 0.26f};
  std::vector<float> verts;
  std::vector<int> indices;
  std::unique_ptr<btTriangleIndexVertexArray> arrays;
  std::unique_ptr<btBvhTriangleMeshShape> mesh;
  std::unique_ptr<btScaledBvhTriangleMeshShape> slide;
  GameShapes() {
    trigger.setMargin(0.04f);
    hull.setMargin(0.04f);
    const auto m = SlideMesh();
    for (const glm::vec3& p : m->positions) verts.insert(verts.end(), {p.x, p.y, p.z});
    indices.assign(m->indices.begin(), m->indices.end());
    arrays = std::make_unique<btTriangleIndexVertexArray>(static_cast<int>(indices.size() / 3), indices.data(),
                                                          3 * sizeof(int), static_cast<int>(verts.size() / 3),
                                                          verts.data(), 3 * sizeof(float));
    mesh = std::make_unique<btBvhTriangleMeshShape>(arrays.get(), true, true);
    slide = std::make_unique<btScaledBvhTriangleMeshShape>(mesh.get(), btVector3(1, 1, 1));
  }
};

void BM_PairTest(benchmark::State& state) {
  GameShapes g;
  const btCollisionShape* pairs[][2] = {
      {&g.trigger, &g.hull},         {&g.trigger, &g.passenger}, {&g.trigger, &g.pickup},
      {&g.passenger, &g.passenger},  {&g.pickup, g.slide.get()}, {&g.hull, g.slide.get()},
      {&g.passenger, g.slide.get()},
  };
  const btCollisionShape* a = pairs[state.range(0)][0];
  const btCollisionShape* b = pairs[state.range(0)][1];
  const bool onMesh = b == g.slide.get();
  // b's pose in a's frame (or a's over the slide): turned at random, placed across their reach.
  auto radius = [](const btCollisionShape* s) {
    btVector3 lo, hi;
    s->getAabb(btTransform::getIdentity(), lo, hi);
    return 0.5f * (hi - lo).length();
  };
  const float reach = onMesh ? 0.0f : radius(a) + radius(b);
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  constexpr int kPoses = 1024;
  std::vector<btTransform> poses;
  for (int i = 0; i < kPoses; ++i) {
    btQuaternion q(u(rng), u(rng), u(rng), u(rng) + 1.5f);
    q.normalize();
    const btVector3 way = btVector3(u(rng), u(rng), u(rng) + 0.01f).normalized();
    const btVector3 at = onMesh ? btVector3(6.0f * u(rng), 0.4f + 0.8f * u(rng), 6.0f + 5.0f * u(rng))
                                : way * reach * (0.6f + 0.4f * u(rng));
    poses.emplace_back(q, at);
  }
  const btTransform rest = btTransform::getIdentity();
  const long gjkBefore = GjkFallbacks();
  long overlapping = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (const btTransform& pose : poses) {
      int hint = -1;  // as a new pair: no triangle known yet
      const bool hit = onMesh ? ShapesOverlap(a, pose, b, rest, 0.0f, &hint) : ShapesOverlap(a, rest, b, pose);
      overlapping += hit;
      benchmark::DoNotOptimize(hit);
    }
    seconds += Seconds(start, Clock::now());
  }
  const double tests = static_cast<double>(state.iterations()) * kPoses;
  state.SetLabel(std::string(a->getName()) + " vs " + b->getName());
  state.counters["ns_per_test"] = seconds / tests * 1e9;
  state.counters["overlapping"] = static_cast<double>(overlapping) / tests;
  state.counters["gjk_per_test"] = static_cast<double>(GjkFallbacks() - gjkBefore) / tests;
}
BENCHMARK(BM_PairTest)->ArgName("pair")->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  engine::SetBulletPoolUpstream(&CountedBulletAlloc, &std::free);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
