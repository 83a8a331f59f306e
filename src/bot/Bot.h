#pragma once
// The autopilot: plays through the same pointer a person uses. It taps the start button where
// it is drawn, then drags to steer toward passengers waiting on the water and around rocks (in
// the gate runner: toward the panel that leaves the larger count), and after a result presses
// restart while more races are wanted. Its skill says how well it steers the boat: exactly, or
// as a person does (see PlayerSkill.h).
#include <memory>

#include "bot/BoatStrategy.h"
#include "bot/HumanPlay.h"
#include "bot/PlayerSkill.h"
#include "game/Common.h"
#include "platform/input/Input.h"

namespace game {

class CharacterWalkerController;
class PlayerControl;
class PlayerController;
class PlayerMovementDragSpline;

class Bot : public InputSource {
 public:
  // racesWanted 0: play one race and stay on the result screen. A person's chance is drawn from
  // `seed` (the run's).
  explicit Bot(int racesWanted = 0, const PlayerSkill& skill = PlayerSkill::Expert(), uint64_t seed = 1)
      : racesWanted_(racesWanted), skill_(&skill), attention_(skill, seed), thumb_(skill, seed) {}
  void Collect(float now, std::vector<InputEvent>& out) override;
  // Races decided since the bot started (counted on the result screen).
  int racesDecided() const { return racesDecided_; }

 private:
  void TapButton(const char* method, float now, std::vector<InputEvent>& out);
  void Steer(float now, std::vector<InputEvent>& out);
  float ExactLean(const CharacterWalkerController& walker) const;
  float PersonsLean(float now, const CharacterWalkerController& walker);
  bool PlanIsStale(const PlayerControl& player) const;
  void Replan(float now, const PlayerControl& player);
  void DragBy(float dragRef, std::vector<InputEvent>& out);
  void SteerRunner(const PlayerController& runner, std::vector<InputEvent>& out);
  void SwayRider(float now, const PlayerMovementDragSpline& rider, std::vector<InputEvent>& out);
  void Press(glm::vec2 at, std::vector<InputEvent>& out);
  void Release(std::vector<InputEvent>& out);

  int racesWanted_;
  const PlayerSkill* skill_;
  int racesDecided_ = 0;
  int lastState_ = -1;
  float stateSince_ = 0.0f;
  bool held_ = false;
  bool tapPending_ = false;  // pressed a button last frame; release it now
  glm::vec2 pointer_{0.0f};
  // The boat's path as last planned, (x, z), and what the plan was made for.
  std::vector<glm::vec2> plan_;
  glm::vec2 planFrom_{0.0f};
  bool plannedGrounded_ = true;
  size_t plannedAboard_ = 0;
  int framesSincePlan_ = 0;
  BoatStrategy::View view_;
  BoatStrategy::Lookout lookout_;
  BoatStrategy::Planner planner_;
  Attention attention_;
  Thumb thumb_;
  float swipeLean_ = 0.0f;  // the lean the last swipe set, held until the next
};

}  // namespace game
