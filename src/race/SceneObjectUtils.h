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
  // The same order written into `out` (which must not be `objects`), reusing its storage, so a
  // list re-sorted every frame does not allocate.
  static void SortByDistanceInto(const std::vector<Ref<GameObject>>& objects, const glm::vec3& mesureFrom,
                                 std::vector<Ref<GameObject>>& out);
};

}  // namespace game
