#include "bot/RunnerStrategy.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "race/TagHandler.h"
#include "runner/Gates.h"
#include "runner/PlayerController.h"

namespace game {

namespace {

struct Choice {
  float dz = 0.0f;
  float x = 0.0f;
  int count = -1;
};

// Panels of open gates ahead, grouped by gate: the best panel of each.
std::map<const Mainblock*, Choice> BestPanels(const PlayerController& runner, const glm::vec3& me) {
  std::map<const Mainblock*, Choice> best;
  for (const auto& obj : Engine::Get().scene()->objects()) {
    if (obj->IsDestroying() || !obj->activeInHierarchy()) continue;
    const auto* panel = obj->GetComponent<ItemPartData>();
    if (!panel || !panel->Mainblock || panel->Mainblock->isCompleted) continue;
    const glm::vec3 p = obj->transform()->position();
    const float dz = p.z - me.z;
    if (dz < 0.0f || dz > RunnerStrategy::kLookAhead) continue;
    const int count =
        PlayerController::ApplyOperation(runner.data_itemcount, static_cast<int>(panel->opertaion), panel->Amount);
    Choice& c = best[panel->Mainblock.get()];
    // Equal counts: keep to the panel nearer the runner, so it does not cross the gate for nothing.
    const bool better = count > c.count || (count == c.count && std::abs(p.x - me.x) < std::abs(c.x - me.x));
    if (better) c = Choice{dz, p.x, count};
  }
  return best;
}

std::optional<float> NearestPickup(const glm::vec3& me, float before) {
  std::optional<float> x;
  float bestDz = before;
  for (const auto& obj : Engine::Get().scene()->objects()) {
    if (obj->IsDestroying() || !obj->activeInHierarchy() || !obj->CompareTag(TagHandler::PickItemTag)) continue;
    const glm::vec3 p = obj->transform()->position();
    const float dz = p.z - me.z;
    if (dz < 0.5f || dz >= bestDz) continue;
    bestDz = dz;
    x = p.x;
  }
  return x;
}

}  // namespace

std::optional<float> RunnerStrategy::DesiredX(const PlayerController& runner) {
  const glm::vec3 me = runner.transform()->position();
  std::optional<Choice> gate;
  for (const auto& [block, choice] : BestPanels(runner, me))
    if (!gate || choice.dz < gate->dz) gate = choice;
  // A pickup is worth a detour only when it lies before the next gate.
  const float before = gate ? gate->dz : kLookAhead;
  if (auto pickup = NearestPickup(me, before)) return pickup;
  if (gate) return gate->x;
  return std::nullopt;
}

float RunnerStrategy::DragToward(const PlayerController& runner, float x) {
  const float limit = PlayerController::kLateralLimit - 0.5f;
  const float goal = std::clamp(x, -limit, limit);
  const float error = goal - runner.targetvector.x;
  if (std::abs(error) < 0.05f || runner.currentSensitivity <= 0.0f) return 0.0f;
  float drag = std::clamp(error / runner.currentSensitivity, -kMaxDragPerFrame, kMaxDragPerFrame);
  // The runner ignores shorter drags as finger jitter.
  if (std::abs(drag) < PlayerController::kMinDrag) drag = std::copysign(PlayerController::kMinDrag, drag);
  return drag;
}

}  // namespace game
