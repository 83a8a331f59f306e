// The drawing side's data: procedural meshes, assets from data, text layout and particles. All
// of it must hold without a window, since headless runs and mesh colliders depend on it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/io/DataError.h"
#include "platform/io/Reflect.h"
#include "platform/render/AssetFiles.h"
#include "platform/render/Font.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Meshes.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/Sprite.h"
#include "platform/render/TextMesh.h"
#include "support/EngineFixture.h"
#include "support/MeshChecks.h"

namespace {

using namespace engine;
using testing_support::EngineFixture;
using testing_support::ExpectConsistent;
using testing_support::TempDir;

// The outward check works because each solid is taken as centred on the origin, so a vertex's
// position is also its direction from the centre. On a unit box the corner (0.5, 0.5, 0.5) with
// normal (1, 0, 0) gives 0.5; a flipped normal would give -0.5. The plane is no solid, so it only
// goes through the consistency check.
TEST(MeshesTest, EveryShapeIsWellFormedAndWoundOutward) {
  const std::vector<std::pair<std::string, MeshData>> shapes = {
      {"box", meshes::Box({1, 2, 3})},          {"sphere", meshes::Sphere(0.5f)},
      {"capsule", meshes::Capsule(0.5f, 2.0f)}, {"cylinder", meshes::Cylinder(0.5f, 2.0f)},
      {"plane", meshes::Plane({4, 4}, 3)},
  };
  for (const auto& [name, m] : shapes) ExpectConsistent(m, name);
  // Convex solids: every normal points away from the centre.
  for (const auto& m : {meshes::Box(), meshes::Sphere(), meshes::Capsule(), meshes::Cylinder()})
    for (size_t i = 0; i < m.positions.size(); ++i) EXPECT_GT(glm::dot(m.normals[i], m.positions[i]), 0.0f);
}

// Reads assets through a reflector as a component field would.
class RenderAssetsTest : public EngineFixture {
 protected:
  // The folder is handed to the base before this class's own members exist. That works only
  // because assets_ is static and so already constructed; as an ordinary member it would be used
  // too early.
  RenderAssetsTest() : EngineFixture(assets_.path()) {}
  template <class T>
  std::shared_ptr<const T> Load(const json& desc) {
    // The scene name is only a label for error messages: no such file is written, yet the mesh
    // test expects to find it in each message.
    AssetLoadContext ctx("scenes/Test.json");
    // Wrapping the description under "value" makes it a field of a component, so a fault inside it
    // is located as "/components/0/value/...", the prefix the tests look for.
    const json holder = {{"value", desc}};
    Reflector r(holder, "/components/0", ctx);
    std::shared_ptr<const T> out;
    r.Field("value", out);
    return out;
  }
  // The DataError message of loading `desc`, or "" when it loads.
  template <class T>
  std::string Error(const json& desc) {
    // Only DataError is turned into text; another exception type escapes and fails the test. A
    // description that loads by mistake gives "", in which a search for the expected text finds
    // nothing, so the caller's check fails too.
    try {
      Load<T>(desc);
    } catch (const DataError& e) {
      return e.what();
    }
    return "";
  }
  // One folder serves every test of the fixture, so a file written by one test is still there for
  // the next. Tests need distinct file names, or contents they agree on.
  inline static TempDir assets_;
};

TEST_F(RenderAssetsTest, MeshDescriptionsAreSharedAndBadOnesNamed) {
  auto a = Load<Mesh>({{"shape", "box"}, {"size", {1, 2, 1}}});
  auto b = Load<Mesh>({{"shape", "box"}, {"size", {1, 2, 1}}});
  EXPECT_EQ(a, b);  // one mesh, so the renderer can instance it
  // The size is the full extent around the centre: a height of 2 puts the top at y = 1.
  EXPECT_NEAR(a->boundsMax().y, 1.0f, 1e-5f);
  // The description comes back as it was given, with no defaults filled in.
  EXPECT_EQ(a->ToJson(), json({{"shape", "box"}, {"size", {1, 2, 1}}}));
  // Each entry pairs a description with a text its message must hold. The last one is a plain
  // string, which is read as an asset path instead of a shape.
  const std::vector<std::pair<json, std::string>> bad = {
      {{{"shape", "teapot"}}, "/components/0/value/shape: unknown mesh shape \"teapot\""},
      {{{"size", {1, 1, 1}}}, "required field \"shape\" is missing"},
      {{{"shape", "box"}, {"colour", 1}}, "colour"},
      {{{"shape", "sphere"}, {"radius", -1}}, "/components/0/value/radius"},
      {{{"shape", "slide"}, {"turn", 270}}, "/components/0/value/turn"},
      {"meshes/Missing", "meshes/Missing"},
  };
  for (const auto& [desc, expected] : bad) {
    const std::string message = Error<Mesh>(desc);
    EXPECT_NE(message.find("scenes/Test.json"), std::string::npos) << message;
    EXPECT_NE(message.find(expected), std::string::npos) << desc.dump() << " gave: " << message;
  }
}

// A water grid subdivided for its drawn waves collides as the same flat outline in coarse cells;
// a grid already coarse, and any other shape, collides as drawn.
TEST_F(RenderAssetsTest, FlatGridsCollideInCoarseCells) {
  struct Case {
    json desc;
    size_t triangles;  // of the collision data
  };
  // Each grid cell makes two triangles. The 400 by 400 water is drawn in 64 cells a side but
  // collides in 32, each 12.5 wide: 2048 triangles. The 12 by 40 one goes from 24 cells a side to
  // 4, each 3 by 10: 32 triangles.
  const Case cases[] = {
      {{{"shape", "water"}, {"size", {400, 400}}, {"subdivisions", 64}}, 32 * 32 * 2},
      {{{"shape", "water"}, {"size", {12, 40}}, {"subdivisions", 24}}, 4 * 4 * 2},
      {{{"shape", "plane"}, {"size", {10, 10}}, {"subdivisions", 1}}, 2},
      {{{"shape", "slide"}, {"length", 40}}, 0},  // 0: the drawn triangles
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.desc.dump());
    auto mesh = Load<Mesh>(c.desc);
    const MeshData& drawn = mesh->data();
    const MeshData& hit = mesh->collisionData();
    EXPECT_EQ(hit.indices.size() / 3, c.triangles ? c.triangles : drawn.indices.size() / 3);
    // The bounds start inside out, so the first point sets both. Collision data without points
    // would leave them at 1e9 and fail the comparisons below.
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (const glm::vec3& p : hit.positions) {
      lo = glm::min(lo, p);
      hi = glm::max(hi, p);
    }
    // Fewer cells must not shrink or shift the grid: its corners have to match the drawn mesh on
    // all three axes.
    EXPECT_NEAR(glm::distance(lo, mesh->boundsMin()), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::distance(hi, mesh->boundsMax()), 0.0f, 1e-4f);
  }
}

