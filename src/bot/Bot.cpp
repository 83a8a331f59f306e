#include "bot/Bot.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "boats/PlayerControl.h"
#include "bot/RunnerStrategy.h"
#include "movement/PlayerMovementDragSpline.h"
#include "movement/WalkerController.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "race/GameManager.h"
#include "race/TagHandler.h"
#include "runner/PlayerController.h"

namespace game {

namespace {

constexpr float kReactionSeconds = 0.6f;  // a person looks before tapping
// Sideways lean a drag may set: the most is a quick swipe, and less than the least is not worth
// holding the finger down for.
constexpr float kMaxLean = 1.0f;
constexpr float kMinLean = 0.02f;
constexpr float kMinDrag = 0.25f;  // reference pixels; the walker ignores shorter drags
// The boat's path is planned afresh at least this often (frames), and at once when the boat is
// this far (units) off it.
constexpr int kReplanFrames = 4;
constexpr float kOffPlan = 0.5f;

Button* FindButton(Scene& scene, const char* method) {
  for (const auto& obj : scene.objects()) {
    if (obj->IsDestroying() || !obj->activeInHierarchy()) continue;
    if (auto* b = obj->GetComponent<Button>(); b && b->method == method && b->IsInteractable()) return b;
  }
  return nullptr;
}

}  // namespace

void Bot::Press(glm::vec2 at, std::vector<InputEvent>& out) {
  pointer_ = at;
  InputEvent e;
  e.type = InputEvent::Type::PointerDown;
  e.position = at;
  out.push_back(e);
  held_ = true;
}

void Bot::Release(std::vector<InputEvent>& out) {
  if (!held_) return;
  InputEvent e;
  e.type = InputEvent::Type::PointerUp;
  e.position = pointer_;
  out.push_back(e);
  held_ = false;
}

void Bot::TapButton(const char* method, float now, std::vector<InputEvent>& out) {
  if (tapPending_) {
    Release(out);
    tapPending_ = false;
    return;
  }
  if (now - stateSince_ < kReactionSeconds) return;
  Scene* scene = Engine::Get().scene();
  Button* button = scene ? FindButton(*scene, method) : nullptr;
  if (!button) return;
  auto* rect = button->GetComponent<RectTransform>();
  if (!rect) return;
  Release(out);
  Press(rect->ComputeScreenRect().center(), out);
  tapPending_ = true;
}

// The plan is made afresh a few times a second and whenever what it was made for no longer
// holds; in between the boat follows it (a plan looks three seconds ahead, and rocks and
// passengers stay where they are).
bool Bot::PlanIsStale(const PlayerControl& player) const {
  if (plan_.empty() || framesSincePlan_ + 1 >= kReplanFrames) return true;
  // Taking off or landing changes how far the boat can steer; a passenger more or less changes
  // its pace and whether there is room aboard.
  if (view_.grounded != plannedGrounded_ || player.CreatedHumans.size() != plannedAboard_) return true;
  // Pushed off the path (a bump, a rock): the plan no longer starts where the boat is.
  float x = plan_.front().x;
  if (view_.boat.z < plan_.front().y) {
    const float t = (view_.boat.z - planFrom_.y) / std::max(1e-3f, plan_.front().y - planFrom_.y);
    x = planFrom_.x + std::clamp(t, 0.0f, 1.0f) * (plan_.front().x - planFrom_.x);
  } else if (!BoatStrategy::PlanX(plan_, view_.boat.z, x)) {
    return true;
  }
  return std::abs(view_.boat.x - x) > kOffPlan;
}

void Bot::Replan(float now, const PlayerControl& player) {
  lookout_.Survey(player, view_);
  if (!skill_->Exact()) attention_.Filter(now, view_);
  view_.previous.swap(plan_);  // the last plan is the one to stick to; its storage is reused
  planner_.Plan(view_, plan_);
  planFrom_ = glm::vec2(view_.boat.x, view_.boat.z);
  plannedGrounded_ = view_.grounded;
  plannedAboard_ = player.CreatedHumans.size();
  framesSincePlan_ = 0;
}

// The sideways lean that follows the planned path: the walker turns lean into speed (lean × its
// pace, less in the air); pushes and momentum carried through the air move the boat too, so the
// lean makes up the difference.
float Bot::ExactLean(const CharacterWalkerController& walker) const {
  const float wanted = BoatStrategy::SideVelocity(view_, plan_);
  const float drift = walker.AdditionalForce.x + walker.GetMomentum().x;
  const float share = walker.IsGrounded() ? 1.0f : std::max(0.1f, walker.airControl);
  return (wanted - drift) / (std::max(1.0f, walker.movementSpeed) * share);
}

// A person steers for a point some way along the path from where the boat seemed to be a moment
// ago, sees only the boat's motion (not the pushes behind it), and swipes now and then, holding
// each swipe's lean in between.
float Bot::PersonsLean(float now, const CharacterWalkerController& walker) {
  const float seenX = thumb_.SeenX(now, view_.boat.x);
  if (!thumb_.Due(now)) return swipeLean_;
  const float lead = std::max(static_cast<float>(BoatStrategy::kLeadSlices) * BoatStrategy::kSliceLength,
                              skill_->aimLeadSeconds * view_.forwardSpeed);
  const float wanted = BoatStrategy::SideVelocity(glm::vec2(seenX, view_.boat.z), view_.forwardSpeed, plan_, lead);
  const float share = walker.IsGrounded() ? 1.0f : std::max(0.1f, walker.airControl);
  const float meant = std::clamp(wanted / (std::max(1.0f, walker.movementSpeed) * share), -kMaxLean, kMaxLean);
  swipeLean_ = thumb_.Swipe(now, meant);
  return swipeLean_;
}

// Follows the planned path through the drag, which sets the sideways lean.
void Bot::Steer(float now, std::vector<InputEvent>& out) {
  const GameManager* gm = GameManager::Instance();
  PlayerControl* player = nullptr;
  if (gm && gm->playerObject) player = gm->playerObject->gameObject()->GetComponent<PlayerControl>();
  if (!player || !player->CW) return;
  lookout_.Sense(*player, view_);
  if (PlanIsStale(*player))
    Replan(now, *player);
  else
    ++framesSincePlan_;
  const CharacterWalkerController& walker = *player->CW;
  const float lean = std::clamp(skill_->Exact() ? ExactLean(walker) : PersonsLean(now, walker), -kMaxLean, kMaxLean);
  if (std::abs(lean) < kMinLean) {
    Release(out);  // letting go stops the sideways motion
    return;
  }
  const float perPixel = std::max(1e-4f, walker.currentSensitivity * gm->MobileLEanMuliplier);
  float dragRef = lean / perPixel;
  if (std::abs(dragRef) < kMinDrag) dragRef = std::copysign(kMinDrag, dragRef);
  DragBy(dragRef, out);
}

// Moves the held pointer sideways by `dragRef` reference pixels. A finger that would leave the
// screen lifts; the next frame it presses again on the side it has most room to move from (the
// press itself drags nothing).
void Bot::DragBy(float dragRef, std::vector<InputEvent>& out) {
  const glm::vec2 screen = Engine::Get().input().screenSize();
  const float dragPx = dragRef * screen.x / 1080.0f;
  if (!held_) {
    Press(glm::vec2(screen.x * (dragRef > 0.0f ? 0.2f : 0.8f), screen.y * 0.7f), out);
    return;
  }
  if (pointer_.x + dragPx < 0.0f || pointer_.x + dragPx > screen.x) {
    Release(out);
    return;
  }
  pointer_.x += dragPx;
  InputEvent e;
  e.type = InputEvent::Type::PointerMove;
  e.position = pointer_;
  out.push_back(e);
}

void Bot::SteerRunner(const PlayerController& runner, std::vector<InputEvent>& out) {
  const std::optional<float> x = RunnerStrategy::DesiredX(runner);
  const float drag = x ? RunnerStrategy::DragToward(runner, *x) : 0.0f;
  if (drag == 0.0f) {
    Release(out);  // the runner keeps its place with the finger up
    return;
  }
  DragBy(drag, out);
}

// The drag ride has nothing to fetch: sway from side to side across the rider's range.
void Bot::SwayRider(float now, const PlayerMovementDragSpline& rider, std::vector<InputEvent>& out) {
  constexpr float kSwayWidth = 5.0f, kSwayRate = 0.9f, kMaxDrag = 40.0f;
  const float goal = kSwayWidth * std::sin((now - stateSince_) * kSwayRate);
  const float error = goal - rider.targetvector.x;
  if (rider.currentSensitivity <= 0.0f || std::abs(error) < 0.05f) return;
  float drag = std::clamp(error / rider.currentSensitivity, -kMaxDrag, kMaxDrag);
  if (std::abs(drag) < 0.2f) drag = std::copysign(0.2f, drag);  // shorter drags are ignored
  DragBy(drag, out);
}

void Bot::Collect(float now, std::vector<InputEvent>& out) {
  const GameManager* gm = GameManager::Instance();
  if (!gm) return;
  const int state = static_cast<int>(gm->currentGameState);
  if (state != lastState_) {
    const bool decided = state == static_cast<int>(GameStat::COMPLETED) || state == static_cast<int>(GameStat::OVER);
    if (decided) ++racesDecided_;
    lastState_ = state;
    stateSince_ = now;
    tapPending_ = false;
    plan_.clear();
    lookout_.Reset();  // a new race may be a new scene
    attention_.Reset();
    thumb_.Reset();
    swipeLean_ = 0.0f;
    Release(out);
  }
  switch (gm->currentGameState) {
    case GameStat::START:
      TapButton("TapToPlay", now, out);
      break;
    case GameStat::PLAYING:
      // Each playable scene has its own mover; the boat is the default.
      if (const PlayerController* runner = PlayerController::Instance())
        SteerRunner(*runner, out);
      else if (const PlayerMovementDragSpline* rider = PlayerMovementDragSpline::Instance())
        SwayRider(now, *rider, out);
      else
        Steer(now, out);
      break;
    case GameStat::COMPLETED:
    case GameStat::OVER:
      if (racesDecided_ < racesWanted_) TapButton("OnPressedRestart", now, out);
      break;
    default:
      break;
  }
}

}  // namespace game
