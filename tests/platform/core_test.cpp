// Object model, lifecycle order, the frame's phase order, fixed steps, weak references and the
// registration rule for managers.
#include <gtest/gtest.h>

#include "platform/core/Current.h"
#include "platform/core/Instance.h"
#include "platform/core/Methods.h"
#include "platform/core/Random.h"
#include "platform/input/Input.h"
#include "platform/io/Instantiate.h"
#include "platform/io/Registry.h"
#include "platform/io/Resources.h"
#include "platform/sequence/Sequence.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

// Where the recording components write. It points into the running CoreTest and is null outside
// one, when Note drops what it is told.
std::vector<std::string>* g_events = nullptr;
void Note(const std::string& what) {
  if (g_events) g_events->push_back(what);
}

// Writes each of its lifecycle hooks to g_events as "label.Hook". The label is read when the hook
// runs, so one set after AddComponent shows only from the next hook on; Awake and OnEnable are
// still noted as "r".
class Recorder : public Behaviour {
  ENGINE_COMPONENT(Recorder)
 public:
  std::string label = "r";
  GameObject* spawnInStart = nullptr;  // parent for an object created in Start
  void Awake() override { Note(label + ".Awake"); }
  void OnEnable() override { Note(label + ".OnEnable"); }
  void Start() override {
    Note(label + ".Start");
    // The spawned recorder keeps its own spawnInStart null, so the chain stops after one child.
    if (spawnInStart) {
      GameObject* child = scene()->CreateObject("spawned", spawnInStart->transform());
      child->AddComponent<Recorder>()->label = "spawned";
    }
  }
  void Update() override { Note(label + ".Update"); }
  void FixedUpdate() override { Note(label + ".FixedUpdate"); }
  void LateUpdate() override { Note(label + ".LateUpdate"); }
  void OnDisable() override { Note(label + ".OnDisable"); }
  void OnDestroy() override { Note(label + ".OnDestroy"); }
};

// Stands for a singleton component: it offers itself in Awake, and Registered decides whether it
// becomes the instance.
class Manager : public Behaviour {
  ENGINE_COMPONENT(Manager)
 public:
  static Manager* Instance() { return Registered<Manager>::Get(); }
  void Awake() override { Registered<Manager>::Register(this); }
};

// Leaves an object under its parent as it goes (a wreck left on a sinking cart, say).
class LeavesASibling : public Behaviour {
  ENGINE_COMPONENT(LeavesASibling)
 public:
  // Static because the hook runs deep inside the destruction, where the test can hand it nothing.
  // It points at a local of the test, which has to clear it before that local goes.
  static inline Ref<GameObject>* left = nullptr;
  void OnDestroy() override {
    // The new object goes under this object's parent, which in the test is itself being destroyed
    // at that moment.
    GameObject* obj = scene()->CreateObject("left", transform()->parent());
    if (left) left->Reset(obj);
  }
};

// Destroys `victim` (its own object when unset) in frame `frame`, from the point of the frame `when`
// names.
class Executioner : public Behaviour {
  ENGINE_COMPONENT(Executioner)
 public:
  enum class When { Update, LateUpdate, SequenceNextFrame, SequenceWait, SequenceEndOfFrame };
  When when = When::Update;
  int64_t frame = 3;
  GameObject* victim = nullptr;

  void Start() override {
    // The sequence kinds begin from Start, so they are already running in frame 1; the other two
    // kinds act from the hook they are named after.
    if (when == When::SequenceNextFrame || when == When::SequenceWait || when == When::SequenceEndOfFrame)
      StartSequence(*this, Strike());
  }
  void Update() override {
    if (when == When::Update) StrikeIfDue();
  }
  void LateUpdate() override {
    if (when == When::LateUpdate) StrikeIfDue();
  }

 private:
  // Compares for equality, so it acts in that one frame only. A caller that gets here a frame
  // early or late destroys nothing, and the test then sees the victim outlive its frame.
  void StrikeIfDue() {
    if (Time::frameCount() == frame) Destroy(victim ? victim : gameObject());
  }
  Sequence Strike() {
    if (when == When::SequenceWait) {
      // Turns frames into seconds at 60 a second: started in frame 1 for frame 3, it waits 2 / 60
      // s. It relies on the test stepping at that rate.
      co_await Wait(static_cast<float>(frame - Time::frameCount()) / 60.0f);
    } else {
      // The frame number is looked at again after each wait. With EndOfFrame the loop is left at
      // the end of the due frame, after its Update and LateUpdate; with NextFrame it is left
      // earlier in that frame.
      while (Time::frameCount() < frame) {
        if (when == When::SequenceEndOfFrame) {
          co_await EndOfFrame();
        } else {
          co_await NextFrame();
        }
      }
    }
    StrikeIfDue();
  }
};

