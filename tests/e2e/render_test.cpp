// The real window and renderer under a (virtual) X display: known scenes must put the expected
// colours on screen, and a real X pointer click must reach a UI button.
#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "platform/app/Window.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "platform/render/GlUtil.h"
#include "platform/render/Image.h"
#include "platform/render/Lighting.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/Renderer.h"
#include "platform/render/Sprite.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/render/TextMesh.h"
#include "platform/ui/Ui.h"
#include "support/GameFixture.h"

namespace {

using namespace engine;

constexpr int kWidth = 360, kHeight = 640;

// Keeps mesa's driver loaded until exit, so the leak checker of the sanitizer build can name it
// (and its suppression apply) instead of seeing an unloaded, unknown module.
void PinGraphicsDrivers() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        const std::string name = info->dlpi_name ? info->dlpi_name : "";
        if (name.find("_dri.so") != std::string::npos || name.find("libgallium") != std::string::npos)
          dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

// A pixel rectangle [x0, x1) × [y0, y1).
struct Box {
  int x0, y0, x1, y1;
  int height() const { return y1 - y0; }
};

class RenderTest : public testing_support::GameFixture {
 protected:
  static void SetUpTestSuite() {
    window_ = Window::Open(kWidth, kHeight, error_, "boatrace render test");
    if (!window_) return;
    PinGraphicsDrivers();
    window_->SetTargetFrameRate(0);
    renderer_ = std::make_unique<Renderer>();
    if (!renderer_->Init(error_)) {
      renderer_.reset();
      window_.reset();
    }
  }
  static void TearDownTestSuite() {
    renderer_.reset();
    window_.reset();
  }

  void SetUp() override {
    GameFixture::SetUp();
    if (!renderer_) GTEST_SKIP() << "no window could be opened here (" << error_ << ")";
    // A black, fogless world so colours on screen are the materials' own.
    GameObject* env = Make("Environment");
    auto* rs = env->AddComponent<RenderSettings>();
    rs->sky = false;
    rs->fog = false;
    camera_ = Make("Main Camera");
    camera_->SetTag("MainCamera");
    camera_->AddComponent<Camera>()->clearColor = glm::vec4(0, 0, 0, 1);
    camera_->transform()->SetPosition({0, 0, -10});
  }

  GameObject* AddMesh(const std::string& name, const nlohmann::json& desc, const glm::vec4& color,
                      Material::Shading shading = Material::Shading::Unlit) {
    GameObject* o = Make(name);
    o->AddComponent<MeshFilter>()->mesh = Mesh::FromDescription(desc);
    o->AddComponent<MeshRenderer>()->SetMaterial(Material::Make(color, shading));
    return o;
  }

  // Renders one frame and reads it back.
  Image Draw() {
    window_->PumpEvents(engine().input());
    const glm::ivec2 size = window_->drawableSize();
    renderer_->Render(scene(), size);
    Image img;
    EXPECT_TRUE(ReadFramebuffer(size, img));
    window_->Present();
    return img;
  }

  static bool Near(glm::vec4 a, glm::vec4 b, float tolerance = 0.03f) {
    return glm::all(glm::lessThanEqual(glm::abs(glm::vec3(a) - glm::vec3(b)), glm::vec3(tolerance)));
  }
  // Pixels within `region` matching `pred`, and their bounding box.
  template <class Pred>
  static int Count(const Image& img, Pred pred, Box* bounds = nullptr, Box region = {0, 0, 1 << 20, 1 << 20}) {
    int n = 0;
    Box b{1 << 20, 1 << 20, -1, -1};
    for (int y = std::max(0, region.y0); y < std::min(img.height, region.y1); ++y)
      for (int x = std::max(0, region.x0); x < std::min(img.width, region.x1); ++x)
        if (pred(img.Pixel(x, y))) {
          ++n;
          b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x + 1), std::max(b.y1, y + 1)};
        }
    if (bounds) *bounds = b;
    return n;
  }
  static bool Bright(glm::vec4 c) { return c.x > 0.6f && c.y > 0.6f && c.z > 0.6f; }

  GameObject* camera_ = nullptr;
  static inline std::unique_ptr<Window> window_;
  static inline std::unique_ptr<Renderer> renderer_;
  static inline std::string error_;
};

