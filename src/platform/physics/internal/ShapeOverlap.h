#pragma once
// Exact overlap of two collision shapes at given poses (the test that confirms trigger pairs and
// sphere queries): GJK on convex cores plus margins, per triangle against meshes, per child for
// compounds. Touching counts as overlapping; `slop` also counts shapes that far apart. Two concave
// shapes never overlap.
class btCollisionShape;
class btTransform;

namespace engine {

// `triangleHint`, for a convex shape against a mesh: the triangle that overlapped last time (or -1),
// tried first since it usually still does; updated to the one found this time.
bool ShapesOverlap(const btCollisionShape* a, const btTransform& ta, const btCollisionShape* b, const btTransform& tb,
                   float slop = 0.0f, int* triangleHint = nullptr);

}  // namespace engine
