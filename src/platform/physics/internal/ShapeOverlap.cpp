#include "platform/physics/internal/ShapeOverlap.h"

#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <btBulletCollisionCommon.h>

namespace engine {
namespace {

bool ConvexOverlap(const btConvexShape* a, const btTransform& ta, const btConvexShape* b, const btTransform& tb,
                   float slop) {
  if (a->getShapeType() == SPHERE_SHAPE_PROXYTYPE && b->getShapeType() == SPHERE_SHAPE_PROXYTYPE) {
    const btScalar r = a->getMargin() + b->getMargin() + slop;
    return (ta.getOrigin() - tb.getOrigin()).length2() <= r * r;
  }
  // Distance works on the shapes' cores; the margins are the rounded skin around them.
  btGjkEpaSolver2::sResults res;
  const btVector3 guess = tb.getOrigin() - ta.getOrigin();
  if (!btGjkEpaSolver2::Distance(a, ta, b, tb, guess.fuzzyZero() ? btVector3(1, 0, 0) : guess, res))
    return true;  // cores intersect (or GJK gave up on shapes that just touch)
  return res.distance <= a->getMargin() + b->getMargin() + slop;
}

// Tests a convex shape (already in the mesh's local frame) against the mesh's triangles.
class TriangleOverlap : public btTriangleCallback {
 public:
  TriangleOverlap(const btConvexShape* convex, const btTransform& convexInMesh, float slop)
      : convex_(convex), pose_(convexInMesh), slop_(slop) {}
  void processTriangle(btVector3* tri, int, int) override {
    if (found_) return;
    btTriangleShape t(tri[0], tri[1], tri[2]);
    t.setMargin(0);
    btTransform identity;
    identity.setIdentity();
    found_ = ConvexOverlap(convex_, pose_, &t, identity, slop_);
  }
  bool found() const { return found_; }

 private:
  const btConvexShape* convex_;
  btTransform pose_;
  float slop_;
  bool found_ = false;
};

bool ConvexConcaveOverlap(const btConvexShape* a, const btTransform& ta, const btConcaveShape* mesh,
                          const btTransform& tm, float slop) {
  const btTransform inMesh = tm.inverseTimes(ta);
  btVector3 lo, hi;
  a->getAabb(inMesh, lo, hi);
  lo -= btVector3(slop, slop, slop);
  hi += btVector3(slop, slop, slop);
  TriangleOverlap cb(a, inMesh, slop);
  mesh->processAllTriangles(&cb, lo, hi);
  return cb.found();
}

}  // namespace

bool ShapesOverlap(const btCollisionShape* a, const btTransform& ta, const btCollisionShape* b, const btTransform& tb,
                   float slop) {
  if (a->isCompound()) {
    const auto* c = static_cast<const btCompoundShape*>(a);
    for (int i = 0; i < c->getNumChildShapes(); ++i)
      if (ShapesOverlap(c->getChildShape(i), ta * c->getChildTransform(i), b, tb, slop)) return true;
    return false;
  }
  if (b->isCompound()) return ShapesOverlap(b, tb, a, ta, slop);
  if (a->isConvex() && b->isConvex())
    return ConvexOverlap(static_cast<const btConvexShape*>(a), ta, static_cast<const btConvexShape*>(b), tb, slop);
  if (a->isConvex() && b->isConcave())
    return ConvexConcaveOverlap(static_cast<const btConvexShape*>(a), ta, static_cast<const btConcaveShape*>(b), tb,
                                slop);
  if (a->isConcave() && b->isConvex())
    return ConvexConcaveOverlap(static_cast<const btConvexShape*>(b), tb, static_cast<const btConcaveShape*>(a), ta,
                                slop);
  return false;
}

}  // namespace engine