// A small class tree for component lookups by base class.
class Vehicle : public Behaviour {
  ENGINE_COMPONENT(Vehicle)
};
class Handcart : public Vehicle {
  ENGINE_COMPONENT(Handcart)
};

// Collects the hooks noted by the components of one test. A test clears the list with Take before
// the part it is interested in, then compares what that part added.
class CoreTest : public testing_support::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    g_events = &events;
  }
  void TearDown() override {
    // Cleared before the base class tears down, so hooks run by objects that go with the engine
    // are no longer recorded.
    g_events = nullptr;
    EngineFixture::TearDown();
  }
  std::vector<std::string> events;
  // Hands over the events so far and leaves the list empty, so two calls in a row never return the
  // same event twice.
  std::vector<std::string> Take() { return std::exchange(events, {}); }
};

using Strings = std::vector<std::string>;

TEST_F(CoreTest, AddComponentWakesAtOnceAndStartsBeforeFirstUpdate) {
  GameObject* a = Make("a");
  a->AddComponent<Recorder>()->label = "a";
  // Awake and OnEnable ran inside AddComponent with the default label; the label set after.
  EXPECT_EQ(Take(), (Strings{"r.Awake", "r.OnEnable"}));
  Step(1, 0.01f);  // no fixed step in a 10 ms frame
  EXPECT_EQ(Take(), (Strings{"a.Start", "a.Update", "a.LateUpdate"}));
}

TEST_F(CoreTest, ObjectsCreatedInStartStartInTheSameFrame) {
  GameObject* a = Make("a");
  auto* r = a->AddComponent<Recorder>();
  r->label = "a";
  r->spawnInStart = a;
  // Drops the parent's own Awake and OnEnable, so that the ones expected below can only be the
  // spawned object's.
  Take();
  Step(1, 0.01f);
  // The spawned object wakes in the middle of a's Start, still under its default label. Its own
  // Start then runs before anybody's Update, so no object is updated while another that exists
  // waits to start.
  EXPECT_EQ(Take(), (Strings{"a.Start", "r.Awake", "r.OnEnable", "spawned.Start", "a.Update", "spawned.Update",
                             "a.LateUpdate", "spawned.LateUpdate"}));
}

TEST_F(CoreTest, InactiveObjectsWaitForAwakeUntilActivated) {
  GameObject* parent = Make("parent");
  parent->SetActive(false);
  GameObject* child = Make("child", parent->transform());
  child->AddComponent<Recorder>();
  Step(2);
  // The child's own flag was never touched: the inactive parent alone holds back its Awake and,
  // over two frames, its Start and updates.
  EXPECT_TRUE(Take().empty());
  parent->SetActive(true);
  // Activation wakes the child inside the call. Start is not among the events, as it waits for a
  // frame and none is stepped here.
  EXPECT_EQ(Take(), (Strings{"r.Awake", "r.OnEnable"}));
  parent->SetActive(false);
  EXPECT_EQ(Take(), (Strings{"r.OnDisable"}));
}

TEST_F(CoreTest, FixedStepsPerFrameFollowTheAccumulator) {
  struct Case {
    float dt;
    int frames;
    int expectedSteps;
  };
  // A step is 0.02 s, so one second gives 50 steps however it is cut into frames. Half a second in
  // a single frame would hold 25 but gives 8: a long frame is cut short instead of being caught up
  // in full.
  for (const Case c : {Case{1.0f / 60.0f, 60, 50}, Case{1.0f / 30.0f, 30, 50}, Case{0.5f, 1, 8}}) {
    // Each case begins anew, so time left in the accumulator by the one before cannot add a step.
    Restart();
    GameObject* a = Make("a");
    a->AddComponent<Recorder>();
    // Also drops whatever the previous case's recorder noted while it was being taken down.
    Take();
    Step(c.frames, c.dt);
    const auto all = Take();
    const auto fixed = std::count(all.begin(), all.end(), "r.FixedUpdate");
    EXPECT_EQ(fixed, c.expectedSteps) << "dt " << c.dt;
  }
}