TEST_F(RenderTest, BoxLabelAndUiImageShowTheirColours) {
  AddMesh("Red box", {{"shape", "box"}, {"size", {2, 2, 2}}}, {1, 0, 0, 1});
  GameObject* lit = AddMesh("Lit box", {{"shape", "box"}, {"size", {1, 1, 1}}}, {0, 1, 0, 1}, Material::Shading::Lit);
  lit->transform()->SetPosition({2.5f, -3, 0});
  GameObject* label = Make("Label");
  label->transform()->SetPosition({0, 3, 0});
  auto* text = label->AddComponent<TextMesh>();
  text->text = "HELLO";
  text->color = glm::vec4(1);

  GameObject* canvas = Make("Canvas");
  canvas->AddComponent<Canvas>();
  GameObject* panel = Make("Panel", canvas->transform());
  auto* rt = panel->AddComponent<RectTransform>();
  rt->SetAnchors({0, 1}, {0, 1});
  rt->pivot = {0, 1};
  rt->sizeDelta = {200, 200};  // reference units: 1080-wide canvas on a 360-wide screen → 66 px
  auto* image = panel->AddComponent<UiImage>();
  image->color = {0, 0, 1, 1};
  image->cornerRadius = 60;

  const Image img = Draw();
  ASSERT_EQ(img.width, kWidth);
  EXPECT_TRUE(Near(img.Pixel(kWidth / 2, kHeight / 2), {1, 0, 0, 1})) << "box centre";
  EXPECT_TRUE(Near(img.Pixel(5, kHeight - 5), {0, 0, 0, 1})) << "background";
  // The lit box is green, shaded but not tinted.
  // 10 m away with a 60° view, a metre is 640 / (2 × 10 × tan 30°) ≈ 55 pixels.
  const glm::vec4 g = img.Pixel(kWidth / 2 + 138, kHeight / 2 + 166);
  EXPECT_GT(g.y, 0.3f);
  EXPECT_LT(g.x + g.z, 0.1f);
  // The label: white glyph pixels above the box, none of them red.
  Box textBox{};
  const int white = Count(img, Bright, &textBox, {0, 0, kWidth, kHeight / 2 - 60});
  EXPECT_GT(white, 150);
  EXPECT_NEAR((textBox.x0 + textBox.x1) / 2.0, kWidth / 2.0, 6.0) << "labels are centred on their object";
  // The UI panel, with its rounded corner left open.
  EXPECT_TRUE(Near(img.Pixel(33, 33), {0, 0, 1, 1})) << "panel";
  EXPECT_TRUE(Near(img.Pixel(1, 1), {0, 0, 0, 1})) << "rounded corner";
  EXPECT_TRUE(Near(img.Pixel(70, 33), {0, 0, 0, 1})) << "right of the panel";
}

// At half render scale the scene is drawn small and stretched: same colours in the same places,
// while the UI on top is still drawn at full size (its rounded corner stays just as tight).
TEST_F(RenderTest, TexturedMeshShowsItsTextureTintedByItsColour) {
  auto texture = std::make_shared<Image>();
  texture->width = texture->height = 2;
  texture->rgba.assign(2 * 2 * 4, 0);
  for (int i = 0; i < 4; ++i) texture->SetPixel(i % 2, i / 2, {0, 1, 1, 1});
  auto material = std::make_shared<Material>();
  material->texture = texture;
  material->color = {1, 1, 0, 1};  // times cyan: green
  material->shading = Material::Shading::Unlit;
  GameObject* o = AddMesh("Textured box", {{"shape", "box"}, {"size", {2, 2, 2}}}, {1, 0, 0, 1});
  o->GetComponent<MeshRenderer>()->SetMaterial(material);
  AddMesh("Plain box", {{"shape", "box"}, {"size", {1, 1, 1}}}, {1, 0, 0, 1})->transform()->SetPosition({2.5f, -3, 0});

  const Image img = Draw();
  EXPECT_TRUE(Near(img.Pixel(kWidth / 2, kHeight / 2), {0, 1, 0, 1})) << "textured box centre";
  EXPECT_TRUE(Near(img.Pixel(kWidth / 2 + 138, kHeight / 2 + 166), {1, 0, 0, 1})) << "untextured box beside it";
}

