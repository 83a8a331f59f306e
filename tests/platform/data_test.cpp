// Data files: field reflection, references, templates with overrides, strict refusal of bad
// files with the file and JSON pointer named, confinement to assets/, and scene reloads.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/core/DataError.h"
#include "platform/core/Instance.h"
#include "platform/io/Instantiate.h"
#include "platform/io/Reflect.h"
#include "platform/io/Registry.h"
#include "platform/io/Resources.h"
#include "platform/io/SceneLoader.h"
#include "platform/io/Template.h"
#include "platform/io/Validator.h"
#include "platform/sequence/Scheduler.h"
#include "platform/tween/Tween.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

// Reflect lists the keys a row may hold. Their spelling, odd or not, must match the "rows" entries
// in scenes/A.json. A key may be left out: the second row there has no About.
struct Row {
  std::string About;
  int afterPlayrcount = 0;
  int Speed = 0;
  void Reflect(Reflector& r) {
    r.Field("About", About).Field("afterPlayrcount", afterPlayrcount).Field("Speed", Speed);
  }
};

// Has a field of many kinds the reader must handle: numbers, a flag, text, a vector, a table of
// rows, references, a template and a layer mask. Tests load it from JSON by its type name and then
// inspect the members directly.
class Tuning : public Behaviour {
  ENGINE_COMPONENT(Tuning)
 public:
  // Several Tunings may register in one scene. Scene A has three, and the reload test expects the
  // one labelled "first", whose Awake runs before the others.
  static Tuning* Instance() { return Registered<Tuning>::Get(); }
  float speed = 7;
  int seats = 0;
  bool flag = false;
  std::string label;
  glm::vec3 offset{0.0f};
  std::vector<Row> rows;
  std::vector<Ref<Transform>> seatsList;
  Ref<GameObject> target;
  Ref<Tuning> peer;
  TemplateRef spawn;
  LayerMask mask;
  // Stays at -1 until Awake runs. It is not reflected, so a data file cannot set it.
  int awakeOrder = -1;
  // Shared by every Tuning in the process and not reset between tests, so tests may compare two
  // awakeOrder values but not expect a given number.
  static inline int awakeCounter = 0;
  // A member becomes loadable only by being named here. A key that is not named is refused, as the
  // "sped" case below shows.
  void Reflect(Reflector& r) override {
    r.Field("speed", speed).Field("seats", seats).Field("flag", flag).Field("label", label).Field("offset", offset);
    r.Field("rows", rows).Field("seatsList", seatsList).Field("target", target).Field("peer", peer);
    r.Field("spawn", spawn).Field("mask", mask);
  }
  void Validate(Validator& v) const override {
    // The required length comes from another field of the same component. Cart passes with seats 2
    // and two references, while seats 1 with no list is refused with "needs at least 1 entries
    // (one per seat), has 0". The default of 0 seats asks for no entries.
    v.RequireSize(seatsList, static_cast<size_t>(seats), "seatsList", "one per seat");
  }
  void Awake() override {
    Registered<Tuning>::Register(this);
    awakeOrder = awakeCounter++;
  }
};

// Keeps a sequence and a tween going, so the reload test has live work that must end together with
// the old scene.
class Spinner : public Behaviour {
  ENGINE_COMPONENT(Spinner)
 public:
  int ticks = 0;
  float value = 0;
  // A member coroutine, not a capturing lambda: a lambda's captures die with the lambda object.
  Sequence Loop() {
    // The loop has no exit. It gives way once per pass at NextFrame, so the sequence stops only
    // when something outside ends it, here the unloading of its scene.
    for (;;) {
      ++ticks;
      co_await NextFrame();
    }
  }
  void Start() override {
    StartSequence(*this, Loop());
    // Both lambdas hold this, so the tween must not run on after the Spinner is gone. The reload
    // test checks that by expecting no active tweens.
    tween::To(
        gameObject(), [this] { return value; }, [this](float v) { value = v; }, 100.0f, 10.0f);
  }
};

