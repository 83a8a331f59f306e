#pragma once
#include "platform/anim/AnimModule.h"
#include "platform/anim/AnimationClip.h"
#include "platform/anim/AnimationCurve.h"
#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/anim/CameraDirector.h"

namespace engine {
// Registers Animator and CameraDirector.
void RegisterAnimComponents();
}  // namespace engine
