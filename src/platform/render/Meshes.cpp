#include "platform/render/Meshes.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <vector>

namespace engine::meshes {

namespace {

constexpr float kPi = 3.14159265358979f;

uint32_t VertexCount(const MeshData& m) { return static_cast<uint32_t>(m.positions.size()); }

void AddVertex(MeshData& m, const glm::vec3& p, const glm::vec3& n, const glm::vec2& uv, uint8_t slot) {
  m.positions.push_back(p);
  m.normals.push_back(n);
  m.uvs.push_back(uv);
  m.submesh.push_back(slot);
}

// A flat quad; a, b, c, d counter-clockwise as seen from the side it faces.
void AddQuad(MeshData& m, const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d,
             uint8_t slot = 0) {
  const glm::vec3 n = glm::normalize(glm::cross(b - a, d - a));
  const uint32_t base = VertexCount(m);
  AddVertex(m, a, n, {0, 0}, slot);
  AddVertex(m, b, n, {1, 0}, slot);
  AddVertex(m, c, n, {1, 1}, slot);
  AddVertex(m, d, n, {0, 1}, slot);
  m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

void AddTriangle(MeshData& m, const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, uint8_t slot) {
  const glm::vec3 n = glm::normalize(glm::cross(b - a, c - a));
  const uint32_t base = VertexCount(m);
  AddVertex(m, a, n, {0, 0}, slot);
  AddVertex(m, b, n, {1, 0}, slot);
  AddVertex(m, c, n, {0.5f, 1}, slot);
  m.indices.insert(m.indices.end(), {base, base + 1, base + 2});
}

// Triangles of a (rows+1) × (cols+1) vertex grid laid out row by row, starting at `base`.
void GridIndices(MeshData& m, uint32_t base, int rows, int cols) {
  const uint32_t stride = static_cast<uint32_t>(cols) + 1;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const uint32_t a = base + r * stride + c, b = a + 1, d = a + stride, e = d + 1;
      m.indices.insert(m.indices.end(), {a, d, b, b, d, e});
    }
}

// One frame along a swept path.
struct Frame {
  glm::vec3 pos, right, up, forward;
};

// Sweeps a 2D profile (x along the frame's right, y along its up) along the frames. Each profile
// edge becomes its own strip with its own normals, so edges stay crisp.
void Sweep(MeshData& m, const std::vector<Frame>& path, const std::vector<glm::vec2>& profile,
           const std::vector<uint8_t>& edgeSlots, float vScale = 1.0f) {
  float along = 0.0f;
  std::vector<float> dist(path.size(), 0.0f);
  for (size_t i = 1; i < path.size(); ++i) dist[i] = along += glm::length(path[i].pos - path[i - 1].pos);
  for (size_t e = 0; e + 1 < profile.size(); ++e) {
    const uint32_t base = VertexCount(m);
    for (size_t i = 0; i < path.size(); ++i) {
      const Frame& f = path[i];
      const glm::vec3 p0 = f.pos + f.right * profile[e].x + f.up * profile[e].y;
      const glm::vec3 p1 = f.pos + f.right * profile[e + 1].x + f.up * profile[e + 1].y;
      const glm::vec3 n = glm::normalize(glm::cross(f.forward, p1 - p0));
      AddVertex(m, p0, n, {0.0f, dist[i] * vScale}, edgeSlots[e]);
      AddVertex(m, p1, n, {glm::length(profile[e + 1] - profile[e]), dist[i] * vScale}, edgeSlots[e]);
    }
    for (uint32_t i = 0; i + 1 < path.size(); ++i) {
      const uint32_t a = base + 2 * i, b = a + 1, c = a + 2, d = a + 3;
      m.indices.insert(m.indices.end(), {a, c, b, b, c, d});
    }
  }
}

std::vector<Frame> SlidePath(const SlideParams& p) {
  std::vector<Frame> path;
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
      const float r = p.length / turn;
      pos = glm::vec3(r * (1 - std::cos(a)), 0, r * std::sin(a));
    }
    pos.y = -p.drop * s;
    const glm::vec3 flatForward(std::sin(a), 0, std::cos(a));
    const glm::vec3 right(std::cos(a), 0, -std::sin(a));
    const glm::vec3 forward = glm::normalize(flatForward * std::cos(slope) + glm::vec3(0, -std::sin(slope), 0));
    path.push_back({pos, right, glm::normalize(glm::cross(forward, right)), forward});
  }
  return path;
}

}  // namespace