TEST_F(CoreTest, DeltaTimeReadsTheStepLengthInsideFixedUpdate) {
  struct Probe : Behaviour {
    const char* TypeName() const override { return "Probe"; }
    float fixedDt = 0, frameDt = 0;
    void FixedUpdate() override { fixedDt = Time::deltaTime(); }
    void Update() override { frameDt = Time::deltaTime(); }
  };
  auto* p = Make("p")->AddComponent<Probe>();
  // Three frames make 0.1 s, enough for several fixed steps, so both fields have been written. The
  // same call reads 0.02 in one hook and 1/30 in the other.
  Step(3, 1.0f / 30.0f);
  EXPECT_FLOAT_EQ(p->fixedDt, 0.02f);
  EXPECT_FLOAT_EQ(p->frameDt, 1.0f / 30.0f);
}

TEST_F(CoreTest, DestroyTakesEffectAtTheEndOfTheFrame) {
  GameObject* parent = Make("parent");
  GameObject* child = Make("child", parent->transform());
  child->AddComponent<Recorder>()->label = "c";
  Ref<GameObject> parentRef(parent), childRef(child);
  Ref<Recorder> recRef(child->GetComponent<Recorder>());
  Step(1);
  Take();
  // Asked for between two frames, so it is carried out at the end of the next one, which is the
  // Step below.
  Destroy(parent);
  EXPECT_TRUE(parentRef) << "still readable until the frame ends";
  EXPECT_EQ(scene().Find("parent"), nullptr) << "but no longer found";
  Step(1);
  EXPECT_FALSE(parentRef);
  EXPECT_FALSE(childRef);
  EXPECT_FALSE(recRef);
  const auto e = Take();
  // Guards the indexing below, where size() - 2 would wrap on a shorter list.
  ASSERT_GE(e.size(), 2u);
  // The object still takes part in its last frame, so other hooks may come first; only the last
  // two events are fixed.
  EXPECT_EQ(e[e.size() - 2], "c.OnDisable");
  EXPECT_EQ(e.back(), "c.OnDestroy");
}

// Whatever point of a frame asks for a destruction, the object ends at the end of that frame: its
// hooks run then, and it reads as gone from the next frame on.
TEST_F(CoreTest, DestroyInsideAFrameEndsTheObjectAtTheEndOfThatFrame) {
  using When = Executioner::When;
  struct Case {
    const char* about;
    When when;
    bool self;
  };
  // The end-of-frame cases are the tightest. The request comes after Update and LateUpdate are
  // over, so the objects can be removed only once the sequences waiting for the end of the frame
  // have run.
  for (const Case c : {Case{"another's Update", When::Update, false}, Case{"its own Update", When::Update, true},
                       Case{"another's LateUpdate", When::LateUpdate, false},
                       Case{"a sequence after a next-frame wait", When::SequenceNextFrame, false},
                       Case{"a sequence after a timed wait", When::SequenceWait, false},
                       Case{"its own sequence at the end of the frame", When::SequenceEndOfFrame, true},
                       Case{"a sequence at the end of the frame", When::SequenceEndOfFrame, false}}) {
    SCOPED_TRACE(c.about);
    Restart();
    GameObject* victim = Make("victim");
    victim->AddComponent<Recorder>()->label = "v";
    GameObject* child = Make("child", victim->transform());
    child->AddComponent<Recorder>()->label = "c";
    // When `self` is set the executioner sits on the victim and leaves its own victim field null,
    // so it asks for the destruction of the object whose code is running.
    auto* killer = (c.self ? victim : Make("killer"))->AddComponent<Executioner>();
    killer->when = c.when;
    killer->frame = 3;
    if (!c.self) killer->victim = victim;
    const Ref<GameObject> victimRef(victim), childRef(child);
    Step(2);
    Take();
    ASSERT_TRUE(victimRef);
    Step(1);  // frame 3: the destruction is asked for and done
    const auto e = Take();
    EXPECT_FALSE(victimRef);
    EXPECT_FALSE(childRef);
    // Counted rather than compared in order: the child must get its hooks through its parent's
    // destruction, and no object may get them twice.
    for (const char* hook : {"v.OnDisable", "v.OnDestroy", "c.OnDisable", "c.OnDestroy"})
      EXPECT_EQ(std::count(e.begin(), e.end(), hook), 1) << hook;
    Step(1);
    EXPECT_TRUE(Take().empty()) << "nothing of it is left for frame 4";
  }
}