class DataTest : public testing_support::EngineFixture {
 protected:
  // MakeAssets runs before the base class is constructed, which is why it is static and touches no
  // member of the fixture.
  DataTest() : EngineFixture(MakeAssets()) {}
  static std::filesystem::path MakeAssets() {
    // The folder is made once, but the writes below run again for each test, since each test
    // constructs its own fixture. Files that a test adds, such as Broken.json or Edited.json, stay
    // there for the tests after it.
    static testing_support::TempDir dir;  // shared by the tests of this file
    // Layer keys are bit numbers: "Floor" is layer 8 and "Zone" is layer 9. The place in "scenes"
    // is the index given to RequestSceneLoad, so 0 is A and 1 is B.
    dir.Write("project.json", R"({"layers": {"0": "Default", "2": "Ignore Raycast", "8": "Floor", "9": "Zone"},
                                  "scenes": ["scenes/A", "scenes/B"]})");
    dir.Write("templates/Seat.json", R"({"name": "Seat", "children": [{"name": "Cushion"}]})");
    // References are paths from the object that holds the component: "Seats/S0" goes down to a
    // child's child and "." is the cart itself. The two seats come from another template and get
    // their own names, so the paths can tell them apart.
    dir.Write("templates/Cart.json", R"({"name": "Cart", "components": [{"type": "Tuning", "seats": 2, "speed": 3,
        "seatsList": [{"ref": "Seats/S0"}, {"ref": "Seats/S1"}], "target": {"ref": "."}}],
        "children": [{"name": "Seats", "children": [{"template": "templates/Seat", "name": "S0"},
                                                    {"template": "templates/Seat", "name": "S1"}]}]})");
    // Manager refers to Other, which comes later in the list, so references can be resolved only
    // once all the objects exist. PlayerCart overrides just the speed, 3 in the template and 9
    // here, and takes its seats from the template.
    dir.Write("scenes/A.json", R"({"objects": [
        {"name": "Manager", "components": [{"type": "Tuning", "label": "first", "peer": {"ref": "Other", "component": "Tuning"}}]},
        {"name": "Other", "layer": "Floor", "components": [{"type": "Tuning", "label": "second", "mask": ["Floor", "Zone"],
          "rows": [{"About": "slow", "afterPlayrcount": 0, "Speed": 5}, {"afterPlayrcount": 3, "Speed": 6}]},
          {"type": "Spinner"}]},
        {"template": "templates/Cart", "name": "PlayerCart", "transform": {"position": [0, 1, 2]},
         "overrides": [{"type": "Tuning", "speed": 9}]}]})");
    dir.Write("scenes/B.json",
              R"({"objects": [{"name": "Fresh", "components": [{"type": "Tuning", "label": "fresh"}]}]})");
    return dir.path();
  }
  void SetUp() override {
    // Scene files name components by text, so both types must be in the registry before a test
    // loads anything.
    ComponentRegistry::Get().Add<Tuning>();
    ComponentRegistry::Get().Add<Spinner>();
    EngineFixture::SetUp();
  }
  // Returns the refusal message, or "loaded" if the text was accepted, so one table can hold good
  // and bad cases. Only DataError is caught: another kind of exception escapes and fails the test.
  std::string LoadError(const std::string& sceneJson) {
    testing_support::TempDir tmp;
    const auto file = assetsDir_ / "scenes" / "Broken.json";
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before ReadJson opens the file.
    std::ofstream(file) << sceneJson;
    try {
      // Reading is inside the try as well, because text that is not JSON must be reported in the
      // same way as bad content.
      const json data = engine().resources().ReadJson("scenes/Broken");
      // A scene of its own keeps a half-built result away from the engine's current scene.
      Scene scratch("Broken", -1);
      PopulateScene(scratch, data, "assets/scenes/Broken.json");
    } catch (const DataError& e) {
      return e.what();
    }
    return "loaded";
  }
};