void Append(MeshData& dst, const MeshData& src, const glm::mat4& m, int slot) {
  const uint32_t base = VertexCount(dst);
  const glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(m)));
  for (size_t i = 0; i < src.positions.size(); ++i) {
    dst.positions.push_back(glm::vec3(m * glm::vec4(src.positions[i], 1.0f)));
    dst.normals.push_back(glm::normalize(nm * src.normals[i]));
    dst.uvs.push_back(i < src.uvs.size() ? src.uvs[i] : glm::vec2(0));
    dst.submesh.push_back(slot >= 0 ? static_cast<uint8_t>(slot) : (i < src.submesh.size() ? src.submesh[i] : 0));
  }
  for (uint32_t idx : src.indices) dst.indices.push_back(base + idx);
}

void Bounds(const MeshData& m, glm::vec3& lo, glm::vec3& hi) {
  lo = glm::vec3(m.positions.empty() ? 0.0f : 1e30f);
  hi = glm::vec3(m.positions.empty() ? 0.0f : -1e30f);
  for (size_t i = 0; i < m.positions.size(); ++i) {
    glm::vec3 p = m.positions[i];
    lo = glm::min(lo, p), hi = glm::max(hi, p);
    for (const auto& shape : m.blendShapes) {
      lo = glm::min(lo, p + shape[i]);
      hi = glm::max(hi, p + shape[i]);
    }
  }
}

MeshData Box(const glm::vec3& size, const glm::vec3& center) {
  MeshData m;
  const glm::vec3 h = size * 0.5f;
  auto v = [&](float x, float y, float z) { return center + glm::vec3(x, y, z) * h; };
  AddQuad(m, v(-1, -1, 1), v(1, -1, 1), v(1, 1, 1), v(-1, 1, 1));      // +z
  AddQuad(m, v(1, -1, -1), v(-1, -1, -1), v(-1, 1, -1), v(1, 1, -1));  // -z
  AddQuad(m, v(1, -1, 1), v(1, -1, -1), v(1, 1, -1), v(1, 1, 1));      // +x
  AddQuad(m, v(-1, -1, -1), v(-1, -1, 1), v(-1, 1, 1), v(-1, 1, -1));  // -x
  AddQuad(m, v(-1, 1, 1), v(1, 1, 1), v(1, 1, -1), v(-1, 1, -1));      // +y
  AddQuad(m, v(-1, -1, -1), v(1, -1, -1), v(1, -1, 1), v(-1, -1, 1));  // -y
  return m;
}

// A sphere whose upper half is lifted by `lift` and lower half lowered by it (a capsule when > 0).
static MeshData RoundBody(float radius, float lift, int segments, int rings) {
  MeshData m;
  rings = std::max(2, rings + (rings % 2));
  segments = std::max(3, segments);
  const uint32_t base = 0;
  int rowsOut = 0;
  for (int r = 0; r <= rings; ++r) {
    // The equator ring appears twice when lifted, so the cylinder part gets straight normals.
    const int copies = (lift > 0 && r == rings / 2) ? 2 : 1;
    for (int c = 0; c < copies; ++c) {
      const float phi = kPi * r / rings;
      const float offset = (r < rings / 2 || (r == rings / 2 && c == 0)) ? lift : -lift;
      for (int s = 0; s <= segments; ++s) {
        const float theta = 2 * kPi * s / segments;
        const glm::vec3 n(std::sin(phi) * std::sin(theta), std::cos(phi), std::sin(phi) * std::cos(theta));
        AddVertex(m, n * radius + glm::vec3(0, offset, 0), n,
                  {static_cast<float>(s) / segments, static_cast<float>(r) / rings}, 0);
      }
      ++rowsOut;
    }
  }
  GridIndices(m, base, rowsOut - 1, segments);
  return m;
}

MeshData Sphere(float radius, int segments, int rings) { return RoundBody(radius, 0.0f, segments, rings); }

MeshData Capsule(float radius, float height, int segments) {
  return RoundBody(radius, std::max(0.0f, height * 0.5f - radius), segments, 8);
}

