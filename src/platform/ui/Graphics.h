#pragma once
// What a UI object shows: a text and an image (a sprite, or a plain colour, with rounded corners).
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/Component.h"
#include "platform/io/Reflect.h"
#include "platform/render/Sprite.h"
#include "platform/render/TextAnchor.h"

namespace engine {

class UiText : public Behaviour {
  ENGINE_COMPONENT(UiText)
 public:
  std::string text;
  float fontSize = 48.0f;  // canvas units (pixels at the reference resolution)
  glm::vec4 color{1.0f};
  TextAnchor alignment = TextAnchor::MiddleCenter;
  bool outline = false;
  glm::vec4 outlineColor{0.0f, 0.0f, 0.0f, 1.0f};
  bool shadow = false;
  glm::vec4 shadowColor{0.0f, 0.0f, 0.0f, 0.5f};

  // The same text again changes nothing (and allocates nothing); a new one reuses the storage.
  void SetText(std::string_view t) {
    if (text != t) text.assign(t);
  }
  void Reflect(Reflector& r) override;
};

class UiImage : public Behaviour {
  ENGINE_COMPONENT(UiImage)
 public:
  std::shared_ptr<const Sprite> sprite;  // null: a plain colour fill
  glm::vec4 color{1.0f};                 // tints the sprite
  float cornerRadius = 0.0f;             // canvas units
  // When set, a press on this image goes to the UI (it is swallowed) instead of the world.
  bool raycastTarget = false;

  void Reflect(Reflector& r) override;
};

}  // namespace engine