TEST_F(DataTest, LoadsFieldsReferencesTablesAndTemplatesWithOverrides) {
  engine().LoadScene("A");
  GameObject* manager = scene().Find("Manager");
  GameObject* other = scene().Find("Other");
  // Both pointers are used below, so the test must stop here if either object is missing.
  ASSERT_TRUE(manager && other);
  auto* m = manager->GetComponent<Tuning>();
  auto* o = other->GetComponent<Tuning>();
  EXPECT_EQ(m->peer.get(), o);
  EXPECT_EQ(o->rows.size(), 2u);
  EXPECT_EQ(o->rows[1].Speed, 6);
  // Layer names become bits: Floor gives 1 << 8 = 256 and Zone gives 1 << 9 = 512, so the mask is
  // 768.
  EXPECT_EQ(o->mask.value, (1u << 8) | (1u << 9));
  EXPECT_EQ(other->layer(), 8);
  auto* cart = scene().Find("PlayerCart")->GetComponent<Tuning>();
  EXPECT_FLOAT_EQ(cart->speed, 9) << "override applied";
  ASSERT_EQ(cart->seatsList.size(), 2u);
  // The path "Seats/S1" was written inside the template, yet it must lead to the seat built for
  // this cart.
  EXPECT_EQ(cart->seatsList[1]->gameObject()->name(), "S1");
  EXPECT_EQ(cart->target.get(), cart->gameObject());
  EXPECT_NE(scene().Find("PlayerCart/Seats/S0/Cushion"), nullptr) << "nested template expanded";
  EXPECT_FLOAT_EQ(scene().Find("PlayerCart")->transform()->position().z, 2);
  // Awake in file order, after every reference was resolved.
  EXPECT_LT(m->awakeOrder, o->awakeOrder);
  EXPECT_LT(o->awakeOrder, cart->awakeOrder);
}

TEST_F(DataTest, BadFilesAreRefusedNamingFileAndPointer) {
  struct Case {
    const char* json;
    const char* expected;
  };
  // Each expected text is a part of the message, and only the first also spells out the file. Some
  // numbers sit just past a limit: 2147483648 is one more than a 32-bit int holds, and 1e39 is
  // above the largest float, about 3.4e38. Given to the int field Speed, 1e40 is refused as not
  // whole.
  const Case cases[] = {
      {R"({"objects": [{"name": "X", "components": [{"type": "Nope"}]}]})",
       "assets/scenes/Broken.json at /objects/0/components/0/type: unknown component type \"Nope\""},
      {R"({"objects": [{"name": "X", "components": [{"type": "Tuning", "sped": 1}]}]})",
       "at /objects/0/components/0/sped: unknown field \"sped\""},
      {R"({"objects": [{"name": "X", "components": [{"type": "Tuning", "speed": "fast"}]}]})",
       "at /objects/0/components/0/speed: expected a number, found string"},
      {R"({"objects": [{"name": "X", "components": [{"type": "Tuning", "seats": 2.5}]}]})",
       "at /objects/0/components/0/seats: expected a whole number"},
      {R"({"objects": [{"name": "X", "components": [{"type": "Tuning", "seats": 2147483648}]}]})",
       "at /objects/0/components/0/seats: number out of range"},
      {R"({"objects": [{"name": "X", "components": [{"type": "Tuning", "offset": [1, "up", 3]}]}]})",
       "at /objects/0/components/0/offset/1: expected a number, found string"},
      {R"({"objects": [{"name": "X", "components": [{"type": "Tuning", "rows": [{"Speed": 1}, {"Speed": 1e40}]}]}]})",
       "at /objects/0/components/0/rows/1/Speed: expected a whole number"},
      {R"({"objects": [{"name": "X", "transform": {"scale": [1, 1e39, 1]}}]})",
       "at /objects/0/transform/scale/1: number out of range"},
      {R"({"objects": [{"name": "X", "transform": {"scale": [1, 0, 1]}}]})",
       "at /objects/0/transform/scale/1: \"scale\" must be from 0.001 to 100000, found 0"},
      {R"({"objects": [{"name": "X", "transform": {"scale": [-1, 1, 1]}}]})",
       "at /objects/0/transform/scale/0: \"scale\" must be from 0.001 to 100000, found -1"},
      {R"({"objects": [{"name": "X", "components": [{"type": "SphereCollider", "radius": 0}]}]})",
       "at /objects/0/components/0/radius: \"radius\" must be from 0.001 to 100000, found 0"},
      {R"({"objects": [{"name": "X", "components": [{"type": "CapsuleCollider", "direction": 1000000}]}]})",
       "at /objects/0/components/0/direction: \"direction\" must be from 0 to 2, found 1e+06"},
      {R"({"objects": [{"name": "X", "components": [{"type": "Tuning", "target": {"ref": "Missing"}}]}]})",
       "at /objects/0/components/0/target: reference \"Missing\" names no object"},
      {R"({"objects": [{"name": "X", "components": [{"type": "Tuning", "seats": 1}]}]})",
       "at /objects/0/components/0/seatsList: \"seatsList\" needs at least 1 entries (one per seat), has 0"},
      {R"({"objects": [{"name": "X", "components": [{"type": "Tuning", "mask": ["Lava"]}]}]})",
       "at /objects/0/components/0/mask/0: unknown layer \"Lava\""},
      {R"({"objects": [{"name": "X", "components": [{"type": "Tuning", "spawn": {"template": "templates/None"}}]}]})",
       "no template at \"templates/None\""},
      {R"({"objects": [{"template": "../outside"}]})", "path is outside the assets folder"},
      {R"({"objects": [{"name": "X", "colour": 1}]})", "at /objects/0/colour: unknown field \"colour\""},
      {R"({"objects": [{"name": "X", "transform": {"position": [1, 2]}}]})",
       "at /objects/0/transform/position: expected a list of 3 numbers"},
      {R"({"objects": [ {"name": )", "is not valid JSON"},
      {R"([])", "a scene file holds an object"},
  };
  for (const Case& c : cases) {
    const std::string message = LoadError(c.json);
    // EXPECT rather than ASSERT, so one wrong message does not hide the cases after it.
    EXPECT_NE(message.find(c.expected), std::string::npos) << "got: " << message << "\nfor: " << c.json;
  }
}

