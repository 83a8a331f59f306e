// The exact overlap test behind trigger pairs, contact confirmation and sphere queries, checked
// against a reference that shares nothing with it: the distance between two cores found by trying
// every small set of their corners (no GJK, no separating axes, no knowledge of boxes or edges).
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/glm.hpp>
#include <random>
#include <string>
#include <vector>

#include "platform/physics/internal/ShapeOverlap.h"

namespace {

using namespace engine;
using V = glm::dvec3;

// ---- The reference ---------------------------------------------------------------------------------

// A point of a pose, worked out in double from the pose's float numbers.
V Apply(const btTransform& t, const V& p) {
  const btMatrix3x3& m = t.getBasis();
  V out;
  for (int r = 0; r < 3; ++r)
    out[r] = double(m[r].x()) * p.x + double(m[r].y()) * p.y + double(m[r].z()) * p.z + double(t.getOrigin()[r]);
  return out;
}

// The corners of a shape's core (the shape less its margin, the rounded skin around it).
std::vector<V> CoreCorners(const btConvexShape* s, const btTransform& t) {
  switch (s->getShapeType()) {
    case SPHERE_SHAPE_PROXYTYPE:
      return {Apply(t, V(0))};
    case CAPSULE_SHAPE_PROXYTYPE: {
      const auto* cap = static_cast<const btCapsuleShape*>(s);
      V up(0);
      up[cap->getUpAxis()] = cap->getHalfHeight();
      return {Apply(t, -up), Apply(t, up)};
    }
    case BOX_SHAPE_PROXYTYPE: {
      const btVector3 h = static_cast<const btBoxShape*>(s)->getHalfExtentsWithoutMargin();
      std::vector<V> out;
      for (int i = 0; i < 8; ++i)
        out.push_back(Apply(t, V(i & 1 ? h.x() : -h.x(), i & 2 ? h.y() : -h.y(), i & 4 ? h.z() : -h.z())));
      return out;
    }
    case TRIANGLE_SHAPE_PROXYTYPE: {
      const auto* tri = static_cast<const btTriangleShape*>(s);
      std::vector<V> out;
      for (int i = 0; i < 3; ++i)
        out.push_back(Apply(t, V(tri->m_vertices1[i].x(), tri->m_vertices1[i].y(), tri->m_vertices1[i].z())));
      return out;
    }
    default:
      ADD_FAILURE() << "no reference core for " << s->getName();
      return {};
  }
}

// Solves the k x k system g x = rhs (k <= 3) by elimination; false when it is (nearly) singular.
bool Solve(int k, double g[3][3], double rhs[3], double x[3]) {
  double scale = 0;
  for (int i = 0; i < k; ++i) scale = std::max(scale, std::abs(g[i][i]));
  for (int c = 0; c < k; ++c) {
    int pivot = c;
    for (int r = c + 1; r < k; ++r)
      if (std::abs(g[r][c]) > std::abs(g[pivot][c])) pivot = r;
    if (std::abs(g[pivot][c]) <= 1e-12 * scale) return false;
    std::swap(g[c], g[pivot]);
    std::swap(rhs[c], rhs[pivot]);
    for (int r = c + 1; r < k; ++r) {
      const double f = g[r][c] / g[c][c];
      for (int j = c; j < k; ++j) g[r][j] -= f * g[c][j];
      rhs[r] -= f * rhs[c];
    }
  }
  for (int c = k - 1; c >= 0; --c) {
    double v = rhs[c];
    for (int j = c + 1; j < k; ++j) v -= g[c][j] * x[j];
    x[c] = v / g[c][c];
  }
  return true;
}

struct Nearest {
  double distance = INFINITY;
  V onA{0}, onB{0};  // a nearest pair of points, one of each core
};

// A set of up to four corners: its first, the steps from it to the others, and a ball holding them.
struct CornerSet {
  int n = 0;
  V base{0}, step[3];
  V mean{0};
  double radius = 0;
};

// Every set of up to four of the corners, smallest first.
std::vector<CornerSet> CornerSets(const std::vector<V>& p) {
  std::vector<CornerSet> out;
  for (int size = 1; size <= 4; ++size)
    for (int mask = 1; mask < (1 << p.size()); ++mask) {
      if (__builtin_popcount(static_cast<unsigned>(mask)) != size) continue;
      CornerSet s;
      for (size_t i = 0; i < p.size(); ++i)
        if (mask & (1 << i)) {
          if (s.n == 0)
            s.base = p[i];
          else
            s.step[s.n - 1] = p[i] - s.base;
          ++s.n;
          s.mean += p[i] / double(size);
        }
      for (size_t i = 0; i < p.size(); ++i)
        if (mask & (1 << i)) s.radius = std::max(s.radius, glm::length(p[i] - s.mean));
      out.push_back(s);
    }
  return out;
}

// The two hulls' distance: a nearest pair is a blend of at most four corners in all when apart, and
// of five when they meet (a corner inside the other, an edge through a face). Each pair of corner
// sets gives the nearest points of the flats they span; those inside both hulls are real pairs of
// points, and the nearest of them is the distance. Two sets whose balls lie further apart than the
// nearest pair found so far cannot hold a nearer one (small sets come first, and find it).
Nearest ReferenceNearest(const std::vector<V>& a, const std::vector<V>& b) {
  Nearest best;
  const auto sa = CornerSets(a), sb = CornerSets(b);
  for (const CornerSet& s : sa)
    for (const CornerSet& t : sb) {
      const int k = s.n + t.n - 2;
      if (k > 3 || glm::length(s.mean - t.mean) - s.radius - t.radius > best.distance) continue;
      // Unknowns: the weights of s's steps, then of t's; the gap is r0 + sum of x_i col_i.
      V col[3];
      int c = 0;
      for (int i = 0; i + 1 < s.n; ++i) col[c++] = s.step[i];
      for (int j = 0; j + 1 < t.n; ++j) col[c++] = -t.step[j];
      const V r0 = s.base - t.base;
      double g[3][3], rhs[3], x[3] = {0, 0, 0};
      for (int i = 0; i < k; ++i) {
        for (int j = 0; j < k; ++j) g[i][j] = glm::dot(col[i], col[j]);
        rhs[i] = -glm::dot(col[i], r0);
      }
      if (k > 0 && !Solve(k, g, rhs, x)) continue;
      double restA = 1, restB = 1;
      bool inside = true;
      for (int i = 0; i < k; ++i) inside = inside && x[i] >= -1e-10;
      for (int i = 0; i + 1 < s.n; ++i) restA -= x[i];
      for (int j = 0; j + 1 < t.n; ++j) restB -= x[s.n - 1 + j];
      if (!inside || restA < -1e-10 || restB < -1e-10) continue;
      V pa = s.base, pb = t.base;
      for (int i = 0; i + 1 < s.n; ++i) pa += x[i] * s.step[i];
      for (int j = 0; j + 1 < t.n; ++j) pb += x[s.n - 1 + j] * t.step[j];
      const double d = glm::length(pa - pb);
      if (d < best.distance) best = {d, pa, pb};
    }
  return best;
}

Nearest ReferenceNearest(const btConvexShape* a, const btTransform& ta, const btConvexShape* b, const btTransform& tb) {
  return ReferenceNearest(CoreCorners(a, ta), CoreCorners(b, tb));
}

double Reach(const btConvexShape* a, const btConvexShape* b, float slop = 0.0f) {
  return double(a->getMargin()) + double(b->getMargin()) + double(slop);
}

btTransform RandomPose(std::mt19937& rng, float spread) {
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  btQuaternion q(u(rng), u(rng), u(rng), u(rng) + 1.5f);
  q.normalize();
  return btTransform(q, btVector3(u(rng), u(rng), u(rng)) * spread);
}

float Radius(const btCollisionShape* s) {
  btVector3 lo, hi;
  s->getAabb(btTransform::getIdentity(), lo, hi);
  btVector3 corner = lo.absolute();
  corner.setMax(hi.absolute());
  return corner.length();
}

// The shapes the game builds: boxes (margin at most 0.04), balls, capsules along each axis; and a
// mesh's triangle, of margin zero.
struct Shapes {
  btBoxShape box{btVector3(0.8f, 0.6f, 1.5f)};
  btBoxShape thin{btVector3(0.05f, 0.5f, 0.5f)};  // margin 0.01: a fifth of its smallest half
  btSphereShape sphere{0.6f};
  btCapsuleShape capsule{0.12f, 0.26f};
  btCapsuleShapeZ lying{0.3f, 1.0f};
  btCapsuleShapeX across{0.2f, 0.6f};
  btTriangleShape tri{btVector3(-0.9f, 0, -0.5f), btVector3(0.8f, 0.1f, -0.6f), btVector3(0.1f, -0.05f, 0.9f)};
  Shapes() {
    box.setMargin(0.04f);
    thin.setMargin(0.01f);
    tri.setMargin(0);
  }
  std::vector<const btConvexShape*> all() const { return {&box, &thin, &sphere, &capsule, &lying, &across, &tri}; }
};

// ---- Distances known by hand -----------------------------------------------------------------------

btTransform Turned(const btVector3& from, const btVector3& to, const btVector3& at) {
  return btTransform(shortestArcQuat(from.normalized(), to.normalized()), at);
}

// Each case is placed so its cores' distance is known exactly, many with edges or faces exactly
// parallel (which random poses never give), or is a pose Bullet's GJK measures wrong (its distance
// then from the reference); the answer must flip within a hair of it, whichever shape comes first,
// and the reference must find it too.
TEST(ShapeOverlapTest, AnswersFlipAtDistancesKnownByHand) {
  btBoxShape cube(btVector3(1, 1, 1));
  cube.setMargin(0.04f);
  const float h = 0.96f;  // the cube's core
  btCapsuleShapeZ lying(0.3f, 1.0f);
  btCapsuleShapeX rod(0.1f, 2.0f);
  btSphereShape ball(0.25f);
  btTriangleShape corner(btVector3(0, 0, 0), btVector3(1, 1, 0.5f), btVector3(0.5f, 1, 1));
  corner.setMargin(0);
  btTriangleShape floor(btVector3(-1, 0, -1), btVector3(1, 0, -1), btVector3(0, 0, 1));
  floor.setMargin(0);
  const float g = 0.3227f;
  const btVector3 diagonal = btVector3(1, 1, 0).normalized();
  // A direction across the cube's edge along z, and skew to it.
  const btVector3 skew = btVector3(1, -1, 0).normalized() * std::cos(0.6f) + btVector3(0, 0, std::sin(0.6f));
  auto at = [](float x, float y, float z) { return btTransform(btQuaternion::getIdentity(), btVector3(x, y, z)); };
  struct Case {
    const char* what;
    const btConvexShape* a;  // at the origin
    const btConvexShape* b;
    btTransform pose;  // of b
    double distance;
  };
  const float e = 0.05f;
  const Case cases[] = {
      {"cube corner to corner", &cube, &cube, at(3, 3, 3), (3.0 - 2.0 * h) * std::sqrt(3.0)},
      {"cube face to face, offset", &cube, &cube, at(2.5f, 0.7f, -0.3f), 2.5 - 2.0 * h},
      // The capsule's core crosses over the cube's edge, skew to it, g away from it at its middle
      // (the pair that under WebAssembly GJK measured 0.3423 apart, and missed its trigger entry).
      {"capsule skew over an edge", &cube, &lying, Turned({0, 0, 1}, skew, btVector3(h, h, 0) + diagonal * g), g},
      // Poses in which GJK (box first) measures the capsule further off than it is: by 0.0052, and
      // apart (0.3408) where the cores lie within the margins (0.34). A test that fell back to GJK's
      // distance for such a pair would miss the overlap.
      {"capsule GJK puts 0.0052 too far", &cube, &lying,
       btTransform(btQuaternion(0.151726767f, -0.283791035f, 0.391655385f, 0.862002134f),
                   btVector3(0.608979523f, -1.46453178f, -0.794293225f)),
       0.3443472454},
      {"capsule within the margins that GJK puts apart", &cube, &lying,
       btTransform(btQuaternion(0.0818034485f, 0.333479822f, -0.511166155f, 0.787914097f),
                   btVector3(0.66489315f, 1.47151637f, 0.776964366f)),
       0.3398860613},
      {"capsule along an edge", &cube, &lying, at(h + 0.2f, h + 0.2f, 0.5f), 0.2 * std::sqrt(2.0)},
      {"capsule in line beyond a face's edge", &cube, &lying, at(0, h + 0.3f, h + 0.9f), 0.5},
      {"rod above a face", &cube, &rod, at(0.3f, h + 0.5f, 0.2f), 0.5},
      {"triangle corner off the cube's corner", &cube, &corner,
       btTransform(btQuaternion::getIdentity(), btVector3(h, h, h) + btVector3(1, 1, 1).normalized() * e), e},
      {"triangle flat under the cube", &cube, &floor, at(0.1f, -h - 0.2f, 0.1f), 0.2},
      {"ball off an edge", &cube, &ball, at(h + 0.3f, h + 0.4f, 0.1f), 0.5},
      {"ball over a triangle's face", &floor, &ball, at(0, 0.7f, 0), 0.7},
      {"rod parallel over a triangle", &floor, &rod, at(0.2f, 0.4f, 0), 0.4},
      {"rod through a triangle, far from its edges", &floor, &rod, Turned({1, 0, 0}, {0, 1, 0}, {0.1f, 0, -0.2f}), 0},
      {"capsules side by side", &lying, &lying, at(0.4f, 0, 0.3f), 0.4},
      {"capsules crossed", &rod, &lying, at(0.2f, 0.35f, 0.1f), 0.35},
  };
  for (const Case& c : cases)
    for (const bool swapped : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (swapped ? " (swapped)" : ""));
      const btTransform origin = btTransform::getIdentity();
      EXPECT_NEAR(ReferenceNearest(c.a, origin, c.b, c.pose).distance, c.distance, 1e-6);
      auto overlap = [&](double reach) {
        const float slop = static_cast<float>(reach - Reach(c.a, c.b));
        return swapped ? ShapesOverlap(c.b, c.pose, c.a, origin, slop) : ShapesOverlap(c.a, origin, c.b, c.pose, slop);
      };
      EXPECT_TRUE(overlap(c.distance + 1e-5));
      if (c.distance > 0) {
        EXPECT_FALSE(overlap(c.distance - 1e-5));
      }
    }
}

