#pragma once
// The object pool's test fixture, on the engine's fixture or the game's (whose templates a pool
// hands out in the game's tests): a component that notes its hooks, and instances handed out,
// played with and sent back.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Methods.h"
#include "platform/io/ObjectPool.h"
#include "platform/io/Registry.h"
#include "platform/io/Resources.h"
#include "platform/io/Template.h"

namespace testing_support {

using namespace engine;

inline std::vector<std::string>* g_poolCalls = nullptr;

// Notes its hooks, and counts its frames.
class Lifecycle : public Behaviour {
  ENGINE_COMPONENT(Lifecycle)
 public:
  int updates = 0;
  void Reflect(Reflector& r) override { r.Field("updates", updates); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override { ++updates; }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  void Spin() { Note("Spin"); }

 private:
  static void Note(const char* what) {
    if (g_poolCalls) g_poolCalls->push_back(what);
  }
};

inline void ExpectVec(glm::vec3 actual, glm::vec3 expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

// The saved form of an object's subtree with object ids left out (they differ between two
// instances): names, tags, layers, activity, local poses and every component's data fields.
inline nlohmann::json WithoutIds(nlohmann::json j) {
  if (j.is_object()) {
    j.erase("id");
    j.erase("_id");
    for (auto& [key, value] : j.items()) value = WithoutIds(value);
  } else if (j.is_array()) {
    for (auto& value : j) value = WithoutIds(value);
  }
  return j;
}

template <class Base>
class PoolFixture : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    ComponentRegistry::Get().Add<Lifecycle>();
    MethodRegistry::Get().Register<Lifecycle>("Lifecycle", "Spin", &Lifecycle::Spin);
    g_poolCalls = &calls;
  }
  void TearDown() override {
    g_poolCalls = nullptr;
    Base::TearDown();
  }
  const Template& Asset(const std::string& path) { return *this->engine().resources().RequireTemplate(path); }
  std::vector<std::string> TakeCalls() { return std::exchange(calls, {}); }
  // Hands an instance out, lets `play` do what a race does to it, and sends it back.
  GameObject* UsedAndReturned(const Template& tmpl, const std::function<void(GameObject&)>& play) {
    GameObject* obj = pool().Take(tmpl, this->Make("Seat")->transform());
    this->Step();
    play(*obj);
    this->Step(20);
    this->scene().Destroy(obj);
    this->Step();
    return obj;
  }
  ObjectPool& pool() { return this->scene().template Module<ObjectPool>(); }

  std::vector<std::string> calls;
};

}  // namespace testing_support