TEST_F(RenderTest, SceneAtHalfScaleIsStretchedUnderFullSizeUi) {
  AddMesh("Red box", {{"shape", "box"}, {"size", {2, 2, 2}}}, {1, 0, 0, 1});
  GameObject* canvas = Make("Canvas");
  canvas->AddComponent<Canvas>();
  GameObject* panel = Make("Panel", canvas->transform());
  auto* rt = panel->AddComponent<RectTransform>();
  rt->SetAnchors({0, 1}, {0, 1});
  rt->pivot = {0, 1};
  rt->sizeDelta = {200, 200};
  auto* image = panel->AddComponent<UiImage>();
  image->color = {0, 0, 1, 1};
  image->cornerRadius = 60;
  auto red = [](glm::vec4 c) { return c.x > 0.9f && c.y < 0.1f && c.z < 0.1f; };

  Box full{}, half{};
  const int fullArea = Count(Draw(), red, &full);
  renderer_->SetRenderScale(0.5f);
  const Image img = Draw();
  const glm::ivec2 sceneSize = renderer_->stats().sceneSize;
  renderer_->SetRenderScale(0.0f);
  EXPECT_EQ(sceneSize, glm::ivec2(kWidth / 2, kHeight / 2));
  ASSERT_EQ(img.width, kWidth);
  const int halfArea = Count(img, red, &half);
  EXPECT_NEAR(halfArea, fullArea, fullArea * 0.05);
  EXPECT_NEAR(half.x0, full.x0, 2);
  EXPECT_NEAR(half.x1, full.x1, 2);
  EXPECT_NEAR(half.y0, full.y0, 2);
  EXPECT_NEAR(half.y1, full.y1, 2);
  EXPECT_TRUE(Near(img.Pixel(5, kHeight - 5), {0, 0, 0, 1})) << "background";
  EXPECT_TRUE(Near(img.Pixel(33, 33), {0, 0, 1, 1})) << "panel";
  EXPECT_TRUE(Near(img.Pixel(1, 1), {0, 0, 0, 1})) << "rounded corner";
  EXPECT_TRUE(Near(img.Pixel(70, 33), {0, 0, 0, 1})) << "right of the panel";
}

TEST_F(RenderTest, HullCoversMoreScreenAtFullBlendWeight) {
  // From above and behind, so both the inside and the coloured outside show.
  camera_->transform()->SetPosition({3, 7, -7});
  camera_->transform()->LookAt({0, 0, 0});
  GameObject* boat = Make("Boat");
  auto* hull = boat->AddComponent<SkinnedMeshRenderer>();
  hull->mesh = Mesh::FromDescription({{"shape", "hull"}});
  hull->SetMaterials(
      {Material::Make({1, 1, 1, 1}, Material::Shading::Unlit), Material::Make({1, 1, 0, 1}, Material::Shading::Unlit)});
  auto covered = [&](glm::vec4 c) { return c.x > 0.5f || c.y > 0.5f; };
  auto yellow = [&](glm::vec4 c) { return c.x > 0.9f && c.y > 0.9f && c.z < 0.1f; };
  const Image small = Draw();
  const int smallArea = Count(small, covered);
  EXPECT_GT(smallArea, 500);
  hull->SetBlendShapeWeight(0, 100);
  const Image big = Draw();
  const int bigArea = Count(big, covered);
  // Growth doubles length and width (and half again the depth): roughly four times the area.
  EXPECT_GT(bigArea, smallArea * 2.5);
  EXPECT_LT(bigArea, smallArea * 6);
  EXPECT_GT(Count(big, yellow), 0) << "material slot 1 is the hull colour";
}

