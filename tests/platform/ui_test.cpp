// Screen-space UI: rect layout, pointer presses on buttons, vertical lists and the draw list.
#include "platform/ui/Ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Methods.h"
#include "platform/input/Input.h"
#include "platform/io/Instantiate.h"
#include "platform/io/Registry.h"
#include "platform/io/SceneLoader.h"
#include "platform/io/Template.h"
#include "support/EngineFixture.h"

namespace {

using engine::Button;
using engine::Canvas;
using engine::GameObject;
using engine::RectTransform;
using engine::UiDrawItem;
using engine::UiModule;
using engine::UiRect;
using testing_support::EngineFixture;

// A behaviour with a method buttons can call by name.
class Clicker : public engine::Behaviour {
  ENGINE_COMPONENT(Clicker)
 public:
  int clicks = 0;
  void Tap() { ++clicks; }
};

class UiTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    engine::RegisterUiComponents();
    engine::ComponentRegistry::Get().Add<Clicker>();
    engine::MethodRegistry::Get().Register<Clicker>("Clicker", "Tap", &Clicker::Tap);
    canvasObj_ = Make("Canvas");
    canvas_ = canvasObj_->AddComponent<Canvas>();
  }

  RectTransform* MakeRect(const std::string& name, engine::Transform* parent, glm::vec2 anchorMin, glm::vec2 anchorMax,
                          glm::vec2 pivot, glm::vec2 pos, glm::vec2 size) {
    auto* rt = Make(name, parent)->AddComponent<RectTransform>();
    rt->SetAnchors(anchorMin, anchorMax);
    rt->pivot = pivot;
    rt->SetAnchoredPosition(pos);
    rt->sizeDelta = size;
    return rt;
  }
  // A 200 x 100 button in the middle of the canvas (x 220..320, y 455..505 on a 540 x 960 screen).
  Button* MakeButton(const std::string& name, Clicker* target, engine::Transform* parent = nullptr) {
    RectTransform* rt = MakeRect(name, parent ? parent : canvasObj_->transform(), {0.5f, 0.5f}, {0.5f, 0.5f},
                                 {0.5f, 0.5f}, {0, 0}, {200, 100});
    rt->gameObject()->AddComponent<engine::UiImage>();
    auto* b = rt->gameObject()->AddComponent<Button>();
    b->target = target;
    b->method = "Tap";
    return b;
  }
  Clicker* MakeClicker(const std::string& name) { return Make(name)->AddComponent<Clicker>(); }

  void Pointer(engine::InputEvent::Type type, glm::vec2 at) {
    engine::InputEvent e;
    e.type = type;
    e.position = at;
    engine().input().Push(e);
  }
  void Press(glm::vec2 at) { Pointer(engine::InputEvent::Type::PointerDown, at); }
  void MoveTo(glm::vec2 at) { Pointer(engine::InputEvent::Type::PointerMove, at); }
  void Release(glm::vec2 at) { Pointer(engine::InputEvent::Type::PointerUp, at); }
  UiModule& ui() { return scene().Module<UiModule>(); }

  GameObject* canvasObj_ = nullptr;
  Canvas* canvas_ = nullptr;
};

void ExpectRect(const UiRect& r, glm::vec2 min, glm::vec2 max, const std::string& what) {
  EXPECT_NEAR(r.min.x, min.x, 1e-3f) << what;
  EXPECT_NEAR(r.min.y, min.y, 1e-3f) << what;
  EXPECT_NEAR(r.max.x, max.x, 1e-3f) << what;
  EXPECT_NEAR(r.max.y, max.y, 1e-3f) << what;
}

TEST_F(UiTest, RectsFollowAnchorsPivotAndScaleOnTwoScreens) {
  canvas_->matchWidthOrHeight = 0.5f;
  engine::Transform* c = canvasObj_->transform();
  // Top-left corner, 20 in and 30 down.
  RectTransform* corner = MakeRect("Corner", c, {0, 1}, {0, 1}, {0, 1}, {20, -30}, {200, 100});
  // A bottom bar stretched across the width, 50 short of each side.
  RectTransform* bar = MakeRect("Bar", c, {0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {-100, 150});
  // A child at the top-right corner of a centred parent drawn at twice its size.
  RectTransform* parent = MakeRect("Parent", c, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 400});
  parent->transform()->SetLocalScale({2, 2, 1});
  RectTransform* child = MakeRect("Child", parent->transform(), {1, 1}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {100, 100});

  struct Case {
    glm::ivec2 screen;
    float scale;
    UiRect corner, bar, child;
  } cases[] = {
      // Same shape as the reference: half size.
      {{540, 960}, 0.5f, {{10, 15}, {110, 65}}, {{25, 885}, {515, 960}}, {{420, 230}, {520, 330}}},
      // A square screen, halfway between matching width (1.0) and height (0.5625): 0.75, 1440 x 1440 units.
      {{1080, 1080}, 0.75f, {{15, 22.5f}, {165, 97.5f}}, {{37.5f, 967.5f}, {1042.5f, 1080}}, {{765, 165}, {915, 315}}},
  };
  for (const Case& k : cases) {
    const std::string at = std::to_string(k.screen.x) + "x" + std::to_string(k.screen.y);
    EXPECT_NEAR(canvas_->ScaleFactor(k.screen), k.scale, 1e-4f) << at;
    ExpectRect(corner->ComputeScreenRect(k.screen), k.corner.min, k.corner.max, "corner " + at);
    ExpectRect(bar->ComputeScreenRect(k.screen), k.bar.min, k.bar.max, "bar " + at);
    ExpectRect(child->ComputeScreenRect(k.screen), k.child.min, k.child.max, "child " + at);
  }

  // Matching only the width or only the height.
  canvas_->matchWidthOrHeight = 0.0f;
  EXPECT_NEAR(canvas_->ScaleFactor({1080, 1080}), 1.0f, 1e-5f);
  canvas_->matchWidthOrHeight = 1.0f;
  EXPECT_NEAR(canvas_->ScaleFactor({1080, 1080}), 0.5625f, 1e-5f);
}

