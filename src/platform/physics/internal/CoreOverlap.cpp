#include "platform/physics/internal/CoreOverlap.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

using V = glm::dvec3;

V ToBox(const Core& box, const V& p) {
  const V d = p - box.centre;
  return {glm::dot(d, box.axis[0]), glm::dot(d, box.axis[1]), glm::dot(d, box.axis[2])};
}

V DirectionInBox(const Core& box, const V& d) {
  return {glm::dot(d, box.axis[0]), glm::dot(d, box.axis[1]), glm::dot(d, box.axis[2])};
}

bool Degenerate(const Core& tri) {
  const V n = glm::cross(tri.v[1] - tri.v[0], tri.v[2] - tri.v[0]);
  return glm::dot(n, n) < 1e-24;
}

// How deep p lies inside the box: negative when outside.
double DepthInBox(const V& p, const Core& box) {
  const V inside = box.half - glm::abs(ToBox(box, p));
  return std::min({inside.x, inside.y, inside.z});
}

// The point of a triangle nearest to p, by the region (corner, edge or face) p lies over.
V ClosestOnTriangle(const V& p, const V& a, const V& b, const V& c) {
  const V ab = b - a, ac = c - a, ap = p - a;
  const double d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return a;
  const V bp = p - b;
  const double d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  const V cp = p - c;
  const double d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  const double denom = 1.0 / (va + vb + vc);
  return a + ab * (vb * denom) + ac * (vc * denom);
}

double PointBoxDistance(const V& p, const Core& box) {
  return glm::length(glm::max(glm::abs(ToBox(box, p)) - box.half, V(0.0)));
}

double PointSegmentDistance(const V& p, const V& a, const V& b) {
  const V ab = b - a;
  const double len2 = glm::dot(ab, ab);
  const double t = len2 > 0.0 ? std::clamp(glm::dot(p - a, ab) / len2, 0.0, 1.0) : 0.0;
  return glm::length(p - (a + ab * t));
}

double PointTriangleDistance(const V& p, const Core& tri) {
  if (!Degenerate(tri)) return glm::length(p - ClosestOnTriangle(p, tri.v[0], tri.v[1], tri.v[2]));
  return std::min({PointSegmentDistance(p, tri.v[0], tri.v[1]), PointSegmentDistance(p, tri.v[1], tri.v[2]),
                   PointSegmentDistance(p, tri.v[2], tri.v[0])});
}

// The nearest points of two segments, by the parameters that minimise their distance, each clamped
// to its segment and the other one solved again from it (right for parallel ones too).
double SegmentSegmentDistance(const V& p1, const V& q1, const V& p2, const V& q2) {
  const V d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
  const double a = glm::dot(d1, d1), e = glm::dot(d2, d2), f = glm::dot(d2, r);
  double s = 0.0, t = 0.0;
  if (a <= 0.0 && e <= 0.0) return glm::length(r);
  if (a <= 0.0) {
    t = std::clamp(f / e, 0.0, 1.0);
  } else {
    const double c = glm::dot(d1, r);
    if (e <= 0.0) {
      s = std::clamp(-c / a, 0.0, 1.0);
    } else {
      const double b = glm::dot(d1, d2), denom = a * e - b * b;
      s = denom > 0.0 ? std::clamp((b * f - c * e) / denom, 0.0, 1.0) : 0.0;
      t = (b * s + f) / e;
      if (t < 0.0) {
        t = 0.0;
        s = std::clamp(-c / a, 0.0, 1.0);
      } else if (t > 1.0) {
        t = 1.0;
        s = std::clamp((b - c) / a, 0.0, 1.0);
      }
    }
  }
  return glm::length(p1 + d1 * s - (p2 + d2 * t));
}

