#pragma once
// The game's one table of tag strings. Handlers compare an object's tag against these exactly.
#include <string>

namespace game {

class TagHandler {
 public:
  static const std::string PlayerTag;
  static const std::string FinishLineTag;
  static const std::string WaterTag;
  static const std::string FloorTag;
  static const std::string PaddleTag;
  static const std::string MultiplyTag;
  static const std::string PickItemTag;
  static const std::string BreackItemTag;
  static const std::string CabinTag;
  static const std::string ItemTag;
  static const std::string PipeTag;
  static const std::string BranchTag;
  static const std::string RockTag;
};

// The layers the game looks up by name (project.json gives them their numbers): the course a boat
// rides on, and the raised stretches mid-course it can fly off and land on.
inline constexpr const char* kGroundLayer = "Ground";
inline constexpr const char* kMidLandLayer = "Ground1";

}  // namespace game
