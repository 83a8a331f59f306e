/*
 * Holds plain values that carry scene data into the effect code; EffectManager keeps Effectclass
 * records as members and passes them by reference to its spawners. Each Reflect pairs a member
 * with a string key, so a new member stays unknown to the Reflector until it gets a Field call.
 */
#pragma once
// Effect records the scene fills in: what to spawn, where, and for how long.
#include "game/Common.h"
#include "platform/render/Material.h"

namespace game {

struct Effectclass {
  std::string About;
  // May be left unset: EffectManager::ExecuterEffect then returns null instead of an instance.
  TemplateRef EffectTemplate;
  Ref<Transform> EffectParent;
  glm::vec3 EffectOffset{0.0f};
  float DestroyTime = 3.0f;

  void Reflect(Reflector& r) {
    r.Field("About", About)
        .Field("EffectTemplate", EffectTemplate)
        .Field("EffectParent", EffectParent)
        .Field("EffectOffset", EffectOffset)
        .Field("DestroyTime", DestroyTime);
  }
};

struct AnimationEffectclass {
  std::string About;
  std::string AnimationName;
  float effecttime = 3.0f;
  std::vector<Ref<GameObject>> ObjectNeedtoStart;

  void Reflect(Reflector& r) {
    r.Field("About", About)
        .Field("AnimationName", AnimationName)
        .Field("effecttime", effecttime)
        .Field("ObjectNeedtoStart", ObjectNeedtoStart);
  }
};

// Declared for the scene editor; no effect reads them yet.
struct BorderEffectclass {
  std::string About;
  // Shared ownership: the record keeps its material alive, and const stops changes to it through
  // this pointer.
  std::shared_ptr<const Material> SelectedItemMaterial;
  std::shared_ptr<const Material> DefaultItemMaterial;
  std::shared_ptr<const Material> LRmat;

  void Reflect(Reflector& r) {
    r.Field("About", About)
        .Field("SelectedItemMaterial", SelectedItemMaterial)
        .Field("DefaultItemMaterial", DefaultItemMaterial)
        .Field("LRmat", LRmat);
  }
};

struct Effectclass1 {
  glm::vec4 EffectColor{1.0f};
  float EffectTime = 0.0f;

  void Reflect(Reflector& r) { r.Field("EffectColor", EffectColor).Field("EffectTime", EffectTime); }
};

}  // namespace game
