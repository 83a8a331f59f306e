#pragma once
// Hooks a benchmark sets to time parts of the physics module's work, keeping game code apart from
// physics' own and Bullet's apart from ours. All null outside the benchmarks.
namespace engine {

using PhysicsProbe = void (*)(bool begin);
inline PhysicsProbe eventHooksProbe = nullptr;        // game code run from the step's events
inline PhysicsProbe queryProbe = nullptr;             // a query's own work, the world brought up to date first
inline PhysicsProbe bulletStepProbe = nullptr;        // Bullet's stepSimulation
inline PhysicsProbe broadphaseUpdateProbe = nullptr;  // the broad phase refitting a leaf and finding its pairs

// Tells one of them where a span of work begins and ends.
class Probed {
 public:
  explicit Probed(PhysicsProbe probe) : probe_(probe) {
    if (probe_) [[unlikely]]
      probe_(true);
  }
  ~Probed() {
    if (probe_) [[unlikely]]
      probe_(false);
  }
  Probed(const Probed&) = delete;
  Probed& operator=(const Probed&) = delete;

 private:
  PhysicsProbe probe_;
};

}  // namespace engine
