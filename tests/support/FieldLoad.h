#pragma once
// Reads an asset field (a mesh, material or sprite description, or a path) through a reflector,
// as a component in "scenes/Test.json" would: for tests of what asset descriptions build and how
// bad ones are named. An engine must be running (the assets come from its store).
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/core/DataError.h"
#include "platform/io/Reflect.h"
#include "platform/render/AssetFiles.h"
#include "platform/render/Mesh.h"

namespace testing_support {

template <class T>
std::shared_ptr<const T> LoadAsField(const nlohmann::json& desc) {
  engine::AssetLoadContext ctx("scenes/Test.json");
  const nlohmann::json holder = {{"value", desc}};
  engine::Reflector r(holder, "/components/0", ctx);
  std::shared_ptr<const T> out;
  r.Field("value", out);
  return out;
}

// The DataError message of loading `desc`, or "" when it loads.
template <class T>
std::string FieldLoadError(const nlohmann::json& desc) {
  try {
    LoadAsField<T>(desc);
  } catch (const engine::DataError& e) {
    return e.what();
  }
  return "";
}

// Loads the mesh `desc` describes and checks what it collides as: `triangles` triangles (0: the
// drawn ones), spanning the same bounds as the drawn mesh.
inline void ExpectCollidesAs(const nlohmann::json& desc, size_t triangles) {
  SCOPED_TRACE(desc.dump());
  auto mesh = LoadAsField<engine::Mesh>(desc);
  const engine::MeshData& drawn = mesh->data();
  const engine::MeshData& hit = mesh->collisionData();
  EXPECT_EQ(hit.indices.size() / 3, triangles ? triangles : drawn.indices.size() / 3);
  glm::vec3 lo(1e9f), hi(-1e9f);
  for (const glm::vec3& p : hit.positions) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  EXPECT_NEAR(glm::distance(lo, mesh->boundsMin()), 0.0f, 1e-4f);
  EXPECT_NEAR(glm::distance(hi, mesh->boundsMax()), 0.0f, 1e-4f);
}

}  // namespace testing_support
