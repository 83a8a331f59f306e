#pragma once
// The scene's animation system: advances every active, enabled animator (and camera director)
// once a frame, in the order they were last switched on, right after the tweens.
#include <vector>

#include "platform/core/Ref.h"
#include "platform/core/Scene.h"

namespace engine {

class Animator;

class AnimModule : public SceneModule {
 public:
  explicit AnimModule(Scene&) {}
  void Add(Animator* animator);
  // Off the list while switched off (a pooled object waiting to be handed out, say): it is not looked at
  // every frame. Back at the end of the list when switched on again.
  void Remove(Animator* animator);
  void Animate(float dt) override;
  size_t count() const { return animators_.size(); }

 private:
  std::vector<Ref<Animator>> animators_;
};

}  // namespace engine
