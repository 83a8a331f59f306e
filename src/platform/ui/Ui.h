#pragma once
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiModule.h"

namespace engine {
// Registers Canvas, RectTransform, UiText, UiImage, Button, CanvasGroup and VerticalLayoutGroup.
void RegisterUiComponents();
}  // namespace engine
