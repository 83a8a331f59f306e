#include "platform/ui/UiModule.h"

#include <algorithm>

#include "platform/core/GameObject.h"
#include "platform/input/Input.h"
#include "platform/io/Registry.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiRenderer.h"

namespace engine {

void RegisterUiComponents() {
  auto& reg = ComponentRegistry::Get();
  reg.Add<Canvas>();
  reg.Add<RectTransform>();
  reg.Add<UiText>();
  reg.Add<UiImage>();
  reg.Add<Button>();
  reg.Add<CanvasGroup>();
  reg.Add<VerticalLayoutGroup>();
  SetScreenPass({IsOnCanvas, DrawUi, DrawOverlayText});  // the renderer draws canvases through this
}

void UiModule::AddCanvas(Canvas* canvas) { canvases_.emplace_back(canvas); }

void UiModule::CollectRootCanvases(std::vector<Canvas*>& roots) {
  std::erase_if(canvases_, [](const Ref<Canvas>& c) { return !c; });
  roots.clear();
  for (const Ref<Canvas>& ref : canvases_) {
    Canvas* c = ref.get();
    if (!c->IsActiveAndEnabled()) continue;
    // A canvas inside another is part of that one's tree, not a root of its own.
    const Transform* parent = c->transform()->parent();
    bool nested = false;
    for (; parent && !nested; parent = parent->parent()) nested = parent->gameObject()->GetComponent<Canvas>();
    if (!nested) roots.push_back(c);
  }
  // Stable, and without the temporary buffer std::stable_sort would allocate: a handful of canvases.
  for (size_t i = 1; i < roots.size(); ++i)
    for (size_t j = i; j > 0 && roots[j]->sortingOrder < roots[j - 1]->sortingOrder; --j)
      std::swap(roots[j], roots[j - 1]);
}

namespace {
struct WalkState {
  UiFrame frame;
  float alpha = 1.0f;
  bool interactable = true;
};

template <class F>
void WalkObject(GameObject& obj, const WalkState& parent, bool isRoot, F& visit) {
  if (!obj.activeSelf() || obj.IsDestroying()) return;
  WalkState s = parent;
  if (!isRoot)
    if (auto* rt = obj.GetComponent<RectTransform>()) s.frame = rt->ChildFrame(parent.frame);
  obj.ForEachComponent<CanvasGroup>([&](const CanvasGroup* g) {
    s.alpha *= g->alpha;
    s.interactable = s.interactable && g->interactable;
  });
  visit(obj, s);
  for (Transform* child : obj.transform()->children()) WalkObject(*child->gameObject(), s, false, visit);
}
}  // namespace

template <class F>
void UiModule::Walk(glm::ivec2 screen, F&& visit) {
  // Layouts are walked every frame, so the root list keeps its storage; a walk begun from inside
  // another (none today) gets a list of its own.
  std::vector<Canvas*> nested;
  std::vector<Canvas*>& roots = walking_ ? nested : roots_;
  struct Flag {
    bool& on;
    const bool was;
    ~Flag() { on = was; }
  } flag{walking_, walking_};
  walking_ = true;
  CollectRootCanvases(roots);
  for (Canvas* canvas : roots) {
    WalkState root;
    root.frame = UiFrame::ForCanvas(*canvas, screen);
    WalkObject(*canvas->gameObject(), root, true, visit);
  }
}

namespace {
// Lays out the visible lists of a subtree, parents before children, so nested lists see their
// own rows placed. Lists need no screen frames, so this walk computes none.
void LayoutObject(GameObject& obj) {
  if (!obj.activeSelf() || obj.IsDestroying()) return;
  obj.ForEachComponent<VerticalLayoutGroup>([](VerticalLayoutGroup* g) {
    if (g->enabled()) g->ApplyLayout();
  });
  for (Transform* child : obj.transform()->children()) LayoutObject(*child->gameObject());
}
}  // namespace

void UiModule::ApplyLayouts() {
  // The same root list as Walk, and its storage (a walk's own visitors may lay out again).
  std::vector<Canvas*> nested;
  std::vector<Canvas*>& roots = walking_ ? nested : roots_;
  CollectRootCanvases(roots);
  for (Canvas* canvas : roots) LayoutObject(*canvas->gameObject());
}

void UiModule::CollectDrawList(std::vector<UiDrawItem>& out, glm::ivec2 screen) {
  ApplyLayouts();
  auto visit = [&](GameObject& obj, const WalkState& s) {
    const UiRect rect = s.frame.ToScreen();
    const float pixels = s.frame.canvasScale * std::abs(s.frame.scale.y);
    if (auto* img = obj.GetComponent<UiImage>(); img && img->enabled()) {
      UiDrawItem item;
      item.kind = UiDrawItem::Kind::Image;
      item.rect = rect;
      item.color = img->color;
      if (auto* b = obj.GetComponent<Button>(); b && b->enabled()) {
        if (!b->interactable || !s.interactable)
          item.color *= b->disabledTint;
        else if (b->pressed())
          item.color *= b->pressedTint;
      }
      item.color.a *= s.alpha;
      item.sprite = img->sprite;
      item.cornerRadius = img->cornerRadius * pixels;
      item.z = static_cast<int>(out.size());
      item.source = &obj;
      out.push_back(std::move(item));
    }
    if (auto* txt = obj.GetComponent<UiText>(); txt && txt->enabled() && !txt->text.empty()) {
      UiDrawItem item;
      item.kind = UiDrawItem::Kind::Text;
      item.rect = rect;
      item.color = txt->color;
      item.color.a *= s.alpha;
      item.text = txt->text;
      item.fontSize = txt->fontSize * pixels;
      item.alignment = txt->alignment;
      item.outline = txt->outline;
      item.outlineColor = txt->outlineColor * glm::vec4(1, 1, 1, s.alpha);
      item.shadow = txt->shadow;
      item.shadowColor = txt->shadowColor * glm::vec4(1, 1, 1, s.alpha);
      item.z = static_cast<int>(out.size());
      item.source = &obj;
      out.push_back(std::move(item));
    }
  };
  Walk(screen, visit);
}

const Component* UiModule::HitTest(glm::vec2 point, glm::ivec2 screen) {
  ApplyLayouts();
  const Component* top = nullptr;
  // Later in paint order is higher on screen, so the last hit wins.
  auto visit = [&](GameObject& obj, const WalkState& s) {
    const Component* taker = nullptr;
    if (auto* b = obj.GetComponent<Button>(); b && b->enabled())
      taker = b;
    else if (auto* img = obj.GetComponent<UiImage>(); img && img->enabled() && img->raycastTarget)
      taker = img;
    if (taker && obj.GetComponent<RectTransform>() && s.frame.ToScreen().Contains(point)) top = taker;
  };
  Walk(screen, visit);
  return top;
}

bool UiModule::OnUiPointerPressed(glm::vec2 screen) {
  Input& input = CurrentInput();
  const Component* hit = HitTest(screen, input.screenSize());
  if (!hit) return false;
  input.ConsumePressForUi();
  if (auto* b = dynamic_cast<const Button*>(hit); b && b->IsInteractable()) {
    Button* button = const_cast<Button*>(b);
    if (Button* old = held_.get()) old->pressed_ = false;
    held_ = button;
    button->pressed_ = true;
  }
  return true;
}

void UiModule::Animate(float) {
  ApplyLayouts();
  Button* b = held_.get();
  if (!b) return;
  Input& input = CurrentInput();
  if (input.GetMouseButton()) {
    // A button switched off or hidden while held lets the press go without firing.
    if (!b->IsActiveAndEnabled()) {
      b->pressed_ = false;
      held_ = nullptr;
    }
    return;
  }
  b->pressed_ = false;
  held_ = nullptr;
  if (!b->IsActiveAndEnabled() || !b->IsInteractable()) return;
  auto* rt = b->GetComponent<RectTransform>();
  if (rt && rt->ComputeScreenRect(input.screenSize()).Contains(input.mousePosition())) b->Click();
}

}  // namespace engine