// Nesting and size are refused before the data is copied or expanded: neither a deep chain of
// children nor one made deep by a template can exhaust the stack, and the walk that checks them
// holds one entry per object.
TEST_F(DataTest, DeepOrHugeObjectTreesAreRefusedNamingTheLimit) {
  // Wraps leaf in depth objects, which puts leaf at level depth + 1. With depth 63 the leaf is at
  // level 64 and loads; with depth 64 it is at level 65 and is refused. The text is built by
  // loops, so a depth of 20000 costs the test itself no stack.
  auto chain = [](size_t depth, const std::string& leaf) {
    std::string s;
    for (size_t i = 0; i < depth; ++i) s += R"({"name": "n", "children": [)";
    s += leaf;
    for (size_t i = 0; i < depth; ++i) s += "]}";
    return R"({"objects": [)" + s + "]}";
  };
  std::string many;
  // The comma goes before each entry but the first. These 20000 children and their parent "top"
  // make 20001 objects, so the last child, index 19999, is the one over the limit.
  for (size_t i = 0; i < kMaxObjects; ++i) many += std::string(i ? "," : "") + R"({"name": "r"})";
  // The seat cases count the template's own child. In chain(62) the seat is at level 63 and its
  // cushion at 64, which loads. In chain(63) the cushion falls on level 65 and the file is
  // refused.
  struct Case {
    std::string json, expected;
  } cases[] = {
      {chain(kMaxObjectDepth - 1, R"({"name": "last"})"), "loaded"},
      {chain(kMaxObjectDepth, R"({"name": "deep"})"),
       "/children/0: objects nest deeper than 64 levels (children and templates)"},
      {chain(20000, R"({"name": "deep"})"), "objects nest deeper than 64 levels"},
      // The seat template brings a child of its own: at depth 64 the seat is allowed, its cushion not.
      {chain(kMaxObjectDepth - 2, R"({"template": "templates/Seat"})"), "loaded"},
      {chain(kMaxObjectDepth - 1, R"({"template": "templates/Seat"})"), "objects nest deeper than 64 levels"},
      {R"({"objects": [{"name": "top", "children": [)" + many + "]}]}",
       "at /objects/0/children/19999: more than 20000 objects (the most one scene or object file may hold)"},
  };
  for (const Case& c : cases) {
    const std::string message = LoadError(c.json);
    // The message is cut because a pointer into a deep chain repeats "/children/0" for each level,
    // over 700 characters at the limit.
    EXPECT_NE(message.find(c.expected), std::string::npos) << "got: " << message.substr(0, 300);
  }
}

