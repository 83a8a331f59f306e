#pragma once
// assets/project.json: layer names, the collision matrix, the scenes in build order, physics, and
// the outside services' settings.
#include <array>
#include <filesystem>
#include <glm/vec3.hpp>
#include <string>
#include <vector>

namespace engine {

class Project {
 public:
  Project();
  // Throws DataError naming the file and field on any fault.
  static Project Load(const std::filesystem::path& file);

  std::array<std::string, 32> layers;
  // collides[a] bit b: layers a and b interact (contacts and triggers).
  std::array<uint32_t, 32> collides{};
  std::vector<std::string> scenes;  // resource paths, e.g. "scenes/Game"
  glm::vec3 gravity{0.0f, -9.81f, 0.0f};
  float fixedTimestep = 0.02f;
  // The app id the attribution SDK starts with; empty when the build has none, and then it cannot start.
  std::string attributionAppId;

  int NameToLayer(const std::string& name) const;
  int SceneIndex(const std::string& nameOrIndex) const;  // -1 when unknown
  bool LayersCollide(int a, int b) const { return (collides[a] >> b) & 1u; }
  void SetCollision(int a, int b, bool collide);
};

// The project of the current engine (or defaults when none).
const Project& CurrentProject();
// Game-facing front doors, as the game's documents name them.
int NameToLayer(const std::string& name);
void IgnoreLayerCollision(int a, int b, bool ignore = true);

}  // namespace engine