TEST_F(RenderAssetsTest, MaterialsInlineOrByPath) {
  assets_.Write("materials/Red.json", R"({"color": [1, 0, 0], "shading": "unlit"})");
  assets_.Write("materials/Broken.json", R"({"color": "red"})");
  // An asset path leaves out the .json ending that the file on disk has.
  auto red = Load<Material>("materials/Red");
  ASSERT_TRUE(red);
  // Three colour components are enough; alpha is then 1. The inline blue below gives a fourth and
  // keeps its 0.5.
  EXPECT_EQ(red->color, glm::vec4(1, 0, 0, 1));
  EXPECT_EQ(red->shading, Material::Shading::Unlit);
  // This compares pointers: loading a path twice must give the same object, not an equal copy.
  EXPECT_EQ(red, Load<Material>("materials/Red"));
  EXPECT_EQ(red->ToJson(), json("materials/Red"));  // saved (and cloned) as its path
  auto inlineBlue = Load<Material>({{"color", {0, 0, 1, 0.5}}});
  EXPECT_EQ(inlineBlue->color, glm::vec4(0, 0, 1, 0.5f));
  EXPECT_EQ(inlineBlue->shading, Material::Shading::Lit);

  EXPECT_NE(Error<Material>("materials/Nope").find("materials/Nope"), std::string::npos);
  EXPECT_NE(Error<Material>("../outside").find("not a valid path"), std::string::npos);
  // A fault inside a material file is located by that file and the place within it, since the
  // scene that refers to it is not where the mistake is.
  const std::string broken = Error<Material>("materials/Broken");
  EXPECT_NE(broken.find("assets/materials/Broken.json at /color"), std::string::npos) << broken;
  EXPECT_NE(Error<Material>({{"shading", "shiny"}}).find("/components/0/value/shading"), std::string::npos);
  EXPECT_NE(Error<Material>({{"texture", "sprites/none.png"}}).find("/components/0/value/texture"), std::string::npos);
}