// Scene B holds the single root "Fresh". The bad tree has a good child before the faulty one, so a
// builder that adds objects as it goes would have something to leave behind.
TEST_F(DataTest, ARefusedFileLeavesNothingBehind) {
  engine().LoadScene("B");
  EXPECT_THROW(
      {
        json bad = json::parse(
            R"({"name": "Half", "children": [{"name": "ok"}, {"name": "bad", "components": [{"type": "Nope"}]}]})");
        BuildObjects(scene(), bad, "inline", nullptr);
      },
      DataError);
  EXPECT_EQ(scene().Find("Half"), nullptr);
  // Counting the roots also catches a leftover that is no longer named "Half".
  EXPECT_EQ(scene().RootObjects().size(), 1u);
}

// A scene is read and expanded once and then built from memory; an edit to its file (a fixed
// typo, a new object) must be seen by the next load, and a broken edit refused.
TEST_F(DataTest, ASceneFileIsReadAgainOnceEdited) {
  auto& res = engine().resources();
  const auto file = assetsDir_ / "scenes" / "Edited.json";
  // Truncates the old text, and closes the file before the next load because the stream is a
  // temporary.
  auto write = [&](const char* text) { std::ofstream(file, std::ios::trunc) << text; };
  auto firstName = [&] { return res.LoadScene("scenes/Edited")->roots.at(0).value("name", std::string()); };

  write(R"({"objects": [{"name": "First"}]})");
  EXPECT_EQ(firstName(), "First");
  // Loading again with no edit between must give the same result.
  EXPECT_EQ(firstName(), "First");
  write(R"({"objects": [{"name": "Second", "children": [{"template": "templates/Seat"}]}]})");
  EXPECT_EQ(firstName(), "Second");
  // Templates are already expanded in the loaded scene data: the first child is the seat and its
  // own first child is the cushion from the template file.
  EXPECT_EQ(res.LoadScene("scenes/Edited")->roots.at(0)["children"][0]["children"][0]["name"], "Cushion");
  write(R"({"objects": [{"name": "Third", "children": [{"template": "templates/Gone"}]}]})");
  try {
    // Called only for its exception. The failure on the next line is reached if nothing is thrown.
    firstName();
    ADD_FAILURE() << "a scene naming a missing template was loaded";
  } catch (const DataError& e) {
    // The message must point at the line in the scene that names the template, since that is where
    // the mistake can be mended.
    EXPECT_NE(std::string(e.what()).find("assets/scenes/Edited.json at /objects/0/children/0/template"),
              std::string::npos)
        << e.what();
  }
  // A refused edit must not stick: the next good one loads as usual.
  write(R"({"objects": [{"name": "Fourth"}]})");
  EXPECT_EQ(firstName(), "Fourth");
}

TEST_F(DataTest, ResourcePathsStayInsideAssets) {
  auto& res = engine().resources();
  // Paths are given from the assets folder and without the .json ending.
  EXPECT_TRUE(res.Locate("templates/Cart").has_value());
  for (const char* bad : {"../project", "/etc/passwd", "templates/../../x", ""}) EXPECT_FALSE(res.Locate(bad)) << bad;
  // A missing template inside assets/ is an ordinary answer, a null pointer. A path that leads
  // outside is an error and throws, as the next line checks.
  EXPECT_EQ(res.LoadTemplate("templates/NotThere"), nullptr);
  EXPECT_THROW(res.LoadTemplate("../../etc/passwd"), DataError);
}