TEST_F(UiTest, ButtonFiresOnReleaseInsideAndItsPressStartsNoDrag) {
  Clicker* clicker = MakeClicker("Manager");
  Button* button = MakeButton("Play", clicker);
  std::vector<glm::vec2> drags;
  engine().input().SubscribeDrag([&](glm::vec2 d) { drags.push_back(d); });
  Step();

  Press({270, 480});
  Step();
  EXPECT_TRUE(button->pressed());
  EXPECT_TRUE(engine().input().pressConsumedByUi());
  EXPECT_EQ(clicker->clicks, 0);  // nothing until the finger lifts
  MoveTo({280, 490});             // a wobble while held is still no drag
  Step();
  EXPECT_TRUE(drags.empty());
  Release({280, 490});
  Step();
  EXPECT_EQ(clicker->clicks, 1);
  EXPECT_FALSE(button->pressed());

  // Sliding off before lifting cancels.
  Press({270, 480});
  Step();
  MoveTo({270, 700});
  Step();
  Release({270, 700});
  Step();
  EXPECT_EQ(clicker->clicks, 1);
  EXPECT_TRUE(drags.empty());

  // A tap (down and up within one frame) counts.
  Press({230, 460});
  Release({230, 460});
  Step();
  EXPECT_EQ(clicker->clicks, 2);

  // A press beside the button belongs to the world: it drags.
  Press({100, 100});
  Step();
  EXPECT_FALSE(engine().input().pressConsumedByUi());
  MoveTo({120, 100});
  Step();
  Release({120, 100});
  Step();
  EXPECT_EQ(clicker->clicks, 2);
  EXPECT_FALSE(drags.empty());
}

TEST_F(UiTest, TopMostTakesThePressAndLockedButtonsSwallowIt) {
  Clicker* under = MakeClicker("Under");
  Clicker* over = MakeClicker("Over");
  Clicker* popup = MakeClicker("Popup");
  MakeButton("UnderButton", under);
  MakeButton("OverButton", over);  // a later sibling paints above
  const glm::vec2 at{270, 480};
  auto tap = [&] {
    Press(at);
    Release(at);
    Step();
  };
  tap();
  EXPECT_EQ(under->clicks, 0);
  EXPECT_EQ(over->clicks, 1);

  // A canvas with a higher sorting order is above, whichever was made first.
  auto* top = Make("TopCanvas");
  top->AddComponent<Canvas>()->sortingOrder = 5;
  Button* popupButton = MakeButton("PopupButton", popup, top->transform());
  tap();
  EXPECT_EQ(popup->clicks, 1);
  EXPECT_EQ(over->clicks, 1);
  canvas_->sortingOrder = 10;
  tap();
  EXPECT_EQ(over->clicks, 2);
  canvas_->sortingOrder = 0;

  // A locked pop-up still covers what is under it: the press is the UI's and nothing fires.
  top->AddComponent<engine::CanvasGroup>()->interactable = false;
  tap();
  EXPECT_TRUE(engine().input().pressConsumedByUi());
  EXPECT_EQ(popup->clicks, 1);
  EXPECT_EQ(over->clicks, 2);
  EXPECT_FALSE(popupButton->IsInteractable());

  // Hidden, it neither paints nor catches presses.
  top->SetActive(false);
  tap();
  EXPECT_EQ(over->clicks, 3);
}

