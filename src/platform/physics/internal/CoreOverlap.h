#pragma once
// The cores of the shapes our colliders build (what is left of a shape without its margin, the
// rounded skin Bullet puts around it): a point (ball), a segment (capsule), a box, or a triangle (of
// a mesh). Their distances in closed form, in double: the overlap test compares them with the
// margins, and must be right to the last hair of touching, where GJK's iterations are not.
#include <cstdint>
#include <glm/glm.hpp>

namespace engine {

struct Core {
  enum class Kind : uint8_t { Point, Segment, Box, Triangle } kind;
  glm::dvec3 centre;
  glm::dvec3 axis[3];  // box: its unit axes; segment: axis[0], its unit direction
  glm::dvec3 half;     // box: half extents; segment: half length in x
  glm::dvec3 v[3];     // triangle: corners; segment: its ends in v[0] and v[1]
};

struct Verdict {
  bool touching;
  double slack;  // how far the cores may move against each other with the answer sure to stand
};

// Whether two cores lie within `reach` of each other (their margins and any slop), exactly: by the
// answers that cost little (a point's distance, a point of one deep in the other's box, separating
// axes), or else by their distance. Each answer comes with its slack: apart, by what keeps them
// apart; touching, by how far a shared point could stray from the other core (the margins, plus its
// depth in a box).
Verdict Classify(const Core& a, const Core& b, double reach);

// The answers that cost little alone: false when only the distance can tell.
bool QuickVerdict(const Core& a, const Core& b, double reach, Verdict& out);

// The distance between two cores: 0 when they meet. Answers early, with an upper bound of the
// distance at most `enough`, once one is found; give 0 for the distance itself.
double CoreDistance(const Core& a, const Core& b, double enough = 0.0);

}  // namespace engine
