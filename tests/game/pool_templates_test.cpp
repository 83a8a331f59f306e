// The object pool on the game's own templates: a seated, animated figure thrown overboard, a
// floating label and a splash come back from the pool as a fresh Instantiate gives them.
#include <gtest/gtest.h>

#include <functional>

#include "platform/anim/Animator.h"
#include "platform/io/Instantiate.h"
#include "platform/io/SceneLoader.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/TextMesh.h"
#include "support/GameFixture.h"
#include "support/PoolFixture.h"

using namespace engine;

namespace {

using testing_support::ExpectVec;
using testing_support::WithoutIds;
using PoolTest = testing_support::PoolFixture<testing_support::GameFixture>;

// Dirties pooled instances of real templates, returns them, and holds what the pool hands out next
// against an untouched object. The first test walks a table of templates, each paired with a
// callback that changes the instance, and compares the reused object with a new one in saved form,
// in live state and after some steps. The second follows one figure from its seat overboard and
// back, and watches the physics body as well as the transform. There the return goes through the
// scene's Destroy followed by a step, and only then is the next Take made.
TEST_F(PoolTest, AnInstanceHandedOutAgainIsWhatAFreshInstantiateGives) {
  struct Case {
    const char* tmpl;
    std::function<void(GameObject&)> play;
  };
  const Case cases[] = {
      {"templates/Human",  // seated, animated, then thrown overboard
       [](GameObject& o) {
         o.GetComponent<Animator>()->SetBool("Start", true);
         o.transform()->Find("Body/DummyOar")->gameObject()->SetActive(false);
         o.transform()->SetParent(nullptr, true);
         o.GetComponent<Rigidbody>()->SetIsKinematic(false);
         o.GetComponent<Rigidbody>()->AddForce({1, 1, 0}, ForceMode::Impulse);
         o.GetComponent<Animator>()->SetBool("Fall", true);
       }},
      {"templates/fx/TextSpeedUp",  // its label rewritten, moved and scaled
       [](GameObject& o) {
         o.GetComponentInChildren<TextMesh>()->SetText("-$ 12345678901234567890");
         o.transform()->SetLocalScale(glm::vec3(5.0f));
         o.transform()->SetPosition({3, 4, 5});
       }},
      {"templates/fx/SplashSoft",  // scaled, its emitter switched off
       [](GameObject& o) {
         o.transform()->SetLocalScale(glm::vec3(5.0f));
         o.GetComponent<ParticleSystem>()->SetEmission(false);
         o.GetComponent<ParticleSystem>()->rate = 99.0f;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tmpl);
    const Template& tmpl = Asset(c.tmpl);
    GameObject* used = UsedAndReturned(tmpl, c.play);
    // With no idle instance the Take below could not hand back the used one, and the comparison
    // would prove nothing.
    ASSERT_EQ(pool().IdleCount(tmpl), 1u);
    Transform* seat = Make("NewSeat")->transform();
    seat->SetPosition({10, 0, 0});
    // The seat stands away from the origin, so a pool that read the position in another space than
    // Instantiate does would end up elsewhere.
    GameObject* again = pool().Take(tmpl, {12, 1, 0}, glm::quat(1, 0, 0, 0), seat);
    GameObject* fresh = Instantiate(scene(), tmpl, {12, 1, 0}, glm::quat(1, 0, 0, 0), seat);
    EXPECT_EQ(again, used) << "the same object comes back";
    EXPECT_EQ(pool().IdleCount(tmpl), 0u);
    EXPECT_TRUE(again->activeInHierarchy());
    EXPECT_EQ(again->transform()->parent(), seat);
    ExpectVec(again->transform()->position(), fresh->transform()->position(), "position");
    // Two live objects differ in their ids, so these are stripped before the saved forms are
    // compared.
    EXPECT_EQ(WithoutIds(SaveObject(*again)), WithoutIds(SaveObject(*fresh)));
    if (auto* anim = again->GetComponent<Animator>()) {
      auto* freshAnim = fresh->GetComponent<Animator>();
      EXPECT_EQ(anim->currentStateName(), freshAnim->currentStateName());
      EXPECT_FALSE(anim->GetBool("Start"));
      EXPECT_FALSE(anim->GetBool("Fall"));
    }
    if (auto* ps = again->GetComponent<ParticleSystem>()) {
      EXPECT_TRUE(ps->isEmitting());
      EXPECT_EQ(ps->particleCount(), fresh->GetComponent<ParticleSystem>()->particleCount()) << "burst again";
    }
    // Gives leftover motion time to show: the figure got an impulse while in use, and a velocity
    // that survived would carry it away from the fresh one.
    Step(30);
    ExpectVec(again->transform()->position(), fresh->transform()->position(), "after a while");
    scene().Destroy(again);
    scene().Destroy(fresh);
    Step();
  }
}

TEST_F(PoolTest, AThrownFigureReturnedIsSeatedAndKinematicAgain) {
  const Template& human = Asset("templates/Human");
  pool().Reserve(human, 1);
  Transform* boat = Make("Boat")->transform();
  boat->SetPosition({0, 5, 0});
  GameObject* figure = pool().Take(human, boat);
  Step();
  // Overboard: detached, dynamic, flung, and left to fall for a while.
  figure->transform()->SetParent(nullptr, true);
  // This pointer is read again after the return, which is valid because the ASSERT on seated
  // proves the same object came back.
  auto* body = figure->GetComponent<Rigidbody>();
  body->SetIsKinematic(false);
  body->AddForce({2, 0, 0}, ForceMode::Impulse);
  Step(60);
  // It started at height 5, so a drop of more than one unit shows that physics really moved it and
  // left something to undo.
  ASSERT_LT(figure->transform()->position().y, 4.0f) << "it fell";
  scene().Destroy(figure);
  Step();

  GameObject* seated = pool().Take(human, boat);
  ASSERT_EQ(seated, figure);
  EXPECT_TRUE(body->isKinematic());
  ExpectVec(body->velocity(), glm::vec3(0.0f), "at rest");
  ExpectVec(body->angularVelocity(), glm::vec3(0.0f), "not turning");
  // The same number of steps in which the thrown figure fell, so a body still dynamic would be
  // seen to drop.
  Step(60);
  EXPECT_EQ(seated->transform()->parent(), boat);
  ExpectVec(seated->transform()->position(), {0, 5, 0}, "seated, not falling");
  ExpectVec(body->position(), {0, 5, 0}, "its body went back to the world with it");
}

}  // namespace
