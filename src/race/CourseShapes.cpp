/*
 * Builds the slide, ramp and water meshes and registers a named builder for each. A slide is a
 * cross-section swept along the frames from SlidePath; SlideEnd and SlideEndDirection read the
 * last frame of that same path, so a chained piece follows the mesh. The registered builders read
 * fields over default values, check them, and then call the public mesh functions.
 */
#include "race/CourseShapes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/io/Reflect.h"
#include "platform/render/Meshes.h"
#include "platform/render/ShapeRegistry.h"

namespace game::shapes {

using namespace engine::meshes;

namespace {

std::vector<Frame> SlidePath(const SlideParams& p) {
  std::vector<Frame> path;
  // A straight piece needs only one segment. The lower bound of 1 also keeps the division by n
  // valid when segments is zero or negative.
  const int n = std::max(1, p.turn == 0.0f ? 1 : p.segments);
  const float turn = glm::radians(p.turn);
  const float slope = std::atan2(p.drop, p.length);
  for (int i = 0; i <= n; ++i) {
    const float s = static_cast<float>(i) / n;
    const float a = turn * s;
    glm::vec3 pos;
    if (turn == 0.0f)
      pos = glm::vec3(0, 0, p.length * s);
    else {
      // Arc length divided by angle gives the radius: length 20 at 90 degrees gives about 12.73
      // and ends at x = z = 12.73. A negative turn makes r negative too, which mirrors x and
      // leaves z positive.
      const float r = p.length / turn;
      pos = glm::vec3(r * (1 - std::cos(a)), 0, r * std::sin(a));
    }
    // The drop is linear along the path, so one slope angle serves every frame. `length` is
    // measured horizontally: the sloping surface itself is longer.
    pos.y = -p.drop * s;
    const glm::vec3 flatForward(std::sin(a), 0, std::cos(a));
    // Kept horizontal, so a bend never banks; the cross product below then gives an upward normal.
    const glm::vec3 right(std::cos(a), 0, -std::sin(a));
    const glm::vec3 forward = glm::normalize(flatForward * std::cos(slope) + glm::vec3(0, -std::sin(slope), 0));
    path.push_back({pos, right, glm::normalize(glm::cross(forward, right)), forward});
  }
  return path;
}

}  // namespace

MeshData Water(const glm::vec2& size, int subdivisions) { return Plane(size, subdivisions); }

// The path holds at least two frames, so back() is valid.
glm::vec3 SlideEnd(const SlideParams& p) { return SlidePath(p).back().pos; }
glm::vec3 SlideEndDirection(const SlideParams& p) { return SlidePath(p).back().forward; }

MeshData Slide(const SlideParams& p) {
  MeshData m;
  const float w = p.width * 0.5f, t = p.wallThickness, h = p.wallHeight;
  // Runs from the outer left foot over the wall, across the floor and over the right wall. Its
  // eight points make seven edges, and the seven slots passed to Sweep follow them, with 0 for the
  // floor. Walls stand outside the width: 6 with thickness 0.3 measures 6.6 overall.
  const std::vector<glm::vec2> profile = {{-w - t, 0}, {-w - t, h}, {-w, h},    {-w, 0},
                                          {w, 0},      {w, h},      {w + t, h}, {w + t, 0}};
  Sweep(m, SlidePath(p), profile, {1, 1, 1, 0, 1, 1, 1}, 0.25f);
  // A bottom so the piece reads as solid from below and a mesh collider is closed.
  Sweep(m, SlidePath(p), {{w + t, 0}, {-w - t, 0}}, {1}, 0.25f);
  return m;
}

MeshData Ramp(float length, float width, float height) {
  MeshData m;
  const float w = width * 0.5f;
  const glm::vec3 a(-w, 0, 0), b(w, 0, 0), c(w, height, length), d(-w, height, length);
  const glm::vec3 e(-w, 0, length), f(w, 0, length);
  // Each face lists its corners counter-clockwise as seen from outside; reversing an order would
  // turn that face inward.
  AddQuad(m, b, a, d, c, 0);   // slope
  AddQuad(m, e, f, c, d, 1);   // back wall
  AddTriangle(m, b, c, f, 1);  // right side
  AddTriangle(m, a, e, d, 1);  // left side
  AddQuad(m, a, b, f, e, 1);   // bottom
  return m;
}

void RegisterCourseShapes() {
  auto& shapes = engine::ShapeRegistry::Get();
  shapes.Add("slide", [](engine::ShapeFields& f) {
    SlideParams p;
    f.fields.Field("length", p.length).Field("width", p.width).Field("wallHeight", p.wallHeight);
    f.fields.Field("wallThickness", p.wallThickness).Field("turn", p.turn).Field("drop", p.drop);
    f.fields.Field("segments", p.segments);
    f.Positive("length", p.length);
    f.Positive("width", p.width);
    f.InRange("segments", p.segments, 1, 256);
    if (std::abs(p.turn) > 180.0f) f.Fail("/turn", "\"turn\" must be within ±180 degrees");
    return Slide(p);
  });
  shapes.Add("ramp", [](engine::ShapeFields& f) {
    float length = 4.0f, width = 4.0f, height = 1.5f;
    f.fields.Field("length", length).Field("width", width).Field("height", height);
    f.Positive("length", length);
    f.Positive("width", width);
    f.Positive("height", height);
    return Ramp(length, width, height);
  });
  // Open water is a plane divided finely for the waves, collided with in coarse cells like one.
  shapes.Add("water", [](engine::ShapeFields& f) {
    glm::vec2 size(40.0f);
    int subdivisions = 32;
    f.fields.Field("size", size).Field("subdivisions", subdivisions);
    f.InRange("subdivisions", subdivisions, 1, 512);
    // A separate collision mesh is made only when it is coarser: 8 cells against 32 subdivisions
    // gives an 8-cell plane. Otherwise f.collision is left untouched.
    if (const int cells = engine::CollisionCells(size); cells < subdivisions) f.collision = Plane(size, cells);
    return Water(size, subdivisions);
  });
}

}  // namespace game::shapes