// ---- Random tables ---------------------------------------------------------------------------------

// Many pairs of every two shapes in random poses, and as many placed a hair from touching (moved
// along their nearest pair's line, which changes their distance by just that move), must answer as
// the reference does. The slack an answer comes with must hold: moved against each other by less,
// or both moved by travels adding up to less, the shapes give the same answer.
TEST(ShapeOverlapTest, AnswersAgreeWithTheReference) {
  const Shapes shapes;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  const double hairs[] = {-1e-3, -1e-4, -2e-5, 2e-5, 1e-4, 1e-3};
  // A pose turned and shifted a little, by up to `reach`.
  auto nudged = [&](const btTransform& t, float reach) {
    const btQuaternion turn(btVector3(u(rng), u(rng), u(rng) + 2.0f).normalized(), 0.5f * u(rng) * reach);
    return btTransform(turn * t.getRotation(), t.getOrigin() + btVector3(u(rng), u(rng), u(rng)) * reach);
  };
  // The reference's answer, unless it is within its own rounding of touching.
  auto truth = [](const btConvexShape* a, const btTransform& ta, const btConvexShape* b, const btTransform& tb,
                  int& out) {
    const double gap = ReferenceNearest(a, ta, b, tb).distance - Reach(a, b);
    if (std::abs(gap) < 1e-7) return false;
    out = gap <= 0;
    return true;
  };
  int compared = 0, overlapping = 0, near = 0, moved = 0, travelled = 0, wrong = 0;
  for (const btConvexShape* a : shapes.all())
    for (const btConvexShape* b : shapes.all()) {
      int wrongHere = 0;
      for (int k = 0; k < 150; ++k) {
        const btTransform ta = RandomPose(rng, 0.5f), tb0 = RandomPose(rng, 1.8f);
        // The random pose, then b moved to a hair from touching (when the cores are apart).
        btTransform poses[2] = {tb0, tb0};
        const Nearest n = ReferenceNearest(a, ta, b, tb0);
        const bool hair = n.distance > 1e-3;
        if (hair) {
          const double target = Reach(a, b) + hairs[k % 6];
          const V shift = (n.onB - n.onA) * ((target - n.distance) / n.distance);
          poses[1].getOrigin() += btVector3(float(shift.x), float(shift.y), float(shift.z));
        }
        for (int variant = 0; variant < (hair ? 2 : 1); ++variant) {
          const btTransform& tb = poses[variant];
          int want;
          if (!truth(a, ta, b, tb, want)) continue;
          float slack = -1.0f;
          const bool got = ShapesOverlap(a, ta, b, tb, 0.0f, nullptr, &slack);
          ++compared;
          near += variant;
          overlapping += want;
          EXPECT_GE(slack, 0.0f);
          if (got != bool(want)) {
            ++wrongHere;
            continue;
          }
          if (slack <= 0.0f) continue;
          const btTransform tb1 = nudged(tb, slack);
          int still;
          if (RelativeMotion(ta.inverseTimes(tb), ta.inverseTimes(tb1), Radius(a), Radius(b)) < slack &&
              truth(a, ta, b, tb1, still)) {
            EXPECT_EQ(still, want) << a->getName() << " vs " << b->getName() << " moved, case " << k;
            ++moved;
          }
          const btTransform ta2 = nudged(ta, 0.5f * slack), tb2 = nudged(tb, 0.5f * slack);
          if (Travel(ta, ta2, Radius(a)) + Travel(tb, tb2, Radius(b)) < slack && truth(a, ta2, b, tb2, still)) {
            EXPECT_EQ(still, want) << a->getName() << " vs " << b->getName() << " travelled, case " << k;
            ++travelled;
          }
        }
      }
      EXPECT_EQ(wrongHere, 0) << a->getName() << " vs " << b->getName();
      wrong += wrongHere;
    }
  EXPECT_EQ(wrong, 0) << "of " << compared;
  EXPECT_GT(near, compared / 3);         // the hair cases were made
  EXPECT_GT(overlapping, compared / 5);  // both answers were exercised
  EXPECT_LT(overlapping, compared * 4 / 5);
  EXPECT_GT(moved, compared / 10);
  EXPECT_GT(travelled, compared / 20);
}

