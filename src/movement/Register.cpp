#include "game/Common.h"
#include "game/GameRegistry.h"
#include "movement/OrbitCamera.h"
#include "movement/PlatfromController.h"
#include "movement/PlayerMovementDragSpline.h"
#include "movement/WalkerController.h"

namespace game {

namespace {

template <class T>
void RegisterWalker() {
  ComponentRegistry::Get().Add<T>();
  // The scene's finger-drag binding reaches the walker by name.
  MethodRegistry::Get().Register<BasicWalkerController>(T::kTypeName, "PlayerMoveInput",
                                                        &BasicWalkerController::PlayerMoveInput);
}

}  // namespace

// Component types of this folder, for data files, and the methods data may call by name.
void RegisterMovementComponents() {
  RegisterWalker<BasicWalkerController>();
  RegisterWalker<CharacterWalkerController>();
  RegisterWalker<CameraWalkerController>();
  ComponentRegistry::Get().Add<OrbitCamera>();
  ComponentRegistry::Get().Add<PlatfromController>();
  ComponentRegistry::Get().Add<PlayerMovementDragSpline>();

  auto& methods = MethodRegistry::Get();
  using Spline = PlayerMovementDragSpline;
  methods.Register<Spline>(Spline::kTypeName, "PlayerMoveInput", &Spline::PlayerMoveInput);
  methods.Register<Spline>(Spline::kTypeName, "DoRoundRotate", &Spline::DoRoundRotate);
  methods.Register<Spline>(Spline::kTypeName, "DoRotateTowardsMovement", &Spline::DoRotateTowardsMovement);
}

}  // namespace game