TEST_F(RenderAssetsTest, SpritesAreBadgesOrPngFiles) {
  auto badge = Load<Sprite>({{"color", {0, 0.5, 1}}, {"shape", "circle"}, {"letter", "A"}});
  const Image& img = badge->image();
  // An assertion, because the pixel coordinates below are fixed and presume this size.
  ASSERT_EQ(img.width, Sprite::kBadgePixels);
  EXPECT_EQ(img.Pixel(0, 0).w, 0.0f);             // outside the circle
  EXPECT_NEAR(img.Pixel(20, 64).z, 1.0f, 0.02f);  // the fill, left of the letter
  // The white letter covers part of the centre area.
  int white = 0;
  // The fill has no red and the white letter has full red, so red above 0.9 picks out the letter.
  // The window holds 48 × 48 = 2304 pixels: the letter must cover more than 100 of them, but not
  // all.
  for (int y = 40; y < 88; ++y)
    for (int x = 40; x < 88; ++x) white += img.Pixel(x, y).x > 0.9f;
  EXPECT_GT(white, 100);
  EXPECT_LT(white, 48 * 48);
  EXPECT_NEAR(badge->worldSize().x, 1.0f, 1e-6f);

  Image png;
  png.width = 4, png.height = 2;
  // Four bytes a pixel, all 255, make the image opaque white. The one red pixel set next would
  // land elsewhere if rows or columns were flipped: at (1, 0) or (2, 1).
  png.rgba.assign(4 * 2 * 4, 255);
  png.SetPixel(1, 1, {1, 0, 0, 1});
  std::filesystem::create_directories(assets_.path() / "sprites");
  ASSERT_TRUE(WritePng(assets_.path() / "sprites/Tiny.png", png));
  auto file = Load<Sprite>("sprites/Tiny");
  ASSERT_EQ(file->image().width, 4);
  EXPECT_EQ(file->image().Pixel(1, 1), glm::vec4(1, 0, 0, 1));
  EXPECT_EQ(file->ToJson(), json("sprites/Tiny"));
  assets_.Write("sprites/Bad.png", "not a png");
  EXPECT_NE(Error<Sprite>("sprites/Bad").find("sprites/Bad.png"), std::string::npos);
  EXPECT_NE(Error<Sprite>({{"shape", "blob"}}).find("/components/0/value/shape"), std::string::npos);
}

TEST(RichTextTest, SuperscriptRunsAreSmallerAndRaised) {
  // The trailing space must survive as a run of its own.
  const auto runs = ParseRichText("12<sup>th</sup> ");
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].text, "12");
  EXPECT_TRUE(runs[1].superscript);
  EXPECT_EQ(runs[1].text, "th");
  EXPECT_EQ(runs[2].text, " ");
  EXPECT_EQ(StripRichText("a <b>c</b> <sup>d"), "a <b>c</b> d");  // other tags stay visible

  Font& font = Font::Default();
  const TextLayout plain = LayoutText(font, "1th", 1.0f);
  const TextLayout sup = LayoutText(font, "1<sup>th</sup>", 1.0f);
  // The tags add no quads, so index 1 is the "t" in both layouts and the two can be compared
  // directly.
  ASSERT_EQ(plain.quads.size(), 3u);
  ASSERT_EQ(sup.quads.size(), 3u);
  const auto height = [](const GlyphQuad& q) { return q.max.y - q.min.y; };
  EXPECT_NEAR(height(sup.quads[1]) / height(plain.quads[1]), 0.6f, 0.01f);
  EXPECT_LT(sup.quads[1].max.y, plain.quads[1].max.y - 0.1f);  // its bottom sits higher (y down)
  EXPECT_LT(sup.size.x, plain.size.x);
}

TEST(RichTextTest, LinesBreakAtNewlinesAndToFitAWidth) {
  Font& font = Font::Default();
  // The line height equals the text size, so two lines at size 10 are 20 high.
  EXPECT_FLOAT_EQ(LayoutText(font, "a\nb", 10.0f).size.y, 20.0f);
  const TextLayout one = LayoutText(font, "hello world", 10.0f);
  // With 70% of the one-line width allowed, the text no longer fits on one line and must break
  // into two.
  const TextLayout wrapped = LayoutText(font, "hello world", 10.0f, TextAlign::Center, one.size.x * 0.7f);
  EXPECT_FLOAT_EQ(wrapped.size.y, 20.0f);
  EXPECT_LT(wrapped.size.x, one.size.x);
}