// Boxes overlapping with neither centre inside the other: the answer stands for as far as they reach
// into each other (margins included), and no further.
TEST(ShapeOverlapTest, OverlappingBoxesStandForTheirDepth) {
  btBoxShape a(btVector3(1.0f, 0.5f, 1.5f)), b(btVector3(0.8f, 0.6f, 1.5f));
  a.setMargin(0.04f);
  b.setMargin(0.04f);
  struct Case {
    btVector3 offset;  // of b from a
    btVector3 apart;   // the way b leaves a soonest
    float depth;       // how far the boxes reach into each other that way
  };
  const Case cases[] = {
      {{1.5f, 0, 0}, {1, 0, 0}, 0.3f},
      {{0, 0.9f, 0.4f}, {0, 1, 0}, 0.2f},
      {{-1.6f, -0.1f, 0.3f}, {-1, 0, 0}, 0.2f},
  };
  for (const Case& c : cases)
    for (const bool swapped : {false, true}) {
      SCOPED_TRACE(testing::Message() << "offset " << c.offset.x() << "," << c.offset.y() << "," << c.offset.z()
                                      << (swapped ? " swapped" : ""));
      auto overlap = [&](const btVector3& offset, float* slack) {
        const btTransform ta = btTransform::getIdentity(), tb(btQuaternion::getIdentity(), offset);
        return swapped ? ShapesOverlap(&b, tb, &a, ta, 0.0f, nullptr, slack)
                       : ShapesOverlap(&a, ta, &b, tb, 0.0f, nullptr, slack);
      };
      float slack = 0.0f;
      ASSERT_TRUE(overlap(c.offset, &slack));
      EXPECT_NEAR(slack, c.depth, 1e-3f);
      EXPECT_TRUE(overlap(c.offset + c.apart * (c.depth - 0.01f), nullptr));
      EXPECT_FALSE(overlap(c.offset + c.apart * (c.depth + 0.01f), nullptr));
    }
}