// A link may point within assets/, never out of it, however it gets there.
TEST_F(DataTest, LinksLeadingOutOfAssetsAreRefused) {
  namespace fs = std::filesystem;
  // Declared before cleanup, so it is destroyed after it: the links go first, then the folder they
  // lead to.
  const testing_support::TempDir outside;
  const fs::path evil = outside.Write("Evil.json", R"({"name": "Evil"})");
  // A destructor does the removal so that it also happens when an ASSERT leaves the test early.
  // The error_code form of remove does not throw for filesystem errors, which matters in a
  // destructor, and it deletes the link, not its target.
  struct Unlink {
    std::vector<fs::path> links;
    ~Unlink() {
      std::error_code ec;
      for (const auto& l : links) fs::remove(l, ec);
    }
  } cleanup;  // the assets folder is shared by this file's tests
  auto link = [&](const fs::path& target, const std::string& at) {
    const fs::path where = assetsDir_ / at;
    // Creating a link fails if the name is taken, so one left by an earlier run of this test is
    // removed first.
    fs::remove(where);
    fs::create_symlink(target, where);
    cleanup.links.push_back(where);
  };
  link(evil, "templates/LinkOut.json");           // a file link out
  link(outside.path(), "linkedOut");              // a folder link out
  // A relative target is read from the link's own folder, so from templates/ this leads to
  // LinkHop.json directly under assets/. That link does not exist until the next line, which is
  // allowed.
  link("../LinkHop.json", "templates/Hop.json");  // a link to a link that leads out
  link(evil, "LinkHop.json");
  link("Seat.json", "templates/LinkIn.json");  // a link within assets/
  link(assetsDir_ / "templates", "linkedIn");  // a folder link within, by its full path
  auto& res = engine().resources();
  for (const char* out : {"templates/LinkOut", "linkedOut/Evil", "templates/Hop"}) {
    SCOPED_TRACE(out);
    // Locate reports a refusal by an empty result, LoadTemplate by throwing, so both ways in are
    // checked.
    EXPECT_FALSE(res.Locate(out));
    EXPECT_THROW(res.LoadTemplate(out), DataError);
  }
  for (const char* in : {"templates/LinkIn", "linkedIn/Seat"}) {
    SCOPED_TRACE(in);
    const auto tmpl = res.LoadTemplate(in);
    ASSERT_NE(tmpl, nullptr);
    EXPECT_EQ(Instantiate(*tmpl)->name(), "Seat");
  }
}

TEST_F(DataTest, InstantiatingACopyRemapsInnerReferences) {
  engine().LoadScene("A");
  GameObject* original = scene().Find("PlayerCart");
  // Placed at x = 5 with no rotation, as glm takes w first, and with no parent.
  GameObject* copy = Instantiate(*original, {5, 0, 0}, glm::quat(1, 0, 0, 0), nullptr);
  auto* t = copy->GetComponent<Tuning>();
  // The original's target was itself. In the copy it must be the copy, or changing one cart would
  // reach into the other.
  EXPECT_EQ(t->target.get(), copy);
  EXPECT_TRUE(t->seatsList[0]->IsChildOf(copy->transform()));
  // The copy is made from the live object, so it has the overridden 9 and not the template's 3.
  EXPECT_FLOAT_EQ(t->speed, 9);
}

TEST_F(DataTest, AReloadEndsTheOldSceneAndItsManagersGiveWay) {
  engine().LoadScene("A");
  // Steps far enough for Start to run, so the Spinner's sequence is live before the reload.
  Step(2);
  auto* spinner = scene().Find("Other")->GetComponent<Spinner>();
  // A Ref turns false when its object is destroyed. The raw spinner pointer must not be used after
  // the reload.
  Ref<Spinner> old(spinner);
  EXPECT_EQ(Tuning::Instance()->label, "first");
  EXPECT_EQ(scene().Module<SequenceScheduler>().running(), 1u);
  // The load is only requested here and happens during the next step. Index 1 is scenes/B in
  // project.json.
  engine().RequestSceneLoad(1);
  engine().RequestSceneLoad(1);  // a second request in the same frame changes nothing
  Step(1);
  EXPECT_FALSE(old);
  EXPECT_EQ(scene().name(), "B");
  EXPECT_EQ(scene().Module<SequenceScheduler>().running(), 0u);
  EXPECT_EQ(scene().Module<TweenManager>().active(), 0u);
  ASSERT_NE(Tuning::Instance(), nullptr);
  // The new scene's Tuning must take over as the instance, although the old "first" was registered
  // before it.
  EXPECT_EQ(Tuning::Instance()->label, "fresh");
  Step(3);
  EXPECT_EQ(scene().name(), "B");
}

}  // namespace
