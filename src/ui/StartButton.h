#pragma once
// How the race is started from the start screen.
namespace game {

enum class StartButton : int { SIMPLE = 0, SLIDE = 1 };

}  // namespace game
