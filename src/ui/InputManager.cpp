#include "ui/InputManager.h"

#include "platform/input/Input.h"
#include "race/GameManager.h"
#include "ui/UiManager.h"

namespace game {

void InputManager::Awake() { Registered<InputManager>::Register(this); }

void InputManager::OnEnable() {
  if (listenToDrag && dragToken_ == 0) dragToken_ = CurrentInput().SubscribeDrag([this](glm::vec2 d) { DragInput(d); });
}

void InputManager::OnDisable() {
  if (dragToken_ != 0) CurrentInput().UnsubscribeDrag(dragToken_);
  dragToken_ = 0;
}

void InputManager::DragInput(glm::vec2 magnitude) {
  UiManager* ui = UiManager::Instance();
  if (!ui || ui->currentStartButton != StartButton::SLIDE) return;
  GameManager* gm = GameManager::Instance();
  // After the start the same drag steers the boat; that is the walker's business, not ours.
  if (!gm || gm->currentGameState != GameStat::START) return;
  if (glm::length(magnitude) > kSlideStartLength) ui->TapToPlay();
}

}  // namespace game