// A ball whose centre lies inside a box: the answer stands while the ball moves less than its
// centre's depth plus its radius and the box's margin, and no longer.
TEST(ShapeOverlapTest, BallInsideABoxStandsForItsDepth) {
  btBoxShape box(btVector3(1.0f, 0.5f, 1.5f));
  box.setMargin(0.04f);
  btSphereShape ball(0.3f);
  // The centre 0.2 inside the box's +x face (the core's face is 0.04 further in), 0.16 deep.
  const btVector3 centre(0.8f, 0.1f, -0.4f), out(1, 0, 0);
  const float reach = 0.3f + 0.16f + 0.04f;
  for (const bool swapped : {false, true}) {
    SCOPED_TRACE(swapped ? "ball first" : "box first");
    auto overlap = [&](const btVector3& at, float* slack) {
      const btTransform ballPose(btQuaternion::getIdentity(), at);
      return swapped ? ShapesOverlap(&ball, ballPose, &box, btTransform::getIdentity(), 0.0f, nullptr, slack)
                     : ShapesOverlap(&box, btTransform::getIdentity(), &ball, ballPose, 0.0f, nullptr, slack);
    };
    float slack = 0.0f;
    ASSERT_TRUE(overlap(centre, &slack));
    EXPECT_NEAR(slack, reach, 1e-3f);
    EXPECT_TRUE(overlap(centre + out * (reach - 0.01f), nullptr));
    EXPECT_FALSE(overlap(centre + out * (reach + 0.01f), nullptr));
  }
}