// A parent hears it is going before its children do, whether it is switched off or destroyed.
TEST_F(CoreTest, AParentsDisableAndDestroyHooksRunBeforeItsChildrens) {
  GameObject* parent = Make("parent");
  parent->AddComponent<Recorder>()->label = "p";
  GameObject* child = Make("child", parent->transform());
  child->AddComponent<Recorder>()->label = "c";
  Make("grandchild", child->transform())->AddComponent<Recorder>()->label = "g";
  Step(1);
  Take();
  // Gives the position of a hook in the list. It also checks that the hook is there exactly once,
  // since a missing one would give the end of the list and could satisfy a "comes before"
  // comparison.
  auto at = [](const Strings& e, const std::string& hook) {
    EXPECT_EQ(std::count(e.begin(), e.end(), hook), 1) << hook;
    return std::find(e.begin(), e.end(), hook) - e.begin();
  };

  parent->SetActive(false);
  Strings e = Take();
  EXPECT_LT(at(e, "p.OnDisable"), at(e, "c.OnDisable"));
  EXPECT_LT(at(e, "c.OnDisable"), at(e, "g.OnDisable"));

  parent->SetActive(true);
  Take();
  Destroy(parent);
  Step(1);
  e = Take();
  for (const char* hook : {"OnDisable", "OnDestroy"}) {
    SCOPED_TRACE(hook);
    EXPECT_LT(at(e, std::string("p.") + hook), at(e, std::string("c.") + hook));
    EXPECT_LT(at(e, std::string("c.") + hook), at(e, std::string("g.") + hook));
  }
  // Within one object disable comes before destroy. Whether the whole tree is disabled before the
  // first OnDestroy is left open by these checks.
  for (const char* who : {"p", "c", "g"})
    EXPECT_LT(at(e, std::string(who) + ".OnDisable"), at(e, std::string(who) + ".OnDestroy")) << who;
}

// An object parented, by a hook, to one that is being destroyed ends with it, instead of living
// on under a parent that is gone.
TEST_F(CoreTest, AChildAddedToADyingObjectByAHookEndsWithIt) {
  GameObject* parent = Make("parent");
  Make("child", parent->transform())->AddComponent<LeavesASibling>();
  Ref<GameObject> left;
  LeavesASibling::left = &left;
  // The child's OnDestroy adds "left" to the parent while the parent is already on its way out, so
  // a list of children made before the hooks ran would miss it.
  Destroy(parent);
  Step(1);
  LeavesASibling::left = nullptr;
  EXPECT_FALSE(left);
  // The scene's own list is searched as well, since an empty reference says only that the object
  // reads as gone, not that the scene has let go of it.
  for (const auto& o : scene().objects()) EXPECT_NE(o->name(), "left");
}

// A delayed destruction comes due in the frame its time is reached, as a timed wait does, though
// game time summed 1/60 s a frame in floats falls a hair short of whole seconds.
TEST_F(CoreTest, DelayedDestroyEndsTheObjectInTheFrameItsTimeComes) {
  struct Case {
    int askedIn;  // 0: before the first frame
    float delay;
    int endsIn;
  };
  // At 60 frames a second the delay counts from the frame of the request: 1 s asked for in frame
  // 10 ends in frame 70.
  for (const Case c : {Case{0, 0.5f, 30}, Case{0, 1.0f, 60}, Case{0, 3.0f, 180}, Case{10, 1.0f, 70}}) {
    SCOPED_TRACE(testing::Message() << c.delay << " s from frame " << c.askedIn);
    Restart();
    Ref<GameObject> obj(Make("timed"));
    Step(c.askedIn);
    Destroy(obj.get(), c.delay);
    // Goes to the frame just before the due one, 70 - 10 - 1 = 59 more in the last case, so that
    // being a frame early fails as well as being a frame late.
    Step(c.endsIn - c.askedIn - 1);
    EXPECT_TRUE(obj);
    Step(1);
    EXPECT_FALSE(obj);
  }
}