// The digits' box and the suffix's box in a label "1<sup>st</sup>" against a plain "1st".
TEST_F(RenderTest, SuperscriptSuffixIsDrawnSmallerAndRaised) {
  GameObject* label = Make("Rank");
  auto* text = label->AddComponent<TextMesh>();
  text->anchor = TextAnchor::MiddleLeft;
  text->alignment = TextAlign::Left;
  text->characterSize = 1.5f;
  text->outline = 0;
  label->transform()->SetPosition({-2, 0, 0});

  text->text = "1";
  Box digit{};
  Count(Draw(), Bright, &digit);
  ASSERT_GT(digit.height(), 20);
  const Box right{digit.x1 + 1, 0, kWidth, kHeight};

  text->text = "1st";
  Box plain{};
  ASSERT_GT(Count(Draw(), Bright, &plain, right), 0);
  text->text = "1<sup>st</sup> ";
  Box sup{};
  ASSERT_GT(Count(Draw(), Bright, &sup, right), 0);

  EXPECT_LT(sup.height(), plain.height() * 0.75) << "the suffix is smaller";
  EXPECT_LT(sup.y1, digit.y1 - digit.height() / 4) << "and raised off the baseline";
  EXPECT_GE(sup.y0, digit.y0 - digit.height() / 5) << "but not far above the digits' top";
}

TEST_F(RenderTest, WorldSpritesAndParticlesDraw) {
  GameObject* icon = Make("Icon");
  auto* sprite = icon->AddComponent<SpriteRenderer>();
  sprite->sprite = Sprite::Badge({1, 0, 0, 1}, Sprite::Shape::Square);
  sprite->billboard = true;
  icon->transform()->SetLocalScale({3, 3, 3});
  GameObject* fx = Make("Splash");
  fx->transform()->SetPosition({0, -3.5f, 0});
  auto* particles = fx->AddComponent<ParticleSystem>();
  particles->startColor = {0, 1, 0, 1};
  particles->startSize = 0.8f;
  particles->startSpeed = 0.5f;
  particles->fadeOut = false;
  particles->Emit(30);
  const Image img = Draw();
  EXPECT_TRUE(Near(img.Pixel(kWidth / 2, kHeight / 2), {1, 0, 0, 1}, 0.05f));
  EXPECT_GT(Count(img, [](glm::vec4 c) { return c.y > 0.8f && c.x < 0.2f; }), 200);
}

TEST_F(RenderTest, RepeatedMeshesDrawInstanced) {
  for (int i = 0; i < 60; ++i) {
    AddMesh("Rock", {{"shape", "sphere"}}, {0.5f, 0.5f, 0.5f, 1}, Material::Shading::Lit)
        ->transform()
        ->SetPosition({(i % 10) - 4.5f, (i / 10) - 2.5f, 5});
    GameObject* h = Make("Human");
    h->transform()->SetPosition({(i % 10) - 4.5f, (i / 10) - 2.5f, 2});
    h->AddComponent<MeshFilter>()->mesh = Mesh::FromDescription({{"shape", "human"}});
    h->AddComponent<MeshRenderer>()->SetMaterials(
        {Material::Make({0.2f, 0.3f, 0.9f, 1}), Material::Make({1, 0.8f, 0.6f, 1})});
  }
  Draw();
  EXPECT_EQ(renderer_->stats().instances, 120);
  // Spheres, the humans' two slots: three instanced draws (no sky, no UI here).
  EXPECT_EQ(renderer_->drawCalls(), 3);
}

TEST_F(RenderTest, ScreenshotsAreWrittenAsPng) {
  AddMesh("Box", {{"shape", "box"}, {"size", {2, 2, 2}}}, {0, 1, 1, 1});
  testing_support::TempDir dir;
  const auto file = dir.path() / "shot.png";
  window_->PumpEvents(engine().input());
  renderer_->Render(scene(), window_->drawableSize());
  ASSERT_TRUE(SaveScreenshot(file.string(), window_->drawableSize()));
  window_->Present();
  std::string error;
  auto img = LoadImageFile(file, error);
  ASSERT_TRUE(img) << error;
  EXPECT_EQ(img->width, kWidth);
  EXPECT_EQ(img->height, kHeight);
  EXPECT_TRUE(Near(img->Pixel(kWidth / 2, kHeight / 2), {0, 1, 1, 1}));
  EXPECT_TRUE(Near(img->Pixel(2, 2), {0, 0, 0, 1}));
}

