/*
 * Adds the game's components to the engine's own, and uses the game's test assets when no folder
 * is given.
 */
#include "support/GameFixture.h"

#include "game/GameRegistry.h"

namespace testing_support {

GameFixture::GameFixture(std::filesystem::path assetsDir)
    : EngineFixture(assetsDir.empty() ? std::filesystem::path(BOATRACE_TEST_ASSETS) : std::move(assetsDir)) {}

void GameFixture::RegisterComponents() {
  EngineFixture::RegisterComponents();
  game::RegisterGameComponents();
}

}  // namespace testing_support