// Against a mesh the triangle that overlapped last is tried first; a stale or foreign hint must not
// change the answer, which is the reference's over every triangle near the shape.
TEST(ShapeOverlapTest, MeshAnswersDoNotDependOnTheTriangleHint) {
  std::vector<float> verts;
  std::vector<int> idx;
  constexpr int kN = 6;
  for (int j = 0; j <= kN; ++j)
    for (int i = 0; i <= kN; ++i) verts.insert(verts.end(), {i - 3.0f, 0.1f * ((i + j) % 3), j - 3.0f});
  for (int j = 0; j < kN; ++j)
    for (int i = 0; i < kN; ++i) {
      const int a = j * (kN + 1) + i, b = a + 1, c = a + kN + 1, d = c + 1;
      idx.insert(idx.end(), {a, c, b, b, c, d});
    }
  btTriangleIndexVertexArray arrays(static_cast<int>(idx.size() / 3), idx.data(), 3 * sizeof(int),
                                    static_cast<int>(verts.size() / 3), verts.data(), 3 * sizeof(float));
  btBvhTriangleMeshShape mesh(&arrays, true, true);
  btScaledBvhTriangleMeshShape scaled(&mesh, btVector3(1.5f, 1.0f, 1.5f));
  const Shapes shapes;
  const btConvexShape* convex[] = {&shapes.box, &shapes.sphere, &shapes.lying};
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> height(-0.3f, 1.5f);
  const btTransform meshPose(btQuaternion(btVector3(0, 1, 0), 0.3f), btVector3(0.5f, -0.2f, 0));
  int overlapping = 0, compared = 0;
  for (const btConvexShape* s : convex)
    for (int k = 0; k < 200; ++k) {
      btTransform pose = RandomPose(rng, 3.0f);
      pose.getOrigin().setY(height(rng));
      // The reference: every triangle near the shape, unless one is within rounding of touching.
      struct All : btTriangleCallback {
        const btConvexShape* convex;
        btTransform pose;
        bool found = false, doubtful = false;
        void processTriangle(btVector3* tri, int, int) override {
          btTriangleShape t(tri[0], tri[1], tri[2]);
          t.setMargin(0);
          const double gap =
              ReferenceNearest(convex, pose, &t, btTransform::getIdentity()).distance - convex->getMargin();
          found = found || gap <= 0;
          doubtful = doubtful || std::abs(gap) < 1e-7;
        }
      } all;
      all.convex = s;
      all.pose = meshPose.inverseTimes(pose);
      btVector3 lo, hi;
      s->getAabb(all.pose, lo, hi);
      scaled.processAllTriangles(&all, lo, hi);
      if (all.doubtful) continue;
      for (int hint : {-1, 0, 17, 71, 1000}) {
        int h = hint;
        ASSERT_EQ(ShapesOverlap(s, pose, &scaled, meshPose, 0.0f, &h), all.found)
            << s->getName() << " case " << k << " hint " << hint;
        if (all.found) {
          int again = h;  // what it found is a triangle that overlaps
          EXPECT_TRUE(ShapesOverlap(s, pose, &scaled, meshPose, 0.0f, &again));
          EXPECT_EQ(again, h);
        }
      }
      overlapping += all.found;
      ++compared;
    }
  EXPECT_GT(compared, 590);
  EXPECT_GT(overlapping, compared / 8);
  EXPECT_LT(overlapping, compared * 7 / 8);
}

