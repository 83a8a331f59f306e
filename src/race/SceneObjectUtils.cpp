#include "race/SceneObjectUtils.h"

#include <algorithm>
#include <limits>

namespace game {

std::vector<Ref<GameObject>> SceneObjectUtils::SortByDistance(const std::vector<Ref<GameObject>>& objects,
                                                              const glm::vec3& mesureFrom) {
  // Distances are computed once per object, not once per comparison.
  struct Keyed {
    float distance;
    Ref<GameObject> object;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(objects.size());
  for (const auto& o : objects) {
    const float d = o ? glm::distance(o->transform()->position(), mesureFrom) : std::numeric_limits<float>::infinity();
    keyed.push_back({d, o});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.distance < b.distance; });
  std::vector<Ref<GameObject>> out;
  out.reserve(keyed.size());
  for (auto& k : keyed) out.push_back(std::move(k.object));
  return out;
}

}  // namespace game
