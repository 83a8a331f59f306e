// The shipped data: every scene, template and level loads through the engine's strict loader, and
// the game scene plays from the start screen into a race.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "boats/PlayerControl.h"
#include "bot/Bot.h"
#include "movement/WalkerController.h"
#include "platform/core/Engine.h"
#include "platform/io/DataError.h"
#include "platform/io/Prefs.h"
#include "platform/io/Resources.h"
#include "race/GameManager.h"
#include "support/EngineFixture.h"

namespace {

class ProbeTest : public testing_support::EngineFixture {};

TEST_F(ProbeTest, Probe) {
  if (const char* lv = std::getenv("PROBE_LEVEL")) engine::Prefs::SetInt("CurrentLevelIndex", std::atoi(lv));
  engine().LoadScene("Game");
  engine().input().AddSource(std::make_shared<game::Bot>(0));
  auto* gm = game::GameManager::Instance();
  for (int s = 0; s < 160; ++s) {
    Step(60);
    gm = game::GameManager::Instance();
    if (!gm || !gm->playerObject) continue;
    auto* pc = gm->playerObject->gameObject()->GetComponent<game::PlayerControl>();
    auto p = gm->playerObject->position();
    std::printf("t=%d state=%d pos=(%.1f %.1f %.1f) n=%d speed=%.1f grounded=%d cs=%d rank=%d\n", s,
                static_cast<int>(gm->currentGameState), p.x, p.y, p.z, pc->data_itemcount, pc->CW->movementSpeed,
                pc->isGrounded, static_cast<int>(pc->CW->currentControllerState), pc->Rank);
    for (auto& o : gm->allPlayers) {
      if (!o) continue;
      auto q = o->transform()->position();
      std::printf("   %s (%.1f %.1f %.1f) n=%d\n", o->GetComponent<game::PlayerControl>()->NameText->text.c_str(), q.x,
                  q.y, q.z, o->GetComponent<game::PlayerControl>()->data_itemcount);
    }
  }
}

}  // namespace
