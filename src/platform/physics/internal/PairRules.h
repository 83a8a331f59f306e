#pragma once
// Which collision objects and colliders may meet, and how a pair of colliders is named. The broad
// phase's filter, the fast-body sweep, contacts and triggers all ask the same rules.
#include <cstdint>

#include "platform/io/Project.h"
#include "platform/physics/internal/World.h"

namespace engine {

// A solid pair counts as touching while a manifold point lies within this distance. Bullet keeps
// resting points hovering around zero, so this never flickers for a body at rest.
constexpr float kContactOffset = 0.02f;

inline bool LayersCollide(int a, int b) { return CurrentProject().LayersCollide(a & 31, b & 31); }

inline bool IsDynamic(const ObjectEntry& o) { return o.kind == ObjectEntry::Kind::Body && !o.body->rb->isKinematic(); }

// Which collision objects may form a pair at all (contacts and triggers alike).
inline bool PairAllowed(const ObjectEntry& a, const ObjectEntry& b) {
  if (&a == &b || a.noCollide || b.noCollide) return false;
  if (!a.body && !b.body) return false;          // static geometry never meets static geometry
  if (a.body && a.body == b.body) return false;  // parts of one body
  const bool trigger = a.kind == ObjectEntry::Kind::Trigger || b.kind == ObjectEntry::Kind::Trigger;
  if (!trigger && !IsDynamic(a) && !IsDynamic(b)) return false;  // kinematic and static do not push
  return (a.collideMask & b.layerBits) != 0;
}

// Keys a pair of colliders by their ids, the lower first.
inline uint64_t PairKey(uint32_t a, uint32_t b) { return (uint64_t(a) << 32) | b; }

}  // namespace engine
