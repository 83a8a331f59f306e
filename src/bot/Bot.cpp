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
constexpr float kLookAhead = 22.0f;       // world units ahead the bot plans for
constexpr float kRockClearance = 1.8f;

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

// Where the boat should be: over the nearest passenger ahead while there is room aboard, and
// never in line with a rock close ahead.
float Bot::DesiredX(const PlayerControl& player) const {
  const glm::vec3 me = player.transform()->position();
  const GameManager* gm = GameManager::Instance();
  const bool room = gm && player.data_itemcount < gm->FullBoatAmount;
  float target = 0.0f;
  float bestDz = kLookAhead;
  std::vector<glm::vec3> rocks;
  for (const auto& obj : Engine::Get().scene()->objects()) {
    if (obj->IsDestroying() || !obj->activeInHierarchy()) continue;
    const glm::vec3 p = obj->transform()->position();
    const float dz = p.z - me.z;
    if (dz < 0.5f || dz > kLookAhead) continue;
    if (obj->CompareTag(TagHandler::RockTag)) rocks.push_back(p);
    if (room && obj->CompareTag(TagHandler::PickItemTag) && dz < bestDz) {
      bestDz = dz;
      target = p.x;
    }
  }
  if (bestDz >= kLookAhead) target = me.x;  // nothing to fetch: hold the line
  for (const glm::vec3& rock : rocks) {
    if (rock.z - me.z > 12.0f || std::abs(rock.x - target) > kRockClearance) continue;
    target = rock.x + (target >= rock.x ? kRockClearance + 0.4f : -(kRockClearance + 0.4f));
  }
  return std::clamp(target, -player.XClamp + 0.5f, player.XClamp - 0.5f);
}

void Bot::Steer(float, std::vector<InputEvent>& out) {
  const GameManager* gm = GameManager::Instance();
  PlayerControl* player = nullptr;
  if (gm && gm->playerObject) player = gm->playerObject->gameObject()->GetComponent<PlayerControl>();
  if (!player || !player->CW) return;
  const float error = DesiredX(*player) - player->transform()->position().x;
  if (std::abs(error) < 0.25f) {
    Release(out);  // letting go stops the sideways motion
    return;
  }
  // The drag sets the sideways speed: drag x (reference px) × sensitivity × lean × speed.
  const float wantedSpeed = std::clamp(error * 2.5f, -8.0f, 8.0f);
  const float perPixel = std::max(
      0.01f, player->CW->currentSensitivity * gm->MobileLEanMuliplier * std::max(1.0f, player->CW->movementSpeed));
  float dragRef = wantedSpeed / perPixel;
  if (std::abs(dragRef) < 0.25f) dragRef = std::copysign(0.25f, dragRef);  // shorter drags are ignored
  DragBy(dragRef, out);
}

// Moves the held pointer sideways by `dragRef` reference pixels; a finger that would leave the
// screen lifts and presses again at the home spot instead (that frame drags nothing).
void Bot::DragBy(float dragRef, std::vector<InputEvent>& out) {
  const glm::vec2 screen = Engine::Get().input().screenSize();
  const float dragPx = dragRef * screen.x / 1080.0f;
  const glm::vec2 home(screen.x * 0.5f, screen.y * 0.75f);
  if (!held_ || pointer_.x + dragPx < 0.0f || pointer_.x + dragPx > screen.x) {
    Release(out);
    Press(home, out);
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
