#pragma once
// The headless engine of EngineFixture with the game's components registered, on the game's real
// assets unless a test gives a folder of its own.
#include "support/EngineFixture.h"

namespace testing_support {

class GameFixture : public EngineFixture {
 protected:
  explicit GameFixture(std::filesystem::path assetsDir = {});
  void RegisterComponents() override;
};

}  // namespace testing_support
