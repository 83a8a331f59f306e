// Draws a race-sized scene along a fixed camera path: a course of slides and ramps over water,
// five boats with passengers, oars, labels and wake particles, pickups, rocks and a UI header.
// Run under a display (xvfb-run -a -s "-screen 0 1200x2000x24" ./render_bench); reports frames
// per second and draw calls per frame at the phone's two common portrait sizes. The third
// argument is the render scale in percent (0: the renderer's automatic choice, 100: full size).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "game/GameRegistry.h"
#include "platform/app/PlatformComponents.h"
#include "platform/app/Window.h"
#include "platform/core/Scene.h"
#include "platform/render/Camera.h"
#include "platform/render/Lighting.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Meshes.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/Renderer.h"
#include "platform/render/Sprite.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/render/TextMesh.h"
#include "platform/runtime/Engine.h"
#include "platform/ui/Ui.h"
#include "race/CourseShapes.h"

namespace {

using namespace engine;

// Creates one object and gives it a mesh and materials, for the three builders' static pieces. The
// position is local: with a parent it is an offset that follows that parent, as for passengers and
// oars, and with the default null parent the object stands on its own in the scene. The returned
// pointer lets a caller adjust the transform afterwards, as BuildCourse does for the slides.
GameObject* MeshObject(Scene& s, const std::string& name, const nlohmann::json& desc,
                       std::vector<std::shared_ptr<const Material>> materials, glm::vec3 at,
                       Transform* parent = nullptr) {
  GameObject* o = s.CreateObject(name, parent);
  o->transform()->SetLocalPosition(at);
  o->AddComponent<MeshFilter>()->mesh = Mesh::FromDescription(desc);
  o->AddComponent<MeshRenderer>()->SetMaterials(std::move(materials));
  return o;
}

// Chains twelve slides end to end, then scatters rocks and pickups by formula. Nothing is random,
// so each run draws the same layout and results stay comparable.
void BuildCourse(Scene& s) {
  const auto floor = Material::Make({0.3f, 0.75f, 0.95f, 1});
  const auto wall = Material::Make({1.0f, 0.55f, 0.2f, 1});
  glm::vec3 at(0);
  // Running yaw in degrees, the sum of the turns of the pieces already placed. Turns of 0, 25 and
  // -25 give the first four pieces headings of 0, 0, 25 and 0.
  float heading = 0;
  const float turns[] = {0, 25, -25, 0, 40, -40, 0, 20, -20, 0, 0, 30};
  for (int i = 0; i < 12; ++i) {
    // The same numbers appear here and in the description below: this copy tells where the piece
    // ends, the other one builds its mesh. Change both together, or gaps and overlaps open between
    // slides.
    const game::shapes::SlideParams p{.length = 20, .width = 8, .turn = turns[i], .drop = 2};
    nlohmann::json desc = {{"shape", "slide"}, {"length", 20}, {"width", 8}, {"turn", turns[i]}, {"drop", 2}};
    GameObject* piece = MeshObject(s, "Slide", desc, {floor, wall}, at);
    piece->transform()->SetLocalEulerAngles({0, heading, 0});
    // SlideEnd is in the piece's own space, so it is rotated by the heading the piece was placed
    // with before being added. The heading takes in this piece's turn only afterwards, because
    // that turn applies to the next piece.
    at += glm::angleAxis(glm::radians(heading), glm::vec3(0, 1, 0)) * game::shapes::SlideEnd(p);
    heading += turns[i];
  }
  MeshObject(s, "Ramp", {{"shape", "ramp"}, {"width", 8}}, {floor, wall}, at);
  GameObject* water = MeshObject(s, "Water", {{"shape", "water"}, {"size", {400, 600}}, {"subdivisions", 96}},
                                 {Material::Make({0.1f, 0.45f, 0.7f, 1}, Material::Shading::Water)}, {0, -30, 200});
  (void)water;
  const auto rock = Material::Make({0.45f, 0.42f, 0.4f, 1});
  // Sine of the index sways the rocks up to 3 units to either side while they step down and
  // forward: rock 0 is at (0, 0.5, 10), and rock 19 has y -29.9 and z 219.
  for (int i = 0; i < 20; ++i)
    MeshObject(s, "Rock", {{"shape", "sphere"}, {"radius", 0.8}}, {rock},
               {std::sin(i * 1.7f) * 3, -i * 1.6f + 0.5f, 10 + i * 11.0f});
  const auto shirt = Material::Make({0.9f, 0.2f, 0.3f, 1}), skin = Material::Make({1, 0.8f, 0.6f, 1});
  for (int i = 0; i < 60; ++i)
    MeshObject(s, "Pickup", {{"shape", "human"}}, {shirt, skin}, {std::cos(i * 0.9f) * 2.5f, -i * 0.4f, 5 + i * 3.8f});
}

// Builds five boats as object trees. Everything a boat carries is parented to its transform, so
// moving the boat moves the lot.
void BuildBoats(Scene& s) {
  const glm::vec4 colours[] = {
      {1, 0.9f, 0.1f, 1}, {0.2f, 0.8f, 0.3f, 1}, {0.9f, 0.2f, 0.9f, 1}, {0.2f, 0.5f, 1, 1}, {1, 0.4f, 0.1f, 1}};
  const auto deck = Material::Make({0.95f, 0.9f, 0.8f, 1});
  const auto shirt = Material::Make({0.2f, 0.3f, 0.9f, 1}), skin = Material::Make({1, 0.8f, 0.6f, 1});
  const auto wood = Material::Make({0.6f, 0.4f, 0.2f, 1});
  for (int b = 0; b < 5; ++b) {
    GameObject* boat = s.CreateObject("Boat");
    // Staggers the boats across, down and along the course, from (-3, 0, 8) for boat 0 to (3,
    // -0.8, 20) for boat 4.
    boat->transform()->SetPosition({(b - 2) * 1.5f, -0.2f * b, 8 + b * 3.0f});
    auto* hull = boat->AddComponent<SkinnedMeshRenderer>();
    hull->mesh = Mesh::FromDescription({{"shape", "hull"}});
    hull->SetMaterials({deck, Material::Make(colours[b])});
    // The weight differs per boat, from 30 to 70, so the five hulls do not share one deformed
    // shape.
    hull->SetBlendShapeWeight(0, 30 + b * 10);
    // Seats six passengers in two columns and three rows. The remainder picks the column and the
    // integer division picks the row: passenger 3 gets x 0.2 and z 0.
    for (int h = 0; h < 6; ++h)
      MeshObject(s, "Passenger", {{"shape", "human"}, {"height", 0.6}}, {shirt, skin},
                 {(h % 2) * 0.4f - 0.2f, -0.2f, (h / 2) * 0.5f - 0.5f}, boat->transform());
    for (int side = -1; side <= 1; side += 2)
      MeshObject(s, "Oar", {{"shape", "oar"}}, {wood, Material::Make(colours[b])}, {side * 0.7f, 0.3f, 0},
                 boat->transform());
    for (int l = 0; l < 2; ++l) {
      GameObject* label = s.CreateObject(l ? "Name" : "Rank", boat->transform());
      label->transform()->SetLocalPosition({0, 1.5f + l * 0.5f, 0});
      auto* t = label->AddComponent<TextMesh>();
      t->text = l ? "Racer " + std::to_string(b) : std::to_string(b + 1) + "<sup>th</sup> ";
      t->characterSize = 0.04f;
    }
    GameObject* icon = s.CreateObject("Icon", boat->transform());
    icon->transform()->SetLocalPosition({-1.2f, 2, 0});
    auto* sr = icon->AddComponent<SpriteRenderer>();
    sr->sprite = Sprite::Badge(colours[b], Sprite::Shape::Circle, std::string(1, static_cast<char>('A' + b)));
    sr->billboard = true;
    GameObject* wake = s.CreateObject("Wake", boat->transform());
    wake->transform()->SetLocalPosition({0, 0, -1.2f});
    auto* p = wake->AddComponent<ParticleSystem>();
    p->rate = 40, p->lifetime = 1.0f, p->startSize = 0.25f, p->startSpeed = 1.5f, p->gravity = 0.3f;
  }
}

void BuildUi(Scene& s) {
  GameObject* canvas = s.CreateObject("Canvas");
  canvas->AddComponent<Canvas>();
  for (int i = 0; i < 5; ++i) {
    GameObject* slot = s.CreateObject("Level", canvas->transform());
    auto* rt = slot->AddComponent<RectTransform>();
    // Both anchors sit at the middle of the top edge, so the offsets below count from there: x
    // runs from -300 to 300 in steps of 150, leaving 30 between slots 120 wide.
    rt->SetAnchors({0.5f, 1}, {0.5f, 1});
    rt->sizeDelta = {120, 120};
    rt->SetAnchoredPosition({(i - 2) * 150.0f, -120});
    auto* img = slot->AddComponent<UiImage>();
    img->color = i < 2 ? glm::vec4(0.2f, 0.8f, 0.3f, 1) : glm::vec4(0.6f, 0.6f, 0.6f, 1);
    // Half the slot's size of 120, which rounds the square into a circle.
    img->cornerRadius = 60;
    auto* txt = slot->AddComponent<UiText>();
    txt->text = std::to_string(i + 1);
    txt->outline = true;
  }
  GameObject* coins = s.CreateObject("Coins", canvas->transform());
  auto* rt = coins->AddComponent<RectTransform>();
  rt->SetAnchors({1, 1}, {1, 1});
  rt->sizeDelta = {300, 100};
  rt->SetAnchoredPosition({-180, -260});
  auto* txt = coins->AddComponent<UiText>();
  txt->text = "1234";
  txt->shadow = true;
}

// Runs once for each argument set, building its own window, renderer, engine and scene before the
// timed loop, so setup cost stays out of the result. Locals are destroyed in reverse order: the
// engine goes first, then the renderer, and the window last.
void BM_RaceFrame(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  std::string error;
  auto window = Window::Open(width, height, error, "render bench");
  if (!window) {
    // Skipping only marks the run as failed; the return is still needed, since the code below uses
    // the window.
    state.SkipWithError(error.c_str());
    return;
  }
  // With vsync on, the loop would wait for the display and the result would show its refresh rate
  // instead of the cost of a frame.
  window->SetVsync(false);
  window->SetTargetFrameRate(0);
  Renderer renderer;
  if (!renderer.Init(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  // Benchmark arguments are integers, hence the percent: 100 becomes 1.0 and 0 stays 0.
  renderer.SetRenderScale(static_cast<float>(state.range(2)) / 100.0f);
  RegisterPlatformComponents();
  game::RegisterGameComponents();  // the scene is made of the game's models
  EngineConfig config;
  config.assetsDir = std::filesystem::temp_directory_path();
  config.dataDir = std::filesystem::temp_directory_path() / "boatrace-render-bench";
  Engine engine(config);
  Scene& scene = engine.NewEmptyScene("Race");
  scene.CreateObject("Environment")->AddComponent<RenderSettings>();
  scene.CreateObject("Sun")->AddComponent<Light>()->transform()->SetEulerAngles({50, -30, 0});
  GameObject* cam = scene.CreateObject("Main Camera");
  cam->SetTag("MainCamera");
  cam->AddComponent<Camera>();
  BuildCourse(scene);
  BuildBoats(scene);
  BuildUi(scene);

  // Ten seconds of a follow camera moving down the course at 60 frames per second.
  constexpr int kFrames = 600;
  int frame = 0;
  int64_t drawCalls = 0, instances = 0, frames = 0;
  for (auto _ : state) {
    // Position along the path, from 0 up to just under 1, starting over after 600 frames. Frame
    // 300 gives 0.5, which puts the camera near x 0, y -4, z 92.
    const float t = static_cast<float>(frame++ % kFrames) / kFrames;
    cam->transform()->SetPosition({std::sin(t * 6.28f) * 2, 6 - t * 20, -8 + t * 200});
    cam->transform()->SetEulerAngles({25, 0, 0});
    window->PumpEvents(engine.input());
    // The time step is fixed, whatever the frame really took, so slow and fast machines step
    // through the same simulated times.
    engine.RunFrame(1.0f / 60.0f);
    renderer.Render(scene, window->drawableSize());
    window->Present();
    // Read after Render, so the numbers belong to the frame just drawn. They are summed here and
    // averaged after the loop.
    drawCalls += renderer.drawCalls();
    instances += renderer.stats().instances;
    ++frames;
  }
  // A rate counter is divided by the elapsed time, which is wall time because of UseRealTime
  // below: 600 frames in 5 seconds report 120.
  state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  // The lower bound of 1 avoids dividing by zero when no frame ran.
  state.counters["drawCalls"] = static_cast<double>(drawCalls) / std::max<int64_t>(frames, 1);
  state.counters["instances"] = static_cast<double>(instances) / std::max<int64_t>(frames, 1);
  // Taken from the last frame, not averaged like the two counters above.
  state.counters["sceneWidth"] = renderer.stats().sceneSize.x;
}

// The iteration count is fixed, by default at 600, so a run covers the camera path exactly once.
// XFRAMES overrides it and is read during static initialisation, before main. A count that is not
// a multiple of 600 weights parts of the course differently: 300 draws only the first half, so its
// averages do not compare with a full run.
BENCHMARK(BM_RaceFrame)
    ->Args({540, 960, 0})
    ->Args({1080, 1920, 0})
    ->Args({1080, 1920, 100})
    ->Iterations(getenv("XFRAMES") ? atoi(getenv("XFRAMES")) : 600)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
