#pragma once
// What a query (or the fast-body sweep) lets the broad phase skip: the trees of layers it cannot
// see, and the leaves it turns away before their objects are looked at.
#include <cstdint>
#include <utility>

#include "platform/physics/internal/SplitBroadphase.h"

namespace engine {

// Our overlap filter decides every pair, so the broad phase's own filter fields are free: they
// carry what a query asks first (see Impl::StampProxy), and the leaves it turns away are never
// followed to their objects.
constexpr int kTriggerProxy = SplitBroadphase::kTriggerMask;

// A query passes by the broad phase's trees that hold nothing on its layers, and by the trees of
// the triggers it cannot meet.
class QueryView {
 public:
  QueryView(SplitBroadphase& broadphase, uint32_t layers, bool includeTriggers)
      : broadphase_(broadphase),
        layersBefore_(std::exchange(broadphase.seenLayers, layers)),
        triggersBefore_(std::exchange(broadphase.seenTriggerLayers, includeTriggers ? layers : 0)) {}
  ~QueryView() {
    broadphase_.seenLayers = layersBefore_;
    broadphase_.seenTriggerLayers = triggersBefore_;
  }
  QueryView(const QueryView&) = delete;
  QueryView& operator=(const QueryView&) = delete;

 private:
  SplitBroadphase& broadphase_;
  uint32_t layersBefore_, triggersBefore_;
};

inline bool ProxySeen(const btBroadphaseProxy* proxy, uint32_t mask, bool includeTriggers) {
  return (static_cast<uint32_t>(proxy->m_collisionFilterGroup) & mask) != 0 &&
         (includeTriggers || proxy->m_collisionFilterMask != kTriggerProxy);
}

}  // namespace engine
