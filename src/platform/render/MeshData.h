#pragma once
// Triangle mesh data on the CPU: what procedural generators produce, renderers upload and mesh
// colliders build their shapes from.
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

namespace engine {

struct MeshData {
  std::vector<glm::vec3> positions;
  std::vector<glm::vec3> normals;
  std::vector<glm::vec2> uvs;
  std::vector<uint32_t> indices;  // triangles
  // Optional per-vertex sub-mesh (material slot) index; empty means all slot 0.
  std::vector<uint8_t> submesh;
  // Blend shapes: per shape, a position delta per vertex at full weight (100).
  std::vector<std::vector<glm::vec3>> blendShapes;
};

}  // namespace engine
