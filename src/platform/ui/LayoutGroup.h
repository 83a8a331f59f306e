#pragma once
// Stacks the active children of a UI object top to bottom, in hierarchy order (result rows,
// menus). Each child keeps its own height (sizeDelta.y); with controlChildWidth the children
// span the parent's width inside the padding, else they keep their width and align.
#include "platform/core/Component.h"
#include "platform/ui/Graphics.h"

namespace engine {

class Reflector;

struct RectOffset {
  float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
  void Reflect(Reflector& r);
};

class VerticalLayoutGroup : public Behaviour {
  ENGINE_COMPONENT(VerticalLayoutGroup)
 public:
  float spacing = 0.0f;
  RectOffset padding;
  TextAnchor childAlignment = TextAnchor::UpperCenter;  // horizontal part used when not controlling width
  bool controlChildWidth = true;

  void Reflect(Reflector& r) override;
  // Writes the children's anchors, pivot-relative positions and (with controlChildWidth) widths.
  void ApplyLayout();
  // Total height the active rows take, padding included.
  float ContentHeight() const;
};

}  // namespace engine