// In a process of its own, where nothing has asked for the font yet: left out where the test
// framework cannot start one (the browser build's).
#if GTEST_HAS_DEATH_TEST
TEST(FontTest, PreloadedDefaultFontHasPrintableAsciiBaked) {
  // In this style the child runs the test program afresh instead of continuing from a fork, so no
  // font state made by earlier tests carries over.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child answers through its exit code. The text has 20 characters besides its spaces, which
  // get no quads, and an unchanged generation shows that laying it out added nothing to the font.
  EXPECT_EXIT(
      {
        Font::PreloadDefault();
        Font& font = Font::Default();
        const uint64_t generation = font.generation();
        const TextLayout layout = LayoutText(font, "Tap to play! Level 10 {~}", 1.0f);
        std::exit(layout.quads.size() == 20 && font.generation() == generation ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}
#endif

class ParticleTest : public EngineFixture {
 protected:
  // The object is inactive while the component is added and set up, so activation finds the test's
  // values and not the defaults. The burst test relies on this: its five particles are there as
  // soon as this returns.
  ParticleSystem* Make(std::function<void(ParticleSystem&)> setup) {
    GameObject* o = scene().CreateObject("fx");
    o->SetActive(false);
    auto* p = o->AddComponent<ParticleSystem>();
    setup(*p);
    o->SetActive(true);
    return p;
  }
};

TEST_F(ParticleTest, EmitsAtItsRateAndStopsWhenEmissionIsOff) {
  ParticleSystem* p = Make([](ParticleSystem& s) { s.rate = 20, s.lifetime = 0.5f, s.startColor = {1, 0, 0, 1}; });
  // 60 frames are one second, twice the lifetime, so births and deaths have evened out at 20 × 0.5
  // = 10.
  Step(60);
  // Steady state: rate × lifetime alive.
  EXPECT_NEAR(p->particleCount(), 10, 1);
  for (const auto& particle : p->particles()) EXPECT_EQ(particle.color, glm::vec4(1, 0, 0, 1));
  p->SetEmission(false);
  EXPECT_FALSE(p->isEmitting());
  // The lifetime of 0.5 s is 30 frames; one more lets the youngest particle expire.
  Step(31);
  EXPECT_EQ(p->particleCount(), 0);  // the last ones lived out their lifetime, none came after
  p->SetStartColor({1, 1, 1, 1});
  p->SetEmission(true);
  // Six frames are 0.1 s, enough for about two particles at 20 a second. The red ones are gone by
  // now, so what is alive was born with the new colour.
  Step(6);
  ASSERT_GT(p->particleCount(), 0);
  EXPECT_EQ(p->particles().back().color, glm::vec4(1));
}

TEST_F(ParticleTest, BurstsRespectTheCapAndGravityPullsDown) {
  ParticleSystem* p = Make([](ParticleSystem& s) {
    s.rate = 0, s.burst = 5, s.maxParticles = 8, s.gravity = 1, s.startSpeed = 0, s.lifetime = 10;
  });
  EXPECT_EQ(p->particleCount(), 5);
  // 5 + 10 would be 15; the cap of 8 cuts the request short.
  p->Emit(10);
  EXPECT_EQ(p->particleCount(), 8);
  // With no start speed, one second of gravity at scale 1 gives about -9.81. The lifetime of 10 s
  // keeps the particles alive to be measured.
  Step(60);
  for (const auto& particle : p->particles()) EXPECT_NEAR(particle.velocity.y, -9.81f, 0.2f);
  // Passing true removes the living particles as well as ending emission.
  p->Stop(true);
  EXPECT_EQ(p->particleCount(), 0);
  EXPECT_FALSE(p->isPlaying());
}

TEST_F(ParticleTest, OneShotSystemsEndAfterTheirDuration) {
  ParticleSystem* p = Make([](ParticleSystem& s) { s.looping = false, s.duration = 0.5f, s.rate = 100; });
  // 20 frames are 0.33 s, short of the 0.5 s duration; the next 20 reach 0.67 s, past it.
  Step(20);
  EXPECT_TRUE(p->isPlaying());
  Step(20);
  EXPECT_FALSE(p->isPlaying());
  const int left = p->particleCount();
  // At 100 a second a system still emitting would add one or two particles in this frame.
  Step(1);
  EXPECT_LE(p->particleCount(), left);
}

}  // namespace
