#pragma once
// The procedural shapes a mesh description may name ({"shape": "box", ...}). The engine registers
// the generic ones (box, sphere, capsule, cylinder, plane); a game adds its own models by name, the
// way it adds component types.
#include <functional>
#include <glm/glm.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/render/MeshData.h"

namespace engine {

class Reflector;

// What a shape's builder reads its fields with and reports bad ones through.
struct ShapeFields {
  Reflector& fields;
  const std::string& at;               // where the description sits, for messages
  std::optional<MeshData>& collision;  // a coarser mesh to collide with, when the drawn one is fine-grained

  void Positive(const char* name, float v);
  void InRange(const char* name, int v, int lo, int hi);
  [[noreturn]] void Fail(const std::string& field, const std::string& message);
};

class ShapeRegistry {
 public:
  using Builder = std::function<MeshData(ShapeFields&)>;
  static ShapeRegistry& Get();

  // Adding a name again replaces its builder.
  void Add(const std::string& name, Builder build);
  // Fails through `f` with the list of known names when `name` is not one.
  MeshData Build(const std::string& name, ShapeFields& f) const;

 private:
  ShapeRegistry();
  std::vector<std::pair<std::string, Builder>> shapes_;  // in the order added, for the message
};

// A flat grid's cells for colliding: no larger than Mesh::kCollisionCell along its longer side.
int CollisionCells(const glm::vec2& size);

}  // namespace engine
