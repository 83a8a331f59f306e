#pragma once
// Exact overlap of two collision shapes at given poses (the test that confirms trigger pairs and
// sphere queries): the distance of their convex cores against their margins, in closed form for the
// cores our colliders build (see CoreDistance.h), per triangle against meshes, per child for compounds.
// Touching counts as overlapping; `slop` also counts shapes that far apart. Two concave shapes never
// overlap.
class btCollisionShape;
class btTransform;
class btMatrix3x3;

namespace engine {

// `triangleHint`, for a convex shape against a mesh: the triangle that overlapped last time (or -1),
// tried first since it usually still does; updated to the one found this time.
// `slack`, when given, gets how far the shapes may move against each other (no point of either
// moving further) with the answer sure to stand; 0 when not known (meshes, close calls).
bool ShapesOverlap(const btCollisionShape* a, const btTransform& ta, const btCollisionShape* b, const btTransform& tb,
                   float slop = 0.0f, int* triangleHint = nullptr, float* slack = nullptr);

// How many times a convex shape with no closed-form core (none our colliders build) was measured by GJK
// instead, since the program started: the physics bench reports it.
long GjkFallbacks();

// A bound on how far any point of b (within radiusB of its origin) moves in a's frame, or any point
// of a (within radiusA) in b's, from one pose of b in a's frame to another.
float RelativeMotion(const btTransform& from, const btTransform& to, float radiusA, float radiusB);

// A bound on how far any point within `radius` of a shape's origin moves from one pose to another;
// Turn bounds it for the rotation alone, per unit of radius.
float Travel(const btTransform& from, const btTransform& to, float radius);
float Turn(const btMatrix3x3& from, const btMatrix3x3& to);

}  // namespace engine
