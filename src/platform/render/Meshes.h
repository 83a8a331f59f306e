#pragma once
// Procedural meshes: the generic shapes, and the pieces a game builds its own models from, so no
// model files are needed. All meshes are in metres, +y up, +z forward; material slots
// (MeshData::submesh) are noted per shape.
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

#include "platform/render/MeshData.h"

namespace engine::meshes {

MeshData Box(const glm::vec3& size = glm::vec3(1.0f), const glm::vec3& center = glm::vec3(0.0f));
MeshData Sphere(float radius = 0.5f, int segments = 16, int rings = 12);
// Total height includes both caps; axis along y.
MeshData Capsule(float radius = 0.5f, float height = 2.0f, int segments = 16);
MeshData Cylinder(float radius = 0.5f, float height = 2.0f, int segments = 16);
// In the xz plane facing +y, `subdivisions` quads per side.
MeshData Plane(const glm::vec2& size = glm::vec2(10.0f), int subdivisions = 1);

// Appends `src` transformed by `m` into `dst`; slot >= 0 overrides the source's slots.
void Append(MeshData& dst, const MeshData& src, const glm::mat4& m = glm::mat4(1.0f), int slot = -1);
// Building pieces. Vertices and triangles are appended to `m`, each vertex in material `slot`.
uint32_t VertexCount(const MeshData& m);
void AddVertex(MeshData& m, const glm::vec3& p, const glm::vec3& n, const glm::vec2& uv, uint8_t slot);
// A flat quad; a, b, c, d counter-clockwise as seen from the side it faces.
void AddQuad(MeshData& m, const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d,
             uint8_t slot = 0);
void AddTriangle(MeshData& m, const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, uint8_t slot);
// Triangles of a (rows+1) × (cols+1) vertex grid laid out row by row, starting at `base`.
void GridIndices(MeshData& m, uint32_t base, int rows, int cols);
// One frame along a swept path.
struct Frame {
  glm::vec3 pos, right, up, forward;
};
// Sweeps a 2D profile (x along the frame's right, y along its up) along the frames. Each profile
// edge becomes its own strip with its own normals, so edges stay crisp.
void Sweep(MeshData& m, const std::vector<Frame>& path, const std::vector<glm::vec2>& profile,
           const std::vector<uint8_t>& edgeSlots, float vScale = 1.0f);
// A sphere whose upper half is lifted by `lift` and lower half lowered by it (a capsule when > 0).
MeshData RoundBody(float radius, float lift, int segments, int rings);

// Axis-aligned bounds of the positions (with every blend shape at full weight included).
void Bounds(const MeshData& m, glm::vec3& lo, glm::vec3& hi);

}  // namespace engine::meshes
