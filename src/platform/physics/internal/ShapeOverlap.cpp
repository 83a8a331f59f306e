#include "platform/physics/internal/ShapeOverlap.h"

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// The core of a convex shape (what is left without its margin) in world space: a point (sphere), a
// segment (capsule), a box or a triangle. Simple enough to separate, or to prove touching, along a
// few axes before GJK is asked; GJK decides only what those axes leave open.
struct Core {
  enum class Kind : uint8_t { Point, Segment, Box, Triangle } kind;
  btVector3 centre;
  btVector3 axis[3];  // box: unit axes; segment: axis[0] is its unit direction
  btVector3 half;     // box: half extents; segment: half length in x
  btVector3 v[3];     // triangle corners
  float margin;
};

bool CoreOf(const btConvexShape* s, const btTransform& t, Core& c) {
  c.margin = s->getMargin();
  switch (s->getShapeType()) {
    case SPHERE_SHAPE_PROXYTYPE:
      c.kind = Core::Kind::Point;
      c.centre = t.getOrigin();
      return true;
    case CAPSULE_SHAPE_PROXYTYPE: {
      const auto* cap = static_cast<const btCapsuleShape*>(s);
      c.kind = Core::Kind::Segment;
      c.centre = t.getOrigin();
      c.axis[0] = t.getBasis().getColumn(cap->getUpAxis());
      c.half = btVector3(cap->getHalfHeight(), 0, 0);
      return true;
    }
    case BOX_SHAPE_PROXYTYPE: {
      c.kind = Core::Kind::Box;
      c.centre = t.getOrigin();
      for (int i = 0; i < 3; ++i) c.axis[i] = t.getBasis().getColumn(i);
      c.half = static_cast<const btBoxShape*>(s)->getHalfExtentsWithoutMargin();
      return true;
    }
    case TRIANGLE_SHAPE_PROXYTYPE: {
      const auto* tri = static_cast<const btTriangleShape*>(s);
      c.kind = Core::Kind::Triangle;
      for (int i = 0; i < 3; ++i) c.v[i] = t * tri->m_vertices1[i];
      c.centre = (c.v[0] + c.v[1] + c.v[2]) / 3.0f;
      return true;
    }
    default:
      return false;
  }
}

void Project(const Core& c, const btVector3& n, float& lo, float& hi) {
  switch (c.kind) {
    case Core::Kind::Point:
      lo = hi = c.centre.dot(n);
      return;
    case Core::Kind::Segment: {
      const float m = c.centre.dot(n), r = c.half.x() * std::abs(c.axis[0].dot(n));
      lo = m - r;
      hi = m + r;
      return;
    }
    case Core::Kind::Box: {
      const float m = c.centre.dot(n);
      const float r = c.half.x() * std::abs(c.axis[0].dot(n)) + c.half.y() * std::abs(c.axis[1].dot(n)) +
                      c.half.z() * std::abs(c.axis[2].dot(n));
      lo = m - r;
      hi = m + r;
      return;
    }
    case Core::Kind::Triangle: {
      const float a = c.v[0].dot(n), b = c.v[1].dot(n), d = c.v[2].dot(n);
      lo = std::min({a, b, d});
      hi = std::max({a, b, d});
      return;
    }
  }
}

int Faces(const Core& c, btVector3* out) {
  if (c.kind == Core::Kind::Box) {
    for (int i = 0; i < 3; ++i) out[i] = c.axis[i];
    return 3;
  }
  if (c.kind == Core::Kind::Triangle) {
    out[0] = (c.v[1] - c.v[0]).cross(c.v[2] - c.v[0]);
    return 1;
  }
  return 0;
}

int Edges(const Core& c, btVector3* out) {
  switch (c.kind) {
    case Core::Kind::Point:
      return 0;
    case Core::Kind::Segment:
      out[0] = c.axis[0];
      return 1;
    case Core::Kind::Box:
      for (int i = 0; i < 3; ++i) out[i] = c.axis[i];
      return 3;
    case Core::Kind::Triangle:
      out[0] = c.v[1] - c.v[0];
      out[1] = c.v[2] - c.v[1];
      out[2] = c.v[0] - c.v[2];
      return 3;
  }
  return 0;
}

enum class Verdict { Apart, Touching, Unsure };

// Exact distances where they are short to write.
float PointBoxDistance(const btVector3& p, const Core& box) {
  const btVector3 d = p - box.centre;
  btVector3 out(0, 0, 0);
  for (int i = 0; i < 3; ++i) out[i] = std::max(std::abs(d.dot(box.axis[i])) - box.half[i], 0.0f);
  return out.length();
}

float PointSegmentDistance(const btVector3& p, const Core& seg) {
  const float t = std::clamp((p - seg.centre).dot(seg.axis[0]), -seg.half.x(), seg.half.x());
  return (p - (seg.centre + seg.axis[0] * t)).length();
}

