#pragma once
// Checks every procedural mesh must pass, engine shapes and game models alike.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <string>

#include "platform/render/MeshData.h"

namespace testing_support {

// Every triangle must wind counter-clockwise around its vertices' normals, or culling eats it.
inline void ExpectConsistent(const engine::MeshData& m, const std::string& name) {
  ASSERT_FALSE(m.positions.empty()) << name;
  ASSERT_EQ(m.indices.size() % 3, 0u) << name;
  ASSERT_EQ(m.normals.size(), m.positions.size()) << name;
  ASSERT_EQ(m.uvs.size(), m.positions.size()) << name;
  int wrong = 0;
  for (size_t t = 0; t < m.indices.size(); t += 3) {
    for (int k = 0; k < 3; ++k) ASSERT_LT(m.indices[t + k], m.positions.size()) << name;
    const glm::vec3 a = m.positions[m.indices[t]], b = m.positions[m.indices[t + 1]], c = m.positions[m.indices[t + 2]];
    const glm::vec3 face = glm::cross(b - a, c - a);
    if (glm::length(face) < 1e-7f) continue;
    const glm::vec3 n = m.normals[m.indices[t]] + m.normals[m.indices[t + 1]] + m.normals[m.indices[t + 2]];
    if (glm::dot(face, n) <= 0) ++wrong;
  }
  EXPECT_EQ(wrong, 0) << name << ": triangles wound against their normals";
  for (const auto& n : m.normals) ASSERT_NEAR(glm::length(n), 1.0f, 1e-3f) << name;
}

}  // namespace testing_support