TEST_F(UiTest, VerticalListStacksActiveRowsInOrder) {
  RectTransform* list =
      MakeRect("Rows", canvasObj_->transform(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {800, 1000});
  auto* group = list->gameObject()->AddComponent<engine::VerticalLayoutGroup>();
  group->spacing = 10;
  group->padding = {30, 30, 20, 0};
  std::vector<RectTransform*> rows;
  for (int i = 0; i < 3; ++i)
    rows.push_back(MakeRect("Row" + std::to_string(i), list->transform(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f},
                            {0, 0}, {0, 100}));
  rows[1]->gameObject()->SetActive(false);
  Step();

  // The list spans x 140..940 and y 460..1460 in canvas units; the screen shows half of that.
  const glm::ivec2 screen{540, 960};
  ExpectRect(rows[0]->ComputeScreenRect(screen), {85, 240}, {455, 290}, "first row");
  ExpectRect(rows[2]->ComputeScreenRect(screen), {85, 295}, {455, 345}, "third row moves up into the gap");
  EXPECT_FLOAT_EQ(group->ContentHeight(), 20 + 100 + 10 + 100);

  rows[1]->gameObject()->SetActive(true);
  Step();
  ExpectRect(rows[1]->ComputeScreenRect(screen), {85, 295}, {455, 345}, "second row back in place");
  ExpectRect(rows[2]->ComputeScreenRect(screen), {85, 350}, {455, 400}, "third row after it");

  // Rows keeping their own width line up by the group's alignment.
  group->controlChildWidth = false;
  group->childAlignment = engine::TextAnchor::UpperRight;
  rows[0]->sizeDelta = {200, 100};
  rows[0]->pivot = {0, 1};
  Step();
  ExpectRect(rows[0]->ComputeScreenRect(screen), {355, 240}, {455, 290}, "right-aligned row");
}

TEST_F(UiTest, DrawListInheritsAlphaAndSkipsWhatIsHidden) {
  auto* panel = MakeRect("Panel", canvasObj_->transform(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  panel->gameObject()->AddComponent<engine::CanvasGroup>()->alpha = 0.5f;
  auto* bg = panel->gameObject()->AddComponent<engine::UiImage>();
  bg->color = {1, 0, 0, 0.8f};
  bg->cornerRadius = 24;
  auto* label = MakeRect("Label", panel->transform(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {600, 120});
  auto* text = label->gameObject()->AddComponent<engine::UiText>();
  text->text = "LOSS";
  text->fontSize = 96;
  auto* hiddenImg = MakeRect("Hidden", panel->transform(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  hiddenImg->gameObject()->AddComponent<engine::UiImage>();
  hiddenImg->gameObject()->SetActive(false);
  auto* off = MakeRect("Off", panel->transform(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  off->gameObject()->AddComponent<engine::UiImage>()->SetEnabled(false);
  Button* button = MakeButton("Restart", MakeClicker("Mgr"), panel->transform());

  std::vector<UiDrawItem> items;
  ui().CollectDrawList(items, {540, 960});
  ASSERT_EQ(items.size(), 3u);  // panel image, label text, button image
  EXPECT_EQ(items[0].source, panel->gameObject());
  EXPECT_NEAR(items[0].color.a, 0.4f, 1e-5f);
  EXPECT_FLOAT_EQ(items[0].cornerRadius, 12.0f);
  ExpectRect(items[0].rect, {0, 0}, {540, 960}, "full-screen panel");
  EXPECT_EQ(items[1].kind, UiDrawItem::Kind::Text);
  EXPECT_EQ(items[1].text, "LOSS");
  EXPECT_FLOAT_EQ(items[1].fontSize, 48.0f);
  EXPECT_NEAR(items[1].color.a, 0.5f, 1e-5f);
  EXPECT_LT(items[0].z, items[1].z);
  EXPECT_LT(items[1].z, items[2].z);

  // A held button shows its pressed tint.
  Press({270, 480});
  Step();
  ASSERT_TRUE(button->pressed());
  items.clear();
  ui().CollectDrawList(items, {540, 960});
  EXPECT_NEAR(items[2].color.r, button->pressedTint.r, 1e-5f);
}

TEST_F(UiTest, DataBindingToAMissingMethodIsRefused) {
  const auto object = engine::json::parse(R"({"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "Clicker"}],
    "children": [{"name": "Btn", "components": [
      {"type": "RectTransform", "anchoredPosition": [10, 20], "sizeDelta": [300, 120]},
      {"type": "Button", "target": {"ref": "Canvas", "component": "Clicker"}, "method": "Tapp"}]}]})");
  try {
    engine::CheckObjectData(object, "scenes/Ui.json");
    ADD_FAILURE() << "accepted";
  } catch (const engine::DataError& e) {
    EXPECT_EQ(e.pointer(), "/children/0/components/1/method") << e.what();
  }

  // Spelled right it loads, with the anchored position on the transform.
  auto fixed = object;
  fixed["children"][0]["components"][1]["method"] = "Tap";
  engine::Template tmpl("test/Ui", "scenes/Ui.json", fixed);
  GameObject* root = Instantiate(scene(), tmpl);
  auto* rt = root->transform()->Find("Btn")->gameObject()->GetComponent<RectTransform>();
  EXPECT_EQ(rt->anchoredPosition(), glm::vec2(10, 20));
  EXPECT_EQ(rt->sizeDelta, glm::vec2(300, 120));
  auto* btn = rt->gameObject()->GetComponent<Button>();
  btn->Click();
  EXPECT_EQ(root->GetComponent<Clicker>()->clicks, 1);
}

}  // namespace