// The shapes the game builds never go to GJK, against each other or against a mesh; a cylinder
// (which it does not build) does, and is counted.
TEST(ShapeOverlapTest, OnlyShapesWithoutAClosedFormGoToGjk) {
  const Shapes shapes;
  std::vector<float> verts = {-2, 0, -2, 2, 0, -2, 0, 0, 2};
  int idx[] = {0, 1, 2};
  btTriangleIndexVertexArray arrays(1, idx, 3 * sizeof(int), 3, verts.data(), 3 * sizeof(float));
  btBvhTriangleMeshShape mesh(&arrays, true, true);
  btScaledBvhTriangleMeshShape scaled(&mesh, btVector3(1, 1, 1));
  std::mt19937 rng(3);
  const long before = GjkFallbacks();
  int overlapping = 0;
  for (const btConvexShape* a : shapes.all()) {
    for (const btConvexShape* b : shapes.all())
      for (int k = 0; k < 20; ++k) overlapping += ShapesOverlap(a, RandomPose(rng, 0.5f), b, RandomPose(rng, 1.5f));
    if (a != &shapes.tri)
      for (int k = 0; k < 20; ++k)
        overlapping += ShapesOverlap(a, RandomPose(rng, 1.0f), &scaled, btTransform::getIdentity());
  }
  EXPECT_GT(overlapping, 100);
  EXPECT_EQ(GjkFallbacks(), before);
  btCylinderShape cylinder(btVector3(0.5f, 1.0f, 0.5f));
  EXPECT_TRUE(ShapesOverlap(&cylinder, btTransform::getIdentity(), &shapes.box,
                            btTransform(btQuaternion::getIdentity(), btVector3(1.2f, 0, 0))));
  EXPECT_FALSE(ShapesOverlap(&cylinder, btTransform::getIdentity(), &shapes.sphere,
                             btTransform(btQuaternion::getIdentity(), btVector3(0, 0, 1.2f))));
  EXPECT_EQ(GjkFallbacks(), before + 2);
}

}  // namespace
