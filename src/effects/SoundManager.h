#pragma once
// The game's one front to the audio service: which sound each moment of the race makes, how
// loud a rival's is from where the camera stands, and the player's sound and music switches
// (effects stay silent while sound is off, the music plays only while music is on).
#include <string_view>

#include "game/Common.h"

namespace game {

class SoundManager {
 public:
  static constexpr const char* kSoundKey = "isSoundOn";
  static constexpr const char* kMusicKey = "isMusicOn";
  static constexpr const char* kRaceMusic = "race";

  static bool isSoundOn();
  static bool isMusicOn();
  static void SetSoundOn(bool on);
  static void SetMusicOn(bool on);

  static void Play(std::string_view effect, float volume = 1.0f, float pitch = 1.0f);
  // The player's boat is heard at full volume; a rival's falls off with its distance from the
  // camera, so the crowd behind does not drown the player's own race.
  static void PlayFromBoat(std::string_view effect, bool isPlayer, const glm::vec3& where, float pitch = 1.0f);
  // A boarding rises in pitch with the crew it makes, so a growing crew is heard growing.
  static float BoardingPitch(int crew);
  // Seconds between oar strokes at a boat speed: quicker strokes as the boat goes faster.
  static float OarStrokeInterval(float speed);

  // Starts or stops the race music as the switch says.
  static void ApplyMusicSwitch();
  // A scene became active: its buttons click and the music follows the switch.
  static void OnSceneLoaded(Scene& scene);
};

}  // namespace game
