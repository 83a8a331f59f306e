/*
 * Builds triangle meshes from numbers alone. Small helpers append vertices and indices to a
 * MeshData, and the box, sphere, capsule, cylinder and plane are put together from them. The
 * vertex arrays grow in step, so a helper notes VertexCount before adding vertices and offsets its
 * indices by it. Triangles run counter-clockwise seen from the side their normal faces, and added
 * indices must keep to this.
 */
#include "platform/render/Meshes.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <vector>

namespace engine::meshes {

namespace {
constexpr float kPi = 3.14159265358979f;
}  // namespace

uint32_t VertexCount(const MeshData& m) { return static_cast<uint32_t>(m.positions.size()); }

void AddVertex(MeshData& m, const glm::vec3& p, const glm::vec3& n, const glm::vec2& uv, uint8_t slot) {
  m.positions.push_back(p);
  m.normals.push_back(n);
  m.uvs.push_back(uv);
  m.submesh.push_back(slot);
}

void AddQuad(MeshData& m, const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d,
             uint8_t slot) {
  // The points a, b and d must not lie on one line, or the cross product is zero and has no
  // direction to normalise. With b - a along +x and d - a along +y the normal is +z.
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

void GridIndices(MeshData& m, uint32_t base, int rows, int cols) {
  // A row of cols quads has cols + 1 vertices, so with 4 columns the vertex below a is a + 5.
  const uint32_t stride = static_cast<uint32_t>(cols) + 1;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const uint32_t a = base + r * stride + c, b = a + 1, d = a + stride, e = d + 1;
      m.indices.insert(m.indices.end(), {a, d, b, b, d, e});
    }
}

// edgeSlots needs an entry per profile edge, one fewer than the profile has points. The two ends
// stay open, and a closed outline must repeat its first point at the end.
void Sweep(MeshData& m, const std::vector<Frame>& path, const std::vector<glm::vec2>& profile,
           const std::vector<uint8_t>& edgeSlots, float vScale) {
  float along = 0.0f;
  std::vector<float> dist(path.size(), 0.0f);
  // Distance walked so far, used for the v coordinate so a texture is not stretched between uneven
  // frames: frames at 0, 2 and 5 metres give 0, 2 and 5.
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

// src must not be dst, as the loops read src while dst grows. Blend shapes are not carried over.
void Append(MeshData& dst, const MeshData& src, const glm::mat4& m, int slot) {
  const uint32_t base = VertexCount(dst);
  // The inverse transpose keeps normals at right angles to a stretched surface. It needs an
  // invertible matrix, so no axis may be scaled to 0.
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
    // Shapes are tried one at a time at full weight, not added together, and each needs a delta
    // for every position.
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

MeshData RoundBody(float radius, float lift, int segments, int rings) {
  MeshData m;
  // An even count puts a ring exactly on the equator, where the two halves part: 7 becomes 8, and
  // ring 4 is the equator.
  rings = std::max(2, rings + (rings % 2));
  segments = std::max(3, segments);
  const uint32_t base = 0;
  int rowsOut = 0;
  for (int r = 0; r <= rings; ++r) {
    // The equator ring appears twice when lifted, so the cylinder part gets straight normals.
    const int copies = (lift > 0 && r == rings / 2) ? 2 : 1;
    for (int c = 0; c < copies; ++c) {
      const float phi = kPi * r / rings;
      // With lift 0.5 the first equator row sits at +0.5 and the second at -0.5, and the quads
      // between them are the straight side.
      const float offset = (r < rings / 2 || (r == rings / 2 && c == 0)) ? lift : -lift;
      // The last column repeats the first one's position with u = 1, so the texture does not run
      // backwards across the seam.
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
  // Height 2 and radius 0.5 give lift 0.5, so the top is at 0.5 + 0.5 = 1. A height below twice
  // the radius ends up as a plain sphere.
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
      // The rim runs from +z towards +x, which is counter-clockwise from above; the lower cap
      // swaps a and b to face down.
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
      // Rows advance towards +z and columns towards +x, the order in which the triangles of
      // GridIndices face +y.
      const glm::vec2 t(static_cast<float>(c) / n, static_cast<float>(r) / n);
      AddVertex(m, {(t.x - 0.5f) * size.x, 0, (t.y - 0.5f) * size.y}, {0, 1, 0}, t, 0);
    }
  GridIndices(m, 0, n, n);
  return m;
}

}  // namespace engine::meshes
