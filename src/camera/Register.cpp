/*
 * Makes the camera components creatable from data and binds their methods to the class and method
 * names that data uses.
 */
#include "camera/CameraAnimator.h"
#include "camera/CameraFollower.h"
#include "game/Common.h"
#include "game/GameRegistry.h"

namespace game {

// Component types of this folder, for data files, and the methods data may call by name.
void RegisterCameraComponents() {
  ComponentRegistry::Get().Add<CameraAnimator>();
  ComponentRegistry::Get().Add<CameraFollower>();
  auto& m = MethodRegistry::Get();
  // The strings are the names data must match; renaming a C++ method does not change them, so
  // existing data keeps working as long as they stay.
  m.Register<CameraAnimator>("CameraAnimator", "DoHomeToPlay", &CameraAnimator::DoHomeToPlay);
  m.Register<CameraAnimator>("CameraAnimator", "DoFinishCamPlay", &CameraAnimator::DoFinishCamPlay);
  m.Register<CameraAnimator>("CameraAnimator", "DoFallCamera", &CameraAnimator::DoFallCamera);
  m.Register<CameraAnimator>("CameraAnimator", "DoMainCamera", &CameraAnimator::DoMainCamera);
  m.Register<CameraAnimator>("CameraAnimator", "OnCountDownStartsCamera", &CameraAnimator::OnCountDownStartsCamera);
  m.Register<CameraAnimator>("CameraAnimator", "OnWalkCamera", &CameraAnimator::OnWalkCamera);
  m.Register<CameraAnimator>("CameraAnimator", "OnPlayCamera", &CameraAnimator::OnPlayCamera);
  m.Register<CameraAnimator>("CameraAnimator", "OnWinGameCamera", &CameraAnimator::OnWinGameCamera);
  // OnRailCamera has an empty body, so data may call it by name and no shot changes.
  m.Register<CameraAnimator>("CameraAnimator", "OnRailCamera", &CameraAnimator::OnRailCamera);
  m.Register<CameraAnimator>("CameraAnimator", "SpeedUpCamera", &CameraAnimator::SpeedUpCamera);
  // Shares its method name with the entry above, and the class name tells them apart: that one
  // switches the target for a second, this one dips the follow rate.
  m.Register<CameraFollower>("CameraFollower", "SpeedUpCamera", &CameraFollower::SpeedUpCamera);
}

}  // namespace game
