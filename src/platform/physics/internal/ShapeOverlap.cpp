#include "platform/physics/internal/ShapeOverlap.h"

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>

#include "platform/physics/internal/CoreOverlap.h"

namespace engine {
namespace {

using V = glm::dvec3;

long gjkFallbacks = 0;

V ToDouble(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

// A point of a pose, worked out in double from the pose's float numbers.
V Apply(const btTransform& t, const btVector3& p) {
  const btMatrix3x3& m = t.getBasis();
  V out;
  for (int r = 0; r < 3; ++r)
    out[r] = double(m[r].x()) * p.x() + double(m[r].y()) * p.y() + double(m[r].z()) * p.z() + double(t.getOrigin()[r]);
  return out;
}

V Column(const btTransform& t, int i) { return ToDouble(t.getBasis().getColumn(i)); }

// The core of a convex shape in world space; false for shapes that have none of these forms.
bool CoreOf(const btConvexShape* s, const btTransform& t, Core& c) {
  switch (s->getShapeType()) {
    case SPHERE_SHAPE_PROXYTYPE:
      c.kind = Core::Kind::Point;
      c.centre = ToDouble(t.getOrigin());
      return true;
    case CAPSULE_SHAPE_PROXYTYPE: {
      const auto* cap = static_cast<const btCapsuleShape*>(s);
      c.kind = Core::Kind::Segment;
      c.centre = ToDouble(t.getOrigin());
      c.axis[0] = Column(t, cap->getUpAxis());
      c.half = V(cap->getHalfHeight(), 0, 0);
      btVector3 up(0, 0, 0);
      up[cap->getUpAxis()] = cap->getHalfHeight();
      c.v[0] = Apply(t, -up);
      c.v[1] = Apply(t, up);
      return true;
    }
    case BOX_SHAPE_PROXYTYPE: {
      c.kind = Core::Kind::Box;
      c.centre = ToDouble(t.getOrigin());
      for (int i = 0; i < 3; ++i) c.axis[i] = Column(t, i);
      c.half = ToDouble(static_cast<const btBoxShape*>(s)->getHalfExtentsWithoutMargin());
      return true;
    }
    case TRIANGLE_SHAPE_PROXYTYPE: {
      const auto* tri = static_cast<const btTriangleShape*>(s);
      c.kind = Core::Kind::Triangle;
      for (int i = 0; i < 3; ++i) c.v[i] = Apply(t, tri->m_vertices1[i]);
      c.centre = (c.v[0] + c.v[1] + c.v[2]) / 3.0;
      return true;
    }
    default:
      return false;
  }
}

// Shapes with no core of those forms (none our colliders build): GJK's distance between them.
bool Gjk(const btConvexShape* a, const btTransform& ta, const btConvexShape* b, const btTransform& tb, float reach) {
  ++gjkFallbacks;
  // Distance works on the shapes' cores; the margins are the rounded skin around them.
  btGjkEpaSolver2::sResults res;
  const btVector3 guess = tb.getOrigin() - ta.getOrigin();
  if (!btGjkEpaSolver2::Distance(a, ta, b, tb, guess.fuzzyZero() ? btVector3(1, 0, 0) : guess, res))
    return true;  // cores intersect (or GJK gave up on shapes that just touch)
  return res.distance <= reach;
}

bool ConvexOverlap(const btConvexShape* a, const btTransform& ta, const btConvexShape* b, const btTransform& tb,
                   float slop, float* slack) {
  const float reach = a->getMargin() + b->getMargin() + slop;
  Core ca, cb;
  if (!CoreOf(a, ta, ca) || !CoreOf(b, tb, cb)) return Gjk(a, ta, b, tb, reach);
  const Verdict v = Classify(ca, cb, reach);
  if (slack) *slack = static_cast<float>(std::max(v.slack, 0.0));
  return v.touching;
}

Core TriangleCore(const btVector3* tri) {
  Core t;
  t.kind = Core::Kind::Triangle;
  for (int i = 0; i < 3; ++i) t.v[i] = ToDouble(tri[i]);
  t.centre = (t.v[0] + t.v[1] + t.v[2]) / 3.0;
  return t;
}

// A convex shape (its core `core` when it has one) against one triangle of margin zero.
bool TriangleTouches(const btConvexShape* convex, const btTransform& pose, const Core* core, const btVector3* tri,
                     float reach) {
  if (core) return Classify(*core, TriangleCore(tri), reach).touching;
  btTriangleShape t(tri[0], tri[1], tri[2]);
  t.setMargin(0);
  return Gjk(convex, pose, &t, btTransform::getIdentity(), reach);
}

// Tests a convex shape (already in the mesh's local frame) against the mesh's triangles. The
// distance is worked out only for triangles the quick answers leave open, and only once no triangle
// touches for sure: a shape resting in a mesh nearly always has one that does, and it makes the
// better hint.
class TriangleOverlap : public btTriangleCallback {
 public:
  TriangleOverlap(const btConvexShape* convex, const btTransform& convexInMesh, const Core* core, float reach)
      : convex_(convex), pose_(convexInMesh), core_(core), reach_(reach) {}
  void processTriangle(btVector3* tri, int part, int index) override {
    if (found_) return;
    if (!core_) {
      if (TriangleTouches(convex_, pose_, core_, tri, reach_)) Found(part, index);
      return;
    }
    const Core t = TriangleCore(tri);
    Verdict v;
    if (QuickVerdict(*core_, t, reach_, v)) {
      if (v.touching) Found(part, index);
      return;
    }
    if (openCount_ == kMaxOpen) {
      if (Classify(*core_, t, reach_).touching) Found(part, index);
      return;
    }
    open_[openCount_++] = {t, part, index};
  }
  // After the search: the open triangles, in the order met.
  bool Finish() {
    for (int i = 0; i < openCount_ && !found_; ++i)
      if (Classify(*core_, open_[i].core, reach_).touching) Found(open_[i].part, open_[i].index);
    return found_;
  }
  int foundIndex() const { return foundIndex_; }

 private:
  void Found(int part, int index) {
    found_ = true;
    foundIndex_ = part == 0 ? index : -1;
  }
  struct Open {
    Core core;
    int part, index;
  };
  static constexpr int kMaxOpen = 8;
  const btConvexShape* convex_;
  btTransform pose_;
  const Core* core_;
  float reach_;
  bool found_ = false;
  int foundIndex_ = -1;
  Open open_[kMaxOpen];
  int openCount_ = 0;
};

// One triangle of a (scaled) triangle mesh, as the mesh's own search hands it out.
bool MeshTriangle(const btConcaveShape* mesh, int index, btVector3 out[3]) {
  const btTriangleMeshShape* base = nullptr;
  btVector3 scale(1, 1, 1);
  if (mesh->getShapeType() == SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE) {
    const auto* scaled = static_cast<const btScaledBvhTriangleMeshShape*>(mesh);
    base = scaled->getChildShape();
    scale = scaled->getLocalScaling();
  } else if (mesh->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE) {
    base = static_cast<const btTriangleMeshShape*>(mesh);
  }
  if (!base || index < 0) return false;
  const btStridingMeshInterface* arrays = base->getMeshInterface();
  scale *= arrays->getScaling();
  const unsigned char *verts = nullptr, *indices = nullptr;
  int numVerts = 0, vertStride = 0, indexStride = 0, numFaces = 0;
  PHY_ScalarType vertType, indexType;
  arrays->getLockedReadOnlyVertexIndexBase(&verts, numVerts, vertType, vertStride, &indices, indexStride, numFaces,
                                           indexType, 0);
  bool ok = index < numFaces && vertType == PHY_FLOAT && indexType == PHY_INTEGER;
  if (ok) {
    const auto* face = reinterpret_cast<const unsigned int*>(indices + index * indexStride);
    for (int k = 0; k < 3 && ok; ++k) {
      ok = face[k] < static_cast<unsigned int>(numVerts);
      if (ok) {
        const auto* v = reinterpret_cast<const float*>(verts + face[k] * vertStride);
        out[k] = btVector3(v[0], v[1], v[2]) * scale;
      }
    }
  }
  arrays->unLockReadOnlyVertexBase(0);
  return ok;
}

bool ConvexConcaveOverlap(const btConvexShape* a, const btTransform& ta, const btConcaveShape* mesh,
                          const btTransform& tm, float slop, int* hint) {
  const btTransform inMesh = tm.inverseTimes(ta);
  Core core;
  const Core* known = CoreOf(a, inMesh, core) ? &core : nullptr;
  const float reach = a->getMargin() + slop;
  btVector3 tri[3];
  if (hint && *hint >= 0 && MeshTriangle(mesh, *hint, tri) && TriangleTouches(a, inMesh, known, tri, reach))
    return true;
  btVector3 lo, hi;
  a->getAabb(inMesh, lo, hi);
  lo -= btVector3(slop, slop, slop);
  hi += btVector3(slop, slop, slop);
  TriangleOverlap cb(a, inMesh, known, reach);
  mesh->processAllTriangles(&cb, lo, hi);
  const bool found = cb.Finish();
  if (hint) *hint = cb.foundIndex();
  return found;
}

}  // namespace

// The Frobenius norm of the rotation change: at least its spectral norm, how far it moves a point
// at unit distance.
float Turn(const btMatrix3x3& from, const btMatrix3x3& to) {
  const btMatrix3x3 dr = to - from;
  float norm2 = 0.0f;
  for (int r = 0; r < 3; ++r) norm2 += dr[r].length2();
  return std::sqrt(norm2);
}

float RelativeMotion(const btTransform& from, const btTransform& to, float radiusA, float radiusB) {
  // A point p of b moves by (R1 - R0) p + (t1 - t0) in a's frame; a point of a, in b's frame, by
  // the same rotation change transposed and the inverse poses' translations.
  const float turn = Turn(from.getBasis(), to.getBasis());
  const btVector3 ofB = to.getOrigin() - from.getOrigin();
  const btVector3 ofA = to.getBasis().transpose() * to.getOrigin() - from.getBasis().transpose() * from.getOrigin();
  return std::min(ofB.length() + turn * radiusB, ofA.length() + turn * radiusA);
}

long GjkFallbacks() { return gjkFallbacks; }

float Travel(const btTransform& from, const btTransform& to, float radius) {
  return (to.getOrigin() - from.getOrigin()).length() + Turn(from.getBasis(), to.getBasis()) * radius;
}

bool ShapesOverlap(const btCollisionShape* a, const btTransform& ta, const btCollisionShape* b, const btTransform& tb,
                   float slop, int* triangleHint, float* slack) {
  if (slack) *slack = 0.0f;
  if (a->isCompound()) {
    const auto* c = static_cast<const btCompoundShape*>(a);
    for (int i = 0; i < c->getNumChildShapes(); ++i)
      if (ShapesOverlap(c->getChildShape(i), ta * c->getChildTransform(i), b, tb, slop)) return true;
    return false;
  }
  if (b->isCompound()) return ShapesOverlap(b, tb, a, ta, slop);
  if (a->isConvex() && b->isConvex())
    return ConvexOverlap(static_cast<const btConvexShape*>(a), ta, static_cast<const btConvexShape*>(b), tb, slop,
                         slack);
  if (a->isConvex() && b->isConcave())
    return ConvexConcaveOverlap(static_cast<const btConvexShape*>(a), ta, static_cast<const btConcaveShape*>(b), tb,
                                slop, triangleHint);
  if (a->isConcave() && b->isConvex())
    return ConvexConcaveOverlap(static_cast<const btConvexShape*>(b), tb, static_cast<const btConcaveShape*>(a), ta,
                                slop, triangleHint);
  return false;
}

}  // namespace engine