MeshData Cylinder(float radius, float height, int segments) {
  MeshData m;
  segments = std::max(3, segments);
  const float h = height * 0.5f;
  for (int row = 0; row < 2; ++row)
    for (int s = 0; s <= segments; ++s) {
      const float theta = 2 * kPi * s / segments;
      const glm::vec3 n(std::sin(theta), 0, std::cos(theta));
      AddVertex(m, n * radius + glm::vec3(0, row == 0 ? h : -h, 0), n, {static_cast<float>(s) / segments, row}, 0);
    }
  GridIndices(m, 0, 1, segments);
  for (int cap = 0; cap < 2; ++cap) {
    const float y = cap == 0 ? h : -h;
    const glm::vec3 n(0, cap == 0 ? 1 : -1, 0);
    const uint32_t centre = VertexCount(m);
    AddVertex(m, {0, y, 0}, n, {0.5f, 0.5f}, 0);
    for (int s = 0; s <= segments; ++s) {
      const float theta = 2 * kPi * s / segments;
      const glm::vec3 d(std::sin(theta), 0, std::cos(theta));
      AddVertex(m, d * radius + glm::vec3(0, y, 0), n, glm::vec2(d.x, d.z) * 0.5f + 0.5f, 0);
    }
    for (int s = 0; s < segments; ++s) {
      const uint32_t a = centre + 1 + s, b = a + 1;
      if (cap == 0)
        m.indices.insert(m.indices.end(), {centre, a, b});
      else
        m.indices.insert(m.indices.end(), {centre, b, a});
    }
  }
  return m;
}

MeshData Plane(const glm::vec2& size, int subdivisions) {
  MeshData m;
  const int n = std::max(1, subdivisions);
  for (int r = 0; r <= n; ++r)
    for (int c = 0; c <= n; ++c) {
      const glm::vec2 t(static_cast<float>(c) / n, static_cast<float>(r) / n);
      AddVertex(m, {(t.x - 0.5f) * size.x, 0, (t.y - 0.5f) * size.y}, {0, 1, 0}, t, 0);
    }
  GridIndices(m, 0, n, n);
  return m;
}

MeshData Water(const glm::vec2& size, int subdivisions) { return Plane(size, subdivisions); }