// Along the segment, the squared distance to the box is a sum of per-axis terms, each zero while
// that coordinate is inside the box's slab and a square beyond it: convex, and one quadratic between
// the points where a coordinate crosses a face's plane. Its least value on each such piece is the
// clamped vertex of that piece's parabola.
double SegmentBoxDistance(const V& a, const V& b, const Core& box) {
  const V p = ToBox(box, a), d = DirectionInBox(box, b - a);
  auto squared = [&](double t) {
    const V out = glm::max(glm::abs(p + d * t) - box.half, V(0.0));
    return glm::dot(out, out);
  };
  double cuts[8] = {0.0};  // 0, the faces' crossings in order, then 1
  int n = 1;
  for (int i = 0; i < 3; ++i) {
    if (d[i] == 0.0) continue;
    for (const double face : {-box.half[i], box.half[i]}) {
      const double t = (face - p[i]) / d[i];
      if (!(t > 0.0 && t < 1.0)) continue;
      int at = n++;  // kept in order as they come
      for (; cuts[at - 1] > t; --at) cuts[at] = cuts[at - 1];
      cuts[at] = t;
    }
  }
  cuts[n++] = 1.0;
  double best = std::min(squared(0.0), squared(1.0));
  for (int k = 0; k + 1 < n; ++k) {
    const double t0 = cuts[k], t1 = cuts[k + 1], mid = 0.5 * (t0 + t1);
    double qa = 0.0, qb = 0.0;  // the piece's parabola: qa t^2 + qb t + ...
    for (int i = 0; i < 3; ++i) {
      const double x = p[i] + d[i] * mid;
      double face;
      if (x > box.half[i])
        face = box.half[i];
      else if (x < -box.half[i])
        face = -box.half[i];
      else
        continue;
      qa += d[i] * d[i];
      qb += 2.0 * d[i] * (p[i] - face);
    }
    if (qa > 0.0) best = std::min(best, squared(std::clamp(-qb / (2.0 * qa), t0, t1)));
  }
  return std::sqrt(best);
}

// A segment passing through a (proper) triangle: its ends on either side of the plane, or one in
// it, and where it crosses the plane inside all three edges.
bool SegmentCrossesTriangle(const V& a, const V& b, const Core& tri) {
  const V n = glm::cross(tri.v[1] - tri.v[0], tri.v[2] - tri.v[0]);
  const double da = glm::dot(n, a - tri.v[0]), db = glm::dot(n, b - tri.v[0]);
  if ((da > 0.0 && db > 0.0) || (da < 0.0 && db < 0.0) || da == db) return false;
  const V x = a + (b - a) * (da / (da - db));
  for (int i = 0; i < 3; ++i) {
    const V& from = tri.v[i];
    const V& to = tri.v[(i + 1) % 3];
    if (glm::dot(glm::cross(to - from, x - from), n) < 0.0) return false;
  }
  return true;
}

// Apart, the nearest points are an end of the segment and the triangle, or the segment and an edge
// (a segment parallel to the face over it is as near at its ends).
double SegmentTriangleDistance(const V& a, const V& b, const Core& tri) {
  if (!Degenerate(tri) && SegmentCrossesTriangle(a, b, tri)) return 0.0;
  double d = std::min(PointTriangleDistance(a, tri), PointTriangleDistance(b, tri));
  for (int i = 0; i < 3; ++i) d = std::min(d, SegmentSegmentDistance(a, b, tri.v[i], tri.v[(i + 1) % 3]));
  return d;
}

double PointDistance(const V& p, const Core& c) {
  switch (c.kind) {
    case Core::Kind::Point:
      return glm::length(p - c.centre);
    case Core::Kind::Segment:
      return PointSegmentDistance(p, c.v[0], c.v[1]);
    case Core::Kind::Box:
      return PointBoxDistance(p, c);
    case Core::Kind::Triangle:
      return PointTriangleDistance(p, c);
  }
  return 0.0;
}

double SegmentDistance(const V& a, const V& b, const Core& c) {
  switch (c.kind) {
    case Core::Kind::Point:
      return PointSegmentDistance(c.centre, a, b);
    case Core::Kind::Segment:
      return SegmentSegmentDistance(a, b, c.v[0], c.v[1]);
    case Core::Kind::Box:
      return SegmentBoxDistance(a, b, c);
    case Core::Kind::Triangle:
      return SegmentTriangleDistance(a, b, c);
  }
  return 0.0;
}