TEST_F(RenderTest, CachedProgramsAreLoadedAndDamagedOnesRebuilt) {
  const testing_support::TempDir cache;
  gl::SetProgramCacheFolder(cache.path());
  const char* vertex = "layout(location = 0) in vec2 aPos;\nvoid main() { gl_Position = vec4(aPos, 0.0, 1.0); }\n";
  const char* fragment =
      "precision highp float;\nlayout(location = 0) out vec4 c;\nvoid main() { c = vec4(0.2, 0.4, 0.6, 1.0); }\n";
  auto read = [](const std::filesystem::path& f) {
    std::ifstream in(f, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  // Builds the program, which must link and leave no GL error behind; returns the one cache file.
  auto build = [&]() -> std::filesystem::path {
    std::string error;
    const GLuint program = gl::BuildProgram("cache probe", vertex, fragment, error);
    EXPECT_NE(program, 0u) << error;
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_TRUE(linked);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glDeleteProgram(program);
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(cache.path())) files.push_back(e.path());
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? std::filesystem::path() : files[0];
  };
  const std::filesystem::path file = build();
  ASSERT_FALSE(file.empty());
  const std::string binary = read(file);
  ASSERT_GT(binary.size(), 16u);

  // A good entry is used as it is: the file is not written again.
  const auto old = std::filesystem::last_write_time(file) - std::chrono::hours(1);
  std::filesystem::last_write_time(file, old);
  build();
  EXPECT_EQ(std::filesystem::last_write_time(file), old);

  // Whatever the driver refuses is rebuilt and replaced by a good entry.
  const std::string damaged[] = {"", "x", std::string(binary.size(), '\x5a'), binary.substr(0, binary.size() / 2)};
  for (const std::string& bad : damaged) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bad;
    build();
    EXPECT_EQ(read(file).size(), binary.size()) << "after an entry of " << bad.size() << " bytes";
  }

  // Whatever under the entry's name is not a file to read (a folder once stopped the game, a
  // named pipe hung it) is dropped and the program linked anew takes its place.
  const std::pair<const char*, std::function<void()>> unusable[] = {
      {"a folder", [&] { std::filesystem::remove(file), std::filesystem::create_directory(file); }},
      {"a named pipe", [&] { std::filesystem::remove(file), ::mkfifo(file.c_str(), 0644); }},
      {"over 16 MB", [&] { std::filesystem::resize_file(file, 16 * 1024 * 1024 + 1); }},
  };
  for (const auto& [what, make] : unusable) {
    make();
    build();
    EXPECT_TRUE(std::filesystem::is_regular_file(file)) << what;
    EXPECT_EQ(read(file).size(), binary.size()) << what;
  }
  gl::SetProgramCacheFolder({});
}

