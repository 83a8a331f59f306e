/*
 * Places child rectangles in a column below the top padding and measures the height they need.
 * Both jobs go through the same row walk, so they agree on which children count.
 */
#include "platform/ui/LayoutGroup.h"

#include "platform/core/GameObject.h"
#include "platform/io/Reflect.h"
#include "platform/ui/RectTransform.h"

namespace engine {

void RectOffset::Reflect(Reflector& r) {
  r.Field("left", left);
  r.Field("right", right);
  r.Field("top", top);
  r.Field("bottom", bottom);
}

void VerticalLayoutGroup::Reflect(Reflector& r) {
  r.Field("spacing", spacing);
  r.Field("padding", padding);
  r.Field("childAlignment", childAlignment);
  r.Field("controlChildWidth", controlChildWidth);
}

namespace {
// Horizontal column of an alignment: 0 left, 0.5 centre, 1 right.
float Column(TextAnchor a) { return static_cast<float>(static_cast<int>(a) % 3) * 0.5f; }

// Children that are inactive, being destroyed or without a RectTransform take no space and leave
// no gap.
template <class F>
void ForEachRow(const Transform* parent, F&& f) {
  for (Transform* child : parent->children()) {
    GameObject* go = child->gameObject();
    if (!go->activeSelf() || go->IsDestroying()) continue;
    if (auto* rt = go->GetComponent<RectTransform>()) f(*rt);
  }
}
}  // namespace

void VerticalLayoutGroup::ApplyLayout() {
  float y = padding.top;
  const float col = Column(childAlignment);
  ForEachRow(transform(), [&](RectTransform& rt) {
    const float h = rt.sizeDelta.y;
    float x = 0.0f;
    if (controlChildWidth) {
      rt.SetAnchors({0.0f, 1.0f}, {1.0f, 1.0f});
      rt.sizeDelta.x = -(padding.left + padding.right);
      // With padding 10 left and 30 right and a centred pivot, the width shrinks by 40 and x is 10
      // - 20 = -10, which leaves the child 10 in from the left.
      x = padding.left - rt.pivot.x * (padding.left + padding.right);
    } else {
      rt.SetAnchors({col, 1.0f}, {col, 1.0f});
      const float w = rt.sizeDelta.x;
      if (col == 0.0f)
        x = padding.left + rt.pivot.x * w;
      else if (col == 1.0f)
        x = -padding.right - (1.0f - rt.pivot.x) * w;
      else
        x = (padding.left - padding.right) * 0.5f + (rt.pivot.x - 0.5f) * w;
    }
    // y counts downwards, so it is negated. With top padding 20, height 100 and a centred pivot,
    // the first row sits at -70.
    rt.SetAnchoredPosition({x, -(y + (1.0f - rt.pivot.y) * h)});
    y += h + spacing;
  });
}

float VerticalLayoutGroup::ContentHeight() const {
  float h = padding.top + padding.bottom;
  int rows = 0;
  ForEachRow(transform(), [&](RectTransform& rt) {
    h += rt.sizeDelta.y;
    ++rows;
  });
  // Spacing lies only between rows: three rows add two gaps, and an empty group is just its
  // padding.
  return rows > 1 ? h + spacing * static_cast<float>(rows - 1) : h;
}

}  // namespace engine
