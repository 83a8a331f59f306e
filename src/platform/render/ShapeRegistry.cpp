/*
 * Turns a shape's name into mesh data. The registry holds a builder for each name, filled with the
 * generic shapes when Get first runs and open to more through Add. Build finds the builder, which
 * reads its fields over defaults, checks their ranges and then makes the mesh. A failed check or
 * an unknown name ends in the reflector's Fail, which does not return, so no mesh is made from
 * values that failed a check.
 */
#include "platform/render/ShapeRegistry.h"

#include <algorithm>
#include <cmath>

#include "platform/io/Reflect.h"
#include "platform/render/Mesh.h"
#include "platform/render/Meshes.h"

namespace engine {

void ShapeFields::Positive(const char* name, float v) {
  // Written as a negated test so that NaN fails too; `v <= 0` would let it through.
  if (!(v > 0.0f)) fields.Fail(at + "/" + name, std::string("\"") + name + "\" must be positive");
}

void ShapeFields::InRange(const char* name, int v, int lo, int hi) {
  if (v < lo || v > hi)
    fields.Fail(at + "/" + name,
                std::string("\"") + name + "\" must be from " + std::to_string(lo) + " to " + std::to_string(hi));
}

void ShapeFields::Fail(const std::string& field, const std::string& message) { fields.Fail(at + field, message); }

int CollisionCells(const glm::vec2& size) {
  const float longer = std::max(std::abs(size.x), std::abs(size.y));
  // Rounds up so that no cell is longer than the limit: a side of 2.5 limits gives 3 cells. The
  // floor of 1 covers a zero size.
  return std::max(1, static_cast<int>(std::ceil(longer / Mesh::kCollisionCell)));
}

namespace {

MeshData BuildBox(ShapeFields& f) {
  glm::vec3 size(1.0f), center(0.0f);
  f.fields.Field("size", size).Field("center", center);
  return meshes::Box(size, center);
}

MeshData BuildSphere(ShapeFields& f) {
  float radius = 0.5f;
  int segments = 16, rings = 12;
  f.fields.Field("radius", radius).Field("segments", segments).Field("rings", rings);
  f.Positive("radius", radius);
  f.InRange("segments", segments, 3, 128);
  f.InRange("rings", rings, 2, 128);
  return meshes::Sphere(radius, segments, rings);
}

// Capsules and cylinders read the same fields.
template <MeshData (*Make)(float, float, int)>
MeshData BuildRound(ShapeFields& f) {
  float radius = 0.5f, height = 2.0f;
  int segments = 16;
  f.fields.Field("radius", radius).Field("height", height).Field("segments", segments);
  f.Positive("radius", radius);
  f.Positive("height", height);
  f.InRange("segments", segments, 3, 128);
  return Make(radius, height, segments);
}

MeshData BuildPlane(ShapeFields& f) {
  glm::vec2 size(10.0f);
  int subdivisions = 1;
  f.fields.Field("size", size).Field("subdivisions", subdivisions);
  f.InRange("subdivisions", subdivisions, 1, 512);
  // The coarser grid is handed over only when it has fewer cells than the drawn one; otherwise
  // `collision` stays as the caller passed it.
  if (const int cells = CollisionCells(size); cells < subdivisions) f.collision = meshes::Plane(size, cells);
  return meshes::Plane(size, subdivisions);
}

}  // namespace

ShapeRegistry::ShapeRegistry() {
  Add("box", BuildBox);
  Add("sphere", BuildSphere);
  Add("capsule", BuildRound<meshes::Capsule>);
  Add("cylinder", BuildRound<meshes::Cylinder>);
  Add("plane", BuildPlane);
}

ShapeRegistry& ShapeRegistry::Get() {
  static ShapeRegistry registry;
  return registry;
}

void ShapeRegistry::Add(const std::string& name, Builder build) {
  auto known = std::find_if(shapes_.begin(), shapes_.end(), [&](const auto& s) { return s.first == name; });
  // A replaced builder keeps its place in the list.
  if (known != shapes_.end())
    known->second = std::move(build);
  else
    shapes_.emplace_back(name, std::move(build));
}

MeshData ShapeRegistry::Build(const std::string& name, ShapeFields& f) const {
  for (const auto& [known, build] : shapes_)
    if (known == name) return build(f);
  // Three names read as "a, b or c". Fail does not return, so no mesh is needed after it.
  std::string names;
  for (size_t i = 0; i < shapes_.size(); ++i)
    names += (i == 0 ? "" : i + 1 == shapes_.size() ? " or " : ", ") + shapes_[i].first;
  f.Fail("/shape", "unknown mesh shape \"" + name + "\" (expected " + names + ")");
}

}  // namespace engine