TEST_F(RenderTest, RealPointerClickReachesTheButton) {
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
  GameObject* canvas = Make("Canvas");
  canvas->AddComponent<Canvas>();
  GameObject* go = Make("Start", canvas->transform());
  auto* rt = go->AddComponent<RectTransform>();
  rt->sizeDelta = {600, 300};  // 200 × 100 pixels, 150 pixels above the window's centre
  rt->SetAnchoredPosition({0, 450});
  go->AddComponent<UiImage>()->color = {1, 0.5f, 0, 1};
  int clicks = 0;
  go->AddComponent<Button>()->onClick = [&] { ++clicks; };

  auto frame = [&] {
    ASSERT_TRUE(window_->PumpEvents(engine().input()));
    engine().RunFrame(1.0f / 60.0f);
    renderer_->Render(scene(), window_->drawableSize());
    window_->Present();
  };
  for (int i = 0; i < 5; ++i) frame();
  // Off the screen's centre, where a fresh virtual display leaves the pointer.
  const glm::ivec2 target = window_->position() + window_->windowSize() / 2 - glm::ivec2(0, 150);
  std::atomic<int> rc{-1};
  std::thread click([&] {
    const std::string cmd = "xdotool mousemove " + std::to_string(target.x) + " " + std::to_string(target.y) +
                            " sleep 0.1 mousedown 1 sleep 0.15 mouseup 1";
    rc = std::system(cmd.c_str());
  });
  for (int i = 0; i < 300 && (clicks == 0 || rc < 0); ++i) {
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  click.join();
  ASSERT_EQ(rc, 0) << "xdotool failed";
  EXPECT_EQ(clicks, 1);
}

// What the window's event pump makes of SDL's events: the first finger steers and others are
// ignored until it lifts, a held key's repeats and other pad buttons are dropped, the stick
// reads as the keyboard's axes, and Escape closes the window.
TEST_F(RenderTest, WindowEventsBecomeThePointerAndKeysTheGameSees) {
  window_->PumpEvents(engine().input());  // whatever the display sent so far
  engine().input().Poll(0.0f, 0.0f);
  std::vector<InputEvent> seen;
  engine().input().SetFrameObserver([&](const std::vector<InputEvent>& events) { seen = events; });
  auto push = [](SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); };
  auto finger = [&](Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.tfinger = {type, 0, 1, id, x, y, 0, 0, 1, 0};
    push(e);
  };
  auto key = [&](Uint32 type, SDL_Keycode sym, Uint8 repeat) {
    SDL_Event e{};
    e.key.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.sym = sym;
    push(e);
  };
  auto padButton = [&](Uint8 button) {
    SDL_Event e{};
    e.cbutton.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.button = button;
    push(e);
  };
  auto stick = [&](Uint8 axis, Sint16 value) {
    SDL_Event e{};
    e.caxis.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = axis;
    e.caxis.value = value;
    push(e);
  };
  finger(SDL_FINGERDOWN, 1, 0.5f, 0.25f);
  finger(SDL_FINGERDOWN, 2, 0.1f, 0.1f);  // a second finger does not steer
  finger(SDL_FINGERMOTION, 2, 0.2f, 0.2f);
  finger(SDL_FINGERMOTION, 1, 0.5f, 0.5f);
  finger(SDL_FINGERUP, 1, 0.5f, 0.5f);
  finger(SDL_FINGERMOTION, 2, 0.3f, 0.3f);  // nor once the first has lifted
  key(SDL_KEYDOWN, SDLK_SPACE, 0);
  key(SDL_KEYDOWN, SDLK_SPACE, 1);  // held: a repeat
  key(SDL_KEYUP, SDLK_SPACE, 0);
  padButton(SDL_CONTROLLER_BUTTON_B);
  padButton(SDL_CONTROLLER_BUTTON_A);
  stick(SDL_CONTROLLER_AXIS_LEFTY, -32767);
  stick(SDL_CONTROLLER_AXIS_RIGHTX, 32767);
  key(SDL_KEYDOWN, SDLK_ESCAPE, 0);

  EXPECT_FALSE(window_->PumpEvents(engine().input())) << "Escape closes the window";
  engine().input().Poll(0.0f, 0.0f);
  engine().input().SetFrameObserver(nullptr);
  const glm::vec2 screen(window_->drawableSize());
  using T = InputEvent::Type;
  struct Expected {
    T type;
    glm::vec2 position;
    int key;
    const char* axis;
    float value;
  };
  const Expected expected[] = {{T::PointerDown, screen * glm::vec2(0.5f, 0.25f), 0, "", 0},
                               {T::PointerMove, screen * 0.5f, 0, "", 0},
                               {T::PointerUp, screen * 0.5f, 0, "", 0},
                               {T::KeyDown, {}, Key::Space, "", 0},
                               {T::KeyUp, {}, Key::Space, "", 0},
                               {T::KeyDown, {}, Key::Space, "", 0},  // the pad's south button
                               {T::Axis, {}, 0, "Vertical", 1.0f},   // stick up
                               {T::KeyDown, {}, Key::Escape, "", 0}};
  ASSERT_EQ(seen.size(), std::size(expected));
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].type, expected[i].type) << "event " << i;
    EXPECT_NEAR(seen[i].position.x, expected[i].position.x, 0.01f) << "event " << i;
    EXPECT_NEAR(seen[i].position.y, expected[i].position.y, 0.01f) << "event " << i;
    EXPECT_EQ(seen[i].key, expected[i].key) << "event " << i;
    EXPECT_EQ(seen[i].axis, expected[i].axis) << "event " << i;
    EXPECT_NEAR(seen[i].value, expected[i].value, 1e-4f) << "event " << i;
  }
}

}  // namespace