MeshData Hull(const HullParams& p) {
  constexpr int kStations = 14;
  constexpr int kProfile = 8;
  const float thickness = std::min(p.width, p.depth) * 0.08f;
  // Half width along the length: a squared-off stern, full midships, a pointed bow.
  auto halfWidth = [&](float t) {
    const float w = t < 0.55f ? 0.82f + 0.18f * std::sin(t / 0.55f * kPi / 2) : std::cos((t - 0.55f) / 0.45f * kPi / 2);
    return std::max(0.04f, w) * p.width * 0.5f;
  };
  auto sheer = [&](float t) { return 0.12f * p.depth * std::pow(std::max(0.0f, t - 0.5f) * 2, 2.0f); };
  std::vector<Frame> path;
  std::vector<float> widths;
  for (int i = 0; i <= kStations; ++i) {
    const float t = static_cast<float>(i) / kStations;
    path.push_back({{0, sheer(t), (t - 0.5f) * p.length}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    widths.push_back(halfWidth(t));
  }
  MeshData m;
  // Each station has its own width, so sweep station pairs with a per-station profile.
  auto section = [&](float hw, float depth, bool inner) {
    std::vector<glm::vec2> pts;
    for (int k = 0; k <= kProfile; ++k) {
      const float a = kPi * k / kProfile;  // 0 = right gunwale, pi = left gunwale
      pts.push_back({std::cos(a) * hw, -std::sin(a) * depth});
    }
    if (inner) std::reverse(pts.begin(), pts.end());
    return pts;
  };
  auto sweepPairs = [&](bool inner) {
    for (int i = 0; i < kStations; ++i) {
      const float d0 = inner ? p.depth * 0.75f : p.depth, d1 = d0;
      const float in = inner ? thickness : 0.0f;
      const auto s0 =
          section(std::max(0.01f, widths[i] - in), d0 * (0.6f + 0.4f * widths[i] / (p.width * 0.5f)), inner);
      const auto s1 =
          section(std::max(0.01f, widths[i + 1] - in), d1 * (0.6f + 0.4f * widths[i + 1] / (p.width * 0.5f)), inner);
      for (int k = 0; k < kProfile; ++k) {
        const glm::vec3 a = path[i].pos + glm::vec3(s0[k], 0), b = path[i].pos + glm::vec3(s0[k + 1], 0);
        const glm::vec3 c = path[i + 1].pos + glm::vec3(s1[k + 1], 0), d = path[i + 1].pos + glm::vec3(s1[k], 0);
        // Inside, the walls keep the hull colour and the floor between them is the deck.
        const bool deck = inner && k >= 2 && k < kProfile - 2;
        AddQuad(m, a, d, c, b, deck ? 0 : 1);
      }
    }
  };
  sweepPairs(false);
  sweepPairs(true);
  // Rim between outer and inner gunwale, and the flat stern (transom).
  for (int i = 0; i < kStations; ++i)
    for (int side = -1; side <= 1; side += 2) {
      const glm::vec3 o0 = path[i].pos + glm::vec3(side * widths[i], 0, 0);
      const glm::vec3 o1 = path[i + 1].pos + glm::vec3(side * widths[i + 1], 0, 0);
      const glm::vec3 i0 = path[i].pos + glm::vec3(side * std::max(0.01f, widths[i] - thickness), 0, 0);
      const glm::vec3 i1 = path[i + 1].pos + glm::vec3(side * std::max(0.01f, widths[i + 1] - thickness), 0, 0);
      if (side > 0)
        AddQuad(m, o0, i0, i1, o1, 0);
      else
        AddQuad(m, i0, o0, o1, i1, 0);
    }
  const auto stern = section(widths[0], p.depth * (0.6f + 0.4f * widths[0] / (p.width * 0.5f)), false);
  for (int k = 1; k + 1 < static_cast<int>(stern.size()); ++k)
    AddTriangle(m, path[0].pos + glm::vec3(stern[0], 0), path[0].pos + glm::vec3(stern[k], 0),
                path[0].pos + glm::vec3(stern[k + 1], 0), 1);
  // The size morph: every vertex moves away from the origin by `growth` of its offset.
  m.blendShapes.emplace_back();
  for (const glm::vec3& pos : m.positions) m.blendShapes[0].push_back(pos * p.growth);
  return m;
}

MeshData Oar(float length, float bladeWidth) {
  MeshData m;
  const float shaft = length * 0.72f;
  Append(m, Cylinder(0.025f * length / 1.6f + 0.01f, shaft, 8),
         glm::translate(glm::mat4(1), glm::vec3(0, -shaft / 2, 0)), 0);
  const float blade = length - shaft;
  Append(m, Box({bladeWidth * 0.18f, blade, bladeWidth}), glm::translate(glm::mat4(1), {0, -shaft - blade / 2, 0}), 1);
  return m;
}

MeshData Human(float height) {
  // Few segments and rings: dozens of these stand on screen at a time, each only a few pixels
  // tall, and every triangle costs the software rasterisers vertex and setup work.
  MeshData m;
  const float s = height;  // proportions of a 1-unit figure
  auto at = [&](float x, float y, float z) { return glm::translate(glm::mat4(1), glm::vec3(x, y, z) * s); };
  auto limb = [&](float radius, float length, int segments) {
    return RoundBody(radius * s, std::max(0.0f, length * s * 0.5f - radius * s), segments, 4);
  };
  Append(m, limb(0.07f, 0.45f, 6), at(-0.08f, 0.225f, 0), 0);  // legs
  Append(m, limb(0.07f, 0.45f, 6), at(0.08f, 0.225f, 0), 0);
  Append(m, limb(0.15f, 0.42f, 8), at(0, 0.6f, 0), 0);  // body
  for (int side = -1; side <= 1; side += 2) {
    const glm::mat4 arm = glm::rotate(at(side * 0.2f, 0.62f, 0), glm::radians(side * 12.0f), glm::vec3(0, 0, 1));
    Append(m, limb(0.045f, 0.36f, 6), arm, 0);
    Append(m, Sphere(0.05f * s, 6, 2), arm * glm::translate(glm::mat4(1), {0, -0.2f * s, 0}), 1);  // hand
  }
  Append(m, Sphere(0.12f * s, 10, 6), at(0, 0.9f, 0), 1);  // head
  return m;
}

glm::vec3 SlideEnd(const SlideParams& p) { return SlidePath(p).back().pos; }
glm::vec3 SlideEndDirection(const SlideParams& p) { return SlidePath(p).back().forward; }

MeshData Slide(const SlideParams& p) {
  MeshData m;
  const float w = p.width * 0.5f, t = p.wallThickness, h = p.wallHeight;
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
  AddQuad(m, b, a, d, c, 0);   // slope
  AddQuad(m, e, f, c, d, 1);   // back wall
  AddTriangle(m, b, c, f, 1);  // right side
  AddTriangle(m, a, e, d, 1);  // left side
  AddQuad(m, a, b, f, e, 1);   // bottom
  return m;
}

}  // namespace engine::meshes