// The point of a triangle nearest to p, found by the region (corner, edge or face) p lies over.
btVector3 ClosestOnTriangle(const btVector3& p, const btVector3& a, const btVector3& b, const btVector3& c) {
  const btVector3 ab = b - a, ac = c - a, ap = p - a;
  const float d1 = ab.dot(ap), d2 = ac.dot(ap);
  if (d1 <= 0 && d2 <= 0) return a;
  const btVector3 bp = p - b;
  const float d3 = ab.dot(bp), d4 = ac.dot(bp);
  if (d3 >= 0 && d4 <= d3) return b;
  const float vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  const btVector3 cp = p - c;
  const float d5 = ab.dot(cp), d6 = ac.dot(cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  const float va = d3 * d6 - d5 * d4;
  if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  const float denom = 1.0f / (va + vb + vc);
  return a + ab * (vb * denom) + ac * (vc * denom);
}

bool Degenerate(const Core& tri) { return (tri.v[1] - tri.v[0]).cross(tri.v[2] - tri.v[0]).length2() < 1e-12f; }

// How deep p lies inside the box: negative when outside.
float DepthInBox(const btVector3& p, const Core& box) {
  const btVector3 d = p - box.centre;
  float depth = SIMD_INFINITY;
  for (int i = 0; i < 3; ++i) depth = std::min(depth, box.half[i] - std::abs(d.dot(box.axis[i])));
  return depth;
}

// A point of the core nearest to `to`: one in the box as well proves the two cores meet.
bool Witness(const Core& c, const btVector3& to, btVector3& out) {
  switch (c.kind) {
    case Core::Kind::Point:
      out = c.centre;
      return true;
    case Core::Kind::Box: {
      const btVector3 d = to - c.centre;
      out = c.centre;
      for (int i = 0; i < 3; ++i) out += c.axis[i] * std::clamp(d.dot(c.axis[i]), -c.half[i], c.half[i]);
      return true;
    }
    case Core::Kind::Segment: {
      const float t = std::clamp((to - c.centre).dot(c.axis[0]), -c.half.x(), c.half.x());
      out = c.centre + c.axis[0] * t;
      return true;
    }
    case Core::Kind::Triangle:
      if (Degenerate(c)) return false;
      out = ClosestOnTriangle(to, c.v[0], c.v[1], c.v[2]);
      return true;
  }
  return false;
}

// Separating axes between the cores: any axis whose gap exceeds the margins proves them apart. When
// one core is a box, its faces, the other's faces and the edge-pair crosses are all the axes there
// are (parallel edge pairs add none), so no gap on any of them means the cores meet.
//
// `slack` gets how far the shapes may move against each other before the answer could change:
// apart, by what keeps them apart; touching, by how far a shared point could stray from the other
// core (the margins, plus its depth in a box).
Verdict Classify(const Core& a, const Core& b, float reach, float& slack) {
  constexpr float kSure = 1e-5f;  // closer calls go to GJK
  if (a.kind == Core::Kind::Point || b.kind == Core::Kind::Point) {
    const Core& p = a.kind == Core::Kind::Point ? a : b;
    const Core& o = a.kind == Core::Kind::Point ? b : a;
    float d;
    if (o.kind == Core::Kind::Point)
      d = (p.centre - o.centre).length();
    else if (o.kind == Core::Kind::Segment)
      d = PointSegmentDistance(p.centre, o);
    else if (o.kind == Core::Kind::Box)
      d = PointBoxDistance(p.centre, o);
    else if (!Degenerate(o))
      d = (p.centre - ClosestOnTriangle(p.centre, o.v[0], o.v[1], o.v[2])).length();
    else
      d = -1.0f;
    if (d >= 0.0f) {
      // A point inside a box may also move by its depth there.
      const float depth = d == 0.0f && o.kind == Core::Kind::Box ? DepthInBox(p.centre, o) : 0.0f;
      slack = std::abs(d - reach) + depth - kSure;
      if (d <= reach - kSure) return Verdict::Touching;
      if (d > reach + kSure) return Verdict::Apart;
      slack = 0.0f;
      return Verdict::Unsure;
    }
  }
  // A point of one core inside the other's box: each point may move by its depth (plus the margins)
  // before the cores could part. Both ways round when both are boxes; the deeper point counts.
  float depth = -1.0f;
  auto witnessIn = [&depth](const Core& box, const Core& o) {
    if (box.kind != Core::Kind::Box) return;
    btVector3 w;
    if (Witness(o, box.centre, w)) depth = std::max(depth, DepthInBox(w, box));
    if (o.kind == Core::Kind::Box) depth = std::max(depth, DepthInBox(o.centre, box));
  };
  witnessIn(a, b);
  witnessIn(b, a);
  if (depth >= 0.0f) {
    slack = depth + reach - kSure;
    return Verdict::Touching;
  }
  btVector3 axes[16];
  axes[0] = b.centre - a.centre;  // not one of the proof's axes, but often separates at once
  int n = 1 + Faces(a, axes + 1);
  n += Faces(b, axes + n);
  btVector3 ea[3], eb[3];
  const int na = Edges(a, ea), nb = Edges(b, eb);
  for (int i = 0; i < na; ++i)
    for (int j = 0; j < nb; ++j) axes[n++] = ea[i].cross(eb[j]);
  float worst = -SIMD_INFINITY;
  for (int i = 0; i < n; ++i) {
    const float len2 = axes[i].length2();
    if (len2 < 1e-12f) continue;
    const btVector3 axis = axes[i] / std::sqrt(len2);
    float loA, hiA, loB, hiB;
    Project(a, axis, loA, hiA);
    Project(b, axis, loB, hiB);
    const float gap = std::max(loB - hiA, loA - hiB);
    if (gap > reach + kSure) {
      slack = gap - reach - kSure;
      return Verdict::Apart;
    }
    if (i > 0) worst = std::max(worst, gap);
  }
  const bool complete = a.kind == Core::Kind::Box || b.kind == Core::Kind::Box;
  if (!complete || worst > 0.0f) return Verdict::Unsure;
  slack = reach - kSure;
  return Verdict::Touching;
}

bool Gjk(const btConvexShape* a, const btTransform& ta, const btConvexShape* b, const btTransform& tb, float reach,
         float* slack = nullptr) {
  // Distance works on the shapes' cores; the margins are the rounded skin around them.
  btGjkEpaSolver2::sResults res;
  const btVector3 guess = tb.getOrigin() - ta.getOrigin();
  if (!btGjkEpaSolver2::Distance(a, ta, b, tb, guess.fuzzyZero() ? btVector3(1, 0, 0) : guess, res))
    return true;  // cores intersect (or GJK gave up on shapes that just touch): no slack known
  if (slack) *slack = std::max(std::abs(res.distance - reach) - 1e-5f, 0.0f);
  return res.distance <= reach;
}

bool ConvexOverlap(const btConvexShape* a, const btTransform& ta, const btConvexShape* b, const btTransform& tb,
                   float slop, float* slack) {
  const btScalar reach = a->getMargin() + b->getMargin() + slop;
  Core ca, cb;
  if (CoreOf(a, ta, ca) && CoreOf(b, tb, cb)) {
    float known = 0.0f;
    const Verdict v = Classify(ca, cb, reach, known);
    if (v != Verdict::Unsure) {
      if (slack) *slack = std::max(known, 0.0f);
      return v == Verdict::Touching;
    }
  }
  return Gjk(a, ta, b, tb, reach, slack);
}

// A convex shape (its core `core` when known) against one triangle of margin zero, by the quick
// answers alone.
Verdict QuickTriangle(const Core* core, const btVector3* tri, float reach) {
  if (!core) return Verdict::Unsure;
  Core t;
  t.kind = Core::Kind::Triangle;
  t.margin = 0.0f;
  for (int i = 0; i < 3; ++i) t.v[i] = tri[i];
  t.centre = (tri[0] + tri[1] + tri[2]) / 3.0f;
  float slack;
  return Classify(*core, t, reach, slack);
}

bool GjkTriangle(const btConvexShape* convex, const btTransform& pose, const btVector3* tri, float reach) {
  btTriangleShape t(tri[0], tri[1], tri[2]);
  t.setMargin(0);
  return Gjk(convex, pose, &t, btTransform::getIdentity(), reach);
}

// Tests a convex shape (already in the mesh's local frame) against the mesh's triangles. GJK is
// asked only about triangles the quick answers leave open, and only once no triangle touches for
// sure: a shape resting in a mesh nearly always has one that does, and it makes the better hint.
class TriangleOverlap : public btTriangleCallback {
 public:
  TriangleOverlap(const btConvexShape* convex, const btTransform& convexInMesh, const Core* core, float reach)
      : convex_(convex), pose_(convexInMesh), core_(core), reach_(reach) {}
  void processTriangle(btVector3* tri, int part, int index) override {
    if (found_) return;
    const Verdict v = QuickTriangle(core_, tri, reach_);
    if (v == Verdict::Touching) return Found(part, index);
    if (v == Verdict::Apart) return;
    if (openCount_ == kMaxOpen) {
      if (GjkTriangle(convex_, pose_, tri, reach_)) Found(part, index);
      return;
    }
    Open& o = open_[openCount_++];
    for (int k = 0; k < 3; ++k) o.tri[k] = tri[k];
    o.part = part;
    o.index = index;
  }
  // After the search: the open triangles, in the order met.
  bool Finish() {
    for (int i = 0; i < openCount_ && !found_; ++i)
      if (GjkTriangle(convex_, pose_, open_[i].tri, reach_)) Found(open_[i].part, open_[i].index);
    return found_;
  }
  int foundIndex() const { return foundIndex_; }

 private:
  void Found(int part, int index) {
    found_ = true;
    foundIndex_ = part == 0 ? index : -1;
  }
  struct Open {
    btVector3 tri[3];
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
  if (hint && *hint >= 0 && MeshTriangle(mesh, *hint, tri)) {
    const Verdict v = QuickTriangle(known, tri, reach);
    if (v == Verdict::Touching || (v == Verdict::Unsure && GjkTriangle(a, inMesh, tri, reach))) return true;
  }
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