// The edges of a box (12) or a triangle (3), as pairs of ends.
int EdgesOf(const Core& c, V (*out)[2]) {
  if (c.kind == Core::Kind::Triangle) {
    for (int i = 0; i < 3; ++i) {
      out[i][0] = c.v[i];
      out[i][1] = c.v[(i + 1) % 3];
    }
    return 3;
  }
  int n = 0;
  for (int i = 0; i < 3; ++i) {
    const V along = c.axis[i] * c.half[i];
    const V u = c.axis[(i + 1) % 3] * c.half[(i + 1) % 3], w = c.axis[(i + 2) % 3] * c.half[(i + 2) % 3];
    for (const double su : {-1.0, 1.0})
      for (const double sw : {-1.0, 1.0}) {
        const V mid = c.centre + u * su + w * sw;
        out[n][0] = mid - along;
        out[n][1] = mid + along;
        ++n;
      }
  }
  return n;
}

// Two boxes or triangles: apart, a nearest pair has a corner of one or lies on an edge of each;
// meeting, an edge of one touches the other (or one holds the other, and then all its edges). So
// every edge of each against the other whole finds the distance.
double PolytopeDistance(const Core& a, const Core& b, double enough) {
  double best = INFINITY;
  for (const Core* one : {&a, &b}) {
    const Core& other = one == &a ? b : a;
    V edges[12][2];
    const int n = EdgesOf(*one, edges);
    for (int i = 0; i < n; ++i) {
      best = std::min(best, SegmentDistance(edges[i][0], edges[i][1], other));
      if (best <= enough) return best;
    }
  }
  return best;
}

void Project(const Core& c, const V& n, double& lo, double& hi) {
  switch (c.kind) {
    case Core::Kind::Point:
      lo = hi = glm::dot(c.centre, n);
      return;
    case Core::Kind::Segment: {
      const double m = glm::dot(c.centre, n), r = c.half.x * std::abs(glm::dot(c.axis[0], n));
      lo = m - r;
      hi = m + r;
      return;
    }
    case Core::Kind::Box: {
      const double m = glm::dot(c.centre, n);
      const double r = c.half.x * std::abs(glm::dot(c.axis[0], n)) + c.half.y * std::abs(glm::dot(c.axis[1], n)) +
                       c.half.z * std::abs(glm::dot(c.axis[2], n));
      lo = m - r;
      hi = m + r;
      return;
    }
    case Core::Kind::Triangle: {
      const double a = glm::dot(c.v[0], n), b = glm::dot(c.v[1], n), d = glm::dot(c.v[2], n);
      lo = std::min({a, b, d});
      hi = std::max({a, b, d});
      return;
    }
  }
}

int Faces(const Core& c, V* out) {
  if (c.kind == Core::Kind::Box) {
    for (int i = 0; i < 3; ++i) out[i] = c.axis[i];
    return 3;
  }
  if (c.kind == Core::Kind::Triangle) {
    out[0] = glm::cross(c.v[1] - c.v[0], c.v[2] - c.v[0]);
    return 1;
  }
  return 0;
}