TEST_F(CoreTest, ReparentingKeepsTheWorldPose) {
  GameObject* a = Make("a");
  a->transform()->SetPosition({10, 0, 0});
  a->transform()->SetEulerAngles({0, 90, 0});
  GameObject* b = Make("b");
  b->transform()->SetPosition({10, 0, 5});
  b->transform()->SetParent(a->transform());
  const glm::vec3 world = b->transform()->position();
  EXPECT_NEAR(world.x, 10, 1e-4);
  EXPECT_NEAR(world.z, 5, 1e-4);
  EXPECT_NEAR(b->transform()->localPosition().x, -5, 1e-4) << "local z of 5 is along the parent's -x after a 90° yaw";
  // With false the local numbers are kept instead of the world pose, so the local x of -5 becomes
  // the world x and the object jumps there from 10.
  b->transform()->SetParent(nullptr, false);
  EXPECT_NEAR(b->transform()->position().x, -5, 1e-4);
}

// Changes nobody read in between may count as one, but a change after any read (of the stamp, the
// pose, or by physics recording its write-back) must show on every transform below it.
TEST_F(CoreTest, EveryChangeAfterAReadShowsBelowIt) {
  // Counts the calls, so that a change reported twice is noticed as well as one not reported.
  struct Heard : Transform::ChangeListener {
    int count = 0;
    void TransformChanged() override { ++count; }
  };
  GameObject* root = Make("root");
  GameObject* mid = Make("mid");
  GameObject* leaf = Make("leaf");
  mid->transform()->SetParent(root->transform(), false);
  leaf->transform()->SetParent(mid->transform(), false);
  Heard heard;
  leaf->transform()->AddChangeListener(heard);
  Transform* chain[] = {root->transform(), mid->transform(), leaf->transform()};

  enum class Read { Stamp, Pose, PhysicsWriteBack };
  float x = 0.0f;  // the root's, carried down to the leaf
  for (Read read : {Read::Stamp, Read::Pose, Read::PhysicsWriteBack})
    for (Transform* moved : chain) {
      // Moves of an ancestor and then of the moved one with no read between.
      const auto lift = [](Transform* t, float dy) { t->SetLocalPosition(t->localPosition() + glm::vec3(0, dy, 0)); };
      // The root moves one further in x each round and keeps the height earlier rounds gave it.
      // Together with the lift that follows this makes two changes with no read between them,
      // which may be counted as one.
      chain[0]->SetLocalPosition({x += 1.0f, chain[0]->localPosition().y, 0});
      lift(moved, 1.0f);
      uint64_t seen = 0;
      if (read == Read::Stamp) seen = leaf->transform()->changeStamp();
      if (read == Read::Pose) (void)leaf->transform()->position();
      if (read == Read::PhysicsWriteBack)
        leaf->transform()->SetWorldPoseFromPhysics(glm::vec3(x, 0, x), glm::quat(1, 0, 0, 0),
                                                   seen);  // a step carried it
      const int heardBefore = heard.count;
      lift(moved, 0.5f);
      // Reading the pose yields no stamp to compare with, so that case rests on the listener and
      // on the position alone.
      if (read != Read::Pose) {
        EXPECT_NE(leaf->transform()->changeStamp(), seen)
            << "read " << static_cast<int>(read) << ", moved " << moved->gameObject()->name();
      }
      EXPECT_EQ(heard.count, heardBefore + 1) << "the listener hears the change";
      float sumY = 0.0f;
      // Nothing in the chain is turned or scaled, so the leaf's world height is the plain sum of
      // the local heights. They are read afresh each time, as earlier rounds and the physics
      // write-back have changed them.
      for (Transform* t : chain) sumY += t->localPosition().y;
      EXPECT_NEAR(leaf->transform()->position().y, sumY, 1e-4);
      EXPECT_NEAR(leaf->transform()->position().x, x, 1e-5);
    }
  // The listener is a local of this test while the leaf lives on until the scene goes, so it must
  // be taken off before the test returns.
  leaf->transform()->RemoveChangeListener(heard);
}

