#include "race/SceneObjectUtils.h"

#include <algorithm>
#include <limits>

namespace game {

std::vector<Ref<GameObject>> SceneObjectUtils::SortByDistance(const std::vector<Ref<GameObject>>& objects,
                                                              const glm::vec3& mesureFrom) {
  std::vector<Ref<GameObject>> out;
  SortByDistanceInto(objects, mesureFrom, out);
  return out;
}

void SceneObjectUtils::SortByDistanceInto(const std::vector<Ref<GameObject>>& objects, const glm::vec3& mesureFrom,
                                          std::vector<Ref<GameObject>>& out) {
  // Distances are computed once per object, not once per comparison; the keys live in storage
  // kept between calls.
  struct Keyed {
    float distance;
    size_t index;
  };
  thread_local std::vector<Keyed> keyed;
  keyed.clear();
  keyed.reserve(objects.size());
  for (size_t i = 0; i < objects.size(); ++i) {
    const auto& o = objects[i];
    const float d = o ? glm::distance(o->transform()->position(), mesureFrom) : std::numeric_limits<float>::infinity();
    keyed.push_back({d, i});
  }
  // Racer lists are short and nearly sorted from the last frame: a stable insertion sort, which
  // needs no merge buffer; long lists take the library's stable sort.
  auto less = [](const Keyed& a, const Keyed& b) { return a.distance < b.distance; };
  if (keyed.size() <= 64) {
    for (size_t i = 1; i < keyed.size(); ++i) {
      const Keyed k = keyed[i];
      size_t j = i;
      for (; j > 0 && less(k, keyed[j - 1]); --j) keyed[j] = keyed[j - 1];
      keyed[j] = k;
    }
  } else {
    std::stable_sort(keyed.begin(), keyed.end(), less);
  }
  out.clear();
  out.reserve(keyed.size());
  for (const Keyed& k : keyed) out.push_back(objects[k.index]);
}

}  // namespace game