int Edges(const Core& c, V* out) {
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

// A point of the core nearest to `to`: one in the box as well proves the two cores meet.
bool Witness(const Core& c, const V& to, V& out) {
  switch (c.kind) {
    case Core::Kind::Point:
      out = c.centre;
      return true;
    case Core::Kind::Box: {
      const V d = to - c.centre;
      out = c.centre;
      for (int i = 0; i < 3; ++i) out += c.axis[i] * std::clamp(glm::dot(d, c.axis[i]), -c.half[i], c.half[i]);
      return true;
    }
    case Core::Kind::Segment: {
      const double t = std::clamp(glm::dot(to - c.centre, c.axis[0]), -c.half.x, c.half.x);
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

// Kept back from every slack: the poses' rounding, and the motion bounds', are in float.
constexpr double kSure = 1e-5;

// The deepest a point of one core lies in the other's box: each may move by its depth (plus the
// margins) before the cores could part. Both ways round when both are boxes. Negative when no such
// point is found.
double WitnessDepth(const Core& a, const Core& b) {
  double depth = -1.0;
  auto witnessIn = [&depth](const Core& box, const Core& o) {
    if (box.kind != Core::Kind::Box) return;
    V w;
    if (Witness(o, box.centre, w)) depth = std::max(depth, DepthInBox(w, box));
    if (o.kind == Core::Kind::Box) depth = std::max(depth, DepthInBox(o.centre, box));
  };
  witnessIn(a, b);
  witnessIn(b, a);
  return depth;
}

// Separating axes between two cores with a face (a box or a triangle): an axis whose gap exceeds the
// margins proves them apart at once. When one core is a box, its faces, the other's faces and the
// edge-pair crosses are all the axes there are (parallel edge pairs add none), so no gap on any of
// them proves the cores meet. Neither: the distance decides.
bool SeparatingAxes(const Core& a, const Core& b, double reach, Verdict& out) {
  V axes[16];
  axes[0] = b.centre - a.centre;  // not one of the proof's axes, but often separates at once
  int n = 1 + Faces(a, axes + 1);
  n += Faces(b, axes + n);
  V ea[3], eb[3];
  const int na = Edges(a, ea), nb = Edges(b, eb);
  for (int i = 0; i < na; ++i)
    for (int j = 0; j < nb; ++j) axes[n++] = glm::cross(ea[i], eb[j]);
  double worst = -INFINITY;
  for (int i = 0; i < n; ++i) {
    // Measured along the axis as it comes, its length taken out only where it counts.
    const double len2 = glm::dot(axes[i], axes[i]);
    if (len2 < 1e-24) continue;
    double loA, hiA, loB, hiB;
    Project(a, axes[i], loA, hiA);
    Project(b, axes[i], loB, hiB);
    const double gap = std::max(loB - hiA, loA - hiB);
    if (gap > 0.0 && gap * gap > reach * reach * len2) {
      out = {false, gap / std::sqrt(len2) - reach - kSure};
      return true;
    }
    if (i > 0) worst = std::max(worst, gap);
  }
  const bool complete = a.kind == Core::Kind::Box || b.kind == Core::Kind::Box;
  if (!complete || worst > 0.0) return false;
  out = {true, reach - kSure};
  return true;
}

}  // namespace

double CoreDistance(const Core& a, const Core& b, double enough) {
  if (a.kind == Core::Kind::Point) return PointDistance(a.centre, b);
  if (b.kind == Core::Kind::Point) return PointDistance(b.centre, a);
  if (a.kind == Core::Kind::Segment) return SegmentDistance(a.v[0], a.v[1], b);
  if (b.kind == Core::Kind::Segment) return SegmentDistance(b.v[0], b.v[1], a);
  return PolytopeDistance(a, b, enough);
}

bool QuickVerdict(const Core& a, const Core& b, double reach, Verdict& out) {
  if (a.kind == Core::Kind::Point || b.kind == Core::Kind::Point) {
    const Core& p = a.kind == Core::Kind::Point ? a : b;
    const Core& o = &p == &a ? b : a;
    const double d = PointDistance(p.centre, o);
    // A point inside a box may also move by its depth there.
    const double depth = d == 0.0 && o.kind == Core::Kind::Box ? DepthInBox(p.centre, o) : 0.0;
    out = {d <= reach, std::abs(d - reach) + depth - kSure};
    return true;
  }
  const double depth = WitnessDepth(a, b);
  if (depth >= 0.0) {
    out = {true, depth + reach - kSure};
    return true;
  }
  const bool faced = a.kind >= Core::Kind::Box || b.kind >= Core::Kind::Box;
  return faced && SeparatingAxes(a, b, reach, out);
}

Verdict Classify(const Core& a, const Core& b, double reach) {
  Verdict v;
  if (QuickVerdict(a, b, reach, v)) return v;
  const double d = CoreDistance(a, b, reach);
  return {d <= reach, std::abs(d - reach) - kSure};
}

}  // namespace engine