// Lookups remember what each class is; asked again, and asked in between about other classes,
// they keep finding a derived class by its base and nothing by an unrelated class.
TEST_F(CoreTest, ComponentLookupsFindByBaseClassEveryTime) {
  GameObject* handcart = Make("handcart");
  Handcart* cart = handcart->AddComponent<Handcart>();
  handcart->AddComponent<Manager>();
  GameObject* vehicle = Make("vehicle");
  Vehicle* plain = vehicle->AddComponent<Vehicle>();
  // The second round repeats questions already answered, with the other classes asked about in
  // between, so a remembered answer given for the wrong class would show.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(handcart->GetComponent<Vehicle>(), cart);
    EXPECT_EQ(handcart->GetComponent<Handcart>(), cart);
    // The Manager on this object is a Behaviour too; the component added first is the one
    // returned.
    EXPECT_EQ(handcart->GetComponent<Behaviour>(), cart);
    EXPECT_NE(handcart->GetComponent<Manager>(), nullptr);
    EXPECT_EQ(vehicle->GetComponent<Vehicle>(), plain);
    EXPECT_EQ(vehicle->GetComponent<Handcart>(), nullptr) << "a base is not its derived class";
    EXPECT_EQ(vehicle->GetComponent<Manager>(), nullptr);
    EXPECT_EQ(handcart->GetComponents<Vehicle>().size(), 1u);
  }
}

// Euler angles turn z, then x, then y, whichever of them are zero.
TEST_F(CoreTest, EulerRotationsComposeRollPitchYaw) {
  for (const glm::vec3 e : {glm::vec3(0, 0, 0), glm::vec3(0, 75, 0), glm::vec3(-30, 0, 0), glm::vec3(0, 0, 200),
                            glm::vec3(10, 0, 40), glm::vec3(0, -45, 15), glm::vec3(25, 120, -60)}) {
    const glm::vec3 r = glm::radians(e);
    // A product of quaternions applies its rightmost factor first, hence z, then x, then y.
    const glm::quat expected = glm::angleAxis(r.y, glm::vec3(0, 1, 0)) * glm::angleAxis(r.x, glm::vec3(1, 0, 0)) *
                               glm::angleAxis(r.z, glm::vec3(0, 0, 1));
    const glm::quat q = QuatFromEuler(e);
    // Compared component by component, which is stricter than comparing rotations: q and -q turn
    // an object alike, but only the expected sign passes.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(q[i], expected[i], 1e-6) << i << " of " << e.x << " " << e.y << " " << e.z;
  }
}

TEST_F(CoreTest, EulerAnglesAreNormalisedToAFullTurn) {
  GameObject* a = Make("a");
  struct Case {
    glm::vec3 in, out;
  };
  // A negative angle comes back with a full turn added, -20 as 340 and -90 as 270, while one
  // already between 0 and 360 comes back as it was.
  for (const Case c : {Case{{-20, 0, 0}, {340, 0, 0}}, Case{{10, 0, 0}, {10, 0, 0}}, Case{{0, -90, 0}, {0, 270, 0}},
                       Case{{30, 45, 15}, {30, 45, 15}}}) {
    a->transform()->SetEulerAngles(c.in);
    const glm::vec3 e = a->transform()->eulerAngles();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(e[i], c.out[i], 1e-3) << i << " of " << c.in[i];
  }
}

TEST_F(CoreTest, FirstLiveManagerWinsAndAReloadedOneTakesOver) {
  auto* first = Make("m1")->AddComponent<Manager>();
  auto* second = Make("m2")->AddComponent<Manager>();
  // The second one registered while the first was alive and was turned away without a fault.
  EXPECT_EQ(Manager::Instance(), first);
  (void)second;
  engine().NewEmptyScene("Next");
  // The new scene took both managers with it, and the one turned away earlier does not step in.
  EXPECT_EQ(Manager::Instance(), nullptr) << "a destroyed instance counts as none";
  auto* third = Make("m3")->AddComponent<Manager>();
  EXPECT_EQ(Manager::Instance(), third);
}

TEST_F(CoreTest, AFaultInAHookIsCountedAndTheFrameGoesOn) {
  ExpectFaults();
  struct Thrower : Behaviour {
    const char* TypeName() const override { return "Thrower"; }
    void Update() override { throw std::runtime_error("boom"); }
  };
  Make("bad")->AddComponent<Thrower>();
  Make("good")->AddComponent<Recorder>()->label = "g";
  Take();
  Step(1, 0.01f);
  EXPECT_EQ(engine().faultCount(), 1);
  // The message names the hook, the component's TypeName, the object and the exception's text.
  EXPECT_TRUE(LogContains("Update of Thrower on \"bad\": boom"));
  const auto e = Take();
  // LateUpdate comes after the phase that threw, so finding it shows that the frame was carried
  // through to its later phases.
  EXPECT_NE(std::find(e.begin(), e.end(), "g.LateUpdate"), e.end());
}

