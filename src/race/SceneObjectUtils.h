#pragma once
// Helpers over lists of scene objects.
#include <vector>

#include "game/Common.h"

namespace game {

class SceneObjectUtils {
 public:
  // A new list of the same objects, nearest to `mesureFrom` first. Stable: objects at equal
  // distance keep their order. Dead references sort last, in their original order.
  static std::vector<Ref<GameObject>> SortByDistance(const std::vector<Ref<GameObject>>& objects,
                                                     const glm::vec3& mesureFrom);
};

}  // namespace game
