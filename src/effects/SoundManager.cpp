#include "effects/SoundManager.h"

#include <algorithm>

#include "platform/io/Prefs.h"
#include "platform/render/Camera.h"
#include "platform/services/Services.h"
#include "platform/ui/Button.h"

namespace game {

namespace {
// Within this distance of the camera a rival is as loud as the player; beyond, it falls off as
// one over distance, down to a floor that keeps a nearby crash audible across the course.
constexpr float kFullVolumeDistance = 25.0f;
constexpr float kQuietestRival = 0.15f;
constexpr float kBoardingPitchStep = 0.06f;
constexpr float kHighestBoardingPitch = 2.0f;
// A stroke every 0.6 s at the slowest crew speed (9), twice as often at twice the speed.
constexpr float kOarStrokeAtUnitSpeed = 5.4f;
constexpr float kQuickestOarStroke = 0.22f;
constexpr float kSlowestOarStroke = 0.9f;

Audio& TheAudio() { return CurrentServices().audio(); }
}  // namespace

bool SoundManager::isSoundOn() { return Prefs::GetInt(kSoundKey, 1) != 0; }
bool SoundManager::isMusicOn() { return Prefs::GetInt(kMusicKey, 1) != 0; }
void SoundManager::SetSoundOn(bool on) { Prefs::SetInt(kSoundKey, on ? 1 : 0); }
void SoundManager::SetMusicOn(bool on) {
  Prefs::SetInt(kMusicKey, on ? 1 : 0);
  ApplyMusicSwitch();
}

void SoundManager::Play(std::string_view effect, float volume, float pitch) {
  if (!isSoundOn()) return;
  TheAudio().Play(effect, volume, pitch);
}

void SoundManager::PlayFromBoat(std::string_view effect, bool isPlayer, const glm::vec3& where, float pitch) {
  float volume = 1.0f;
  const Camera* camera = Camera::main();
  if (!isPlayer && camera) {
    const float distance = glm::distance(camera->transform()->position(), where);
    volume = std::clamp(kFullVolumeDistance / std::max(distance, kFullVolumeDistance), kQuietestRival, 1.0f);
  }
  Play(effect, volume, pitch);
}

float SoundManager::BoardingPitch(int crew) {
  return std::min(1.0f + kBoardingPitchStep * static_cast<float>(std::max(crew - 1, 0)), kHighestBoardingPitch);
}

float SoundManager::OarStrokeInterval(float speed) {
  if (speed <= 0.0f) return kSlowestOarStroke;
  return std::clamp(kOarStrokeAtUnitSpeed / speed, kQuickestOarStroke, kSlowestOarStroke);
}

void SoundManager::ApplyMusicSwitch() {
  if (isMusicOn())
    TheAudio().PlayMusic(kRaceMusic);
  else
    TheAudio().StopMusic();
}

void SoundManager::OnSceneLoaded(Scene& scene) {
  for (const auto& object : scene.objects())
    for (Button* button : object->GetComponents<Button>()) {
      auto bound = std::move(button->onClick);
      button->onClick = [bound = std::move(bound)] {
        Play("button");
        if (bound) bound();
      };
    }
  ApplyMusicSwitch();
}

}  // namespace game