TEST_F(CoreTest, RandomRangesStayInsideAndEmptyRangesReturnTheStart) {
  for (int i = 0; i < 2000; ++i) {
    // The whole-number range leaves out its upper end, while the fractional one below may return
    // it.
    const int n = Random::Range(0, 3);
    EXPECT_TRUE(n >= 0 && n < 3);
    const float f = Random::Range(0.0f, 0.75f);
    EXPECT_TRUE(f >= 0.0f && f <= 0.75f);
  }
  EXPECT_EQ(Random::Range(5, 5), 5);
  // A range whose end lies below its start counts as empty and gives the start, like one with
  // equal ends.
  EXPECT_EQ(Random::Range(7, 2), 7);
  EXPECT_EQ(Random::Range(1.5f, 1.5f), 1.5f);
}

TEST_F(CoreTest, InvokeByNameCallsLaterAndDiesWithItsBehaviour) {
  struct Caller : Behaviour {
    const char* TypeName() const override { return "Caller"; }
    int calls = 0;
    void Ping() { ++calls; }
  };
  // Invoke is given only a string, so the method has to be registered under its class and method
  // names before it can be called.
  MethodRegistry::Get().Register<Caller>("Caller", "Ping", &Caller::Ping);
  auto* c = Make("c")->AddComponent<Caller>();
  c->Invoke("Ping", 0.5f);
  c->Invoke("Ping", 1.0f);
  // Half a second is 30 frames of 1/60 s: nothing may happen through frame 29, and the call comes
  // in frame 30.
  Step(29);
  EXPECT_EQ(c->calls, 0);
  Step(1);
  EXPECT_EQ(c->calls, 1) << "called in the frame its time comes";
  Step(29);
  EXPECT_EQ(c->calls, 1);
  Step(1);
  EXPECT_EQ(c->calls, 2) << "a whole second falls in frame 60 too";
  GameObject* doomed = Make("d");
  auto* d = doomed->AddComponent<Caller>();
  d->Invoke("Ping", 0.1f);
  Destroy(doomed);
  RunUntil(1.0f);  // nothing left to call: no fault, no crash
}

}  // namespace

namespace {

// Modules reach the running engine's parts through core/Current.h: an engine started while another
// runs lends its own, and the outer engine's come back when it ends.
TEST_F(CoreTest, AnEngineStartedInsideAnotherLendsItsPartsAndGivesThemBack) {
  Scene& outer = scene();
  ASSERT_EQ(Current<Scene>::Get(), &outer);
  ASSERT_EQ(Current<FaultSink>::Get(), &engine());
  // Declared outside the block below so that the folder outlasts the inner engine using it.
  testing_support::TempDir innerData;
  {
    EngineConfig config;
    config.assetsDir = engine().config().assetsDir;
    config.dataDir = innerData.path();
    Engine inner(config);
    // The outer scene must be hidden as soon as the inner engine exists, or code running before
    // its first scene would act on the outer one.
    EXPECT_EQ(Current<Scene>::Get(), nullptr) << "no scene of the inner engine yet, none of the outer one";
    EXPECT_EQ(Current<Resources>::Get(), &inner.resources());
    Scene& innerScene = inner.NewEmptyScene("Inner");
    EXPECT_EQ(Current<Scene>::Get(), &innerScene);
    EXPECT_EQ(Current<FaultSink>::Get(), &inner);
    const GameObject* original = innerScene.CreateObject("Original");
    // Instantiate is not told which scene to use, so the scene of the copy shows where it was put.
    EXPECT_EQ(Instantiate(*original, glm::vec3(0.0f), glm::quat(1, 0, 0, 0))->scene(), &innerScene)
        << "the front doors act on the lent scene";
  }
  // The inner engine ended with the block above, and nothing else was called to bring the outer
  // parts back.
  EXPECT_EQ(Current<Scene>::Get(), &outer);
  EXPECT_EQ(Current<FaultSink>::Get(), &engine());
  EXPECT_EQ(Current<Resources>::Get(), &engine().resources());
  EXPECT_EQ(Current<Input>::Get(), &engine().input());
  EXPECT_EQ(&CurrentInput(), &engine().input());
}

}  // namespace
