/*
 * Parses the project file into a Project and answers layer, scene and collision lookups on it.
 * Load first refuses unknown top-level names, then runs the section readers in a fixed order over
 * a Project that starts from the constructor's defaults, so a section left out keeps them. The
 * first fault throws a DataError carrying a JSON pointer, and the half-filled Project is dropped
 * with it. The free functions at the end work on the engine's current Project; without one,
 * lookups use built-in defaults and changes are ignored.
 */
#include "platform/io/Project.h"

#include <nlohmann/json.hpp>

#include "platform/core/Current.h"
#include "platform/core/DataError.h"
#include "platform/io/Reflect.h"
#include "platform/io/Resources.h"

namespace engine {

using json = nlohmann::json;

// Slots not named here stay empty, which NameToLayer treats as no layer.
Project::Project() {
  layers[0] = "Default";
  layers[1] = "TransparentFX";
  layers[2] = "Ignore Raycast";
  layers[4] = "Water";
  layers[5] = "UI";
  // All bits set: every pair of layers interacts until SetCollision clears it.
  collides.fill(0xFFFFFFFFu);
}

// The lowest index wins when two layers share a name. An empty name gives -1, because unnamed
// slots are skipped.
int Project::NameToLayer(const std::string& name) const {
  for (int i = 0; i < 32; ++i)
    if (!layers[static_cast<size_t>(i)].empty() && layers[static_cast<size_t>(i)] == name) return i;
  return -1;
}

// Text made only of digits is taken as an index and is not tried as a name: with three scenes, "2"
// gives 2 and "3" gives -1.
int Project::SceneIndex(const std::string& nameOrIndex) const {
  if (!nameOrIndex.empty() && nameOrIndex.find_first_not_of("0123456789") == std::string::npos) {
    // std::stoi throws on a number too large for int, so long digit strings are turned away first.
    if (nameOrIndex.size() > 6) return -1;
    const int i = std::stoi(nameOrIndex);
    return i < static_cast<int>(scenes.size()) ? i : -1;
  }
  for (size_t i = 0; i < scenes.size(); ++i) {
    const std::string& s = scenes[i];
    // Matches the full path or its last part, so "Game" finds "scenes/Game". Without a slash,
    // find_last_of gives npos, and npos + 1 wraps to 0, which compares the whole string. The first
    // match in build order wins.
    if (s == nameOrIndex || s.substr(s.find_last_of('/') + 1) == nameOrIndex) return static_cast<int>(i);
  }
  return -1;
}

// Writes both rows so the matrix stays symmetric and LayersCollide gives the same answer in either
// order. Clearing 4 and 5 drops bit 5 of collides[4] and bit 4 of collides[5]. An index outside 0
// to 31, such as NameToLayer's -1, changes nothing.
void Project::SetCollision(int a, int b, bool collide) {
  if (a < 0 || a > 31 || b < 0 || b > 31) return;
  if (collide) {
    collides[static_cast<size_t>(a)] |= 1u << b;
    collides[static_cast<size_t>(b)] |= 1u << a;
  } else {
    collides[static_cast<size_t>(a)] &= ~(1u << b);
    collides[static_cast<size_t>(b)] &= ~(1u << a);
  }
}

namespace {

// Each section of assets/project.json, read into the project or refused with its JSON pointer.
const std::string kProjectFile = "assets/project.json";

void ReadLayers(const json& layers, Project& p) {
  if (!layers.is_object()) throw DataError(kProjectFile, "/layers", "expected {\"index\": \"name\"}");
  // The section replaces the default names rather than adding to them, so a file that has it must
  // list every layer it uses.
  p.layers = {};
  for (auto it = layers.begin(); it != layers.end(); ++it) {
    const std::string& key = it.key();
    // The length and digit tests come before std::stoi, which throws on text that is not a number:
    // "31" passes, "32" and "-1" are refused.
    if (key.empty() || key.size() > 2 || key.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(key) > 31)
      throw DataError(kProjectFile, "/layers/" + key, "layer index must be 0 to 31");
    if (!it->is_string()) throw DataError(kProjectFile, "/layers/" + key, "expected a layer name");
    p.layers[static_cast<size_t>(std::stoi(key))] = it->get<std::string>();
  }
}

// Pairs of layer names, so the layers must be read first.
void ReadIgnoredCollisions(const json& ignore, Project& p) {
  if (!ignore.is_array()) throw DataError(kProjectFile, "/ignoreCollisions", "expected a list of [layer, layer] pairs");
  for (size_t i = 0; i < ignore.size(); ++i) {
    const json& pair = ignore[i];
    const std::string at = "/ignoreCollisions/" + std::to_string(i);
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
      throw DataError(kProjectFile, at, "expected a pair of layer names");
    const int a = p.NameToLayer(pair[0].get<std::string>()), b = p.NameToLayer(pair[1].get<std::string>());
    // SetCollision would silently skip a -1, so an unknown name has to be caught here.
    if (a < 0 || b < 0) throw DataError(kProjectFile, at, "unknown layer name");
    p.SetCollision(a, b, false);
  }
}

// List order becomes the scene index. Only the type of each entry is checked here, not whether the
// scene exists.
void ReadScenes(const json& scenes, Project& p) {
  if (!scenes.is_array()) throw DataError(kProjectFile, "/scenes", "expected a list of scene paths");
  for (size_t i = 0; i < scenes.size(); ++i) {
    if (!scenes[i].is_string()) throw DataError(kProjectFile, "/scenes/" + std::to_string(i), "expected a path");
    p.scenes.push_back(scenes[i].get<std::string>());
  }
}

void ReadGravity(const json& gravity, const std::string& at, Project& p) {
  if (!gravity.is_array() || gravity.size() != 3 || !gravity[0].is_number() || !gravity[1].is_number() ||
      !gravity[2].is_number())
    throw DataError(kProjectFile, at, "expected three numbers");
  constexpr Range kGravity{-1000, 1000};  // metres per second squared, per axis
  for (int i = 0; i < 3; ++i) {
    // Checked as a double, before the narrowing to float.
    const double g = gravity[i].get<double>();
    if (!kGravity.Holds(g))
      throw DataError(kProjectFile, at + "/" + std::to_string(i),
                      "\"gravity\" must be " + kGravity.Describe() + ", found " + gravity[i].dump());
    p.gravity[i] = static_cast<float>(g);
  }
}

// A field left out keeps its default from the class, and an unknown one is refused so that a
// misspelling does not pass as a default.
void ReadPhysics(const json& physics, Project& p) {
  if (!physics.is_object()) throw DataError(kProjectFile, "/physics", "expected an object");
  for (auto it = physics.begin(); it != physics.end(); ++it) {
    const std::string at = "/physics/" + it.key();
    if (it.key() == "gravity") {
      ReadGravity(*it, at, p);
    } else if (it.key() == "fixedTimestep") {
      // The number test must come first, since get<double> throws its own exception on other
      // types. Both limits are allowed.
      if (!it->is_number() || it->get<double>() < 0.001 || it->get<double>() > 0.1)
        throw DataError(kProjectFile, at, "expected a step between 0.001 and 0.1 seconds");
      p.fixedTimestep = it->get<float>();
    } else {
      throw DataError(kProjectFile, at, "unknown field \"" + it.key() + "\"");
    }
  }
}

void ReadAttribution(const json& attribution, Project& p) {
  if (!attribution.is_object()) throw DataError(kProjectFile, "/attribution", "expected an object");
  for (auto it = attribution.begin(); it != attribution.end(); ++it) {
    const std::string at = "/attribution/" + it.key();
    if (it.key() != "appId") throw DataError(kProjectFile, at, "unknown field \"" + it.key() + "\"");
    if (!it->is_string()) throw DataError(kProjectFile, at, "expected the attribution SDK's app id as a string");
    p.attributionAppId = it->get<std::string>();
  }
}

}  // namespace

Project Project::Load(const std::filesystem::path& file) {
  const json data = ReadJsonFile(file, kProjectFile);
  if (!data.is_object()) throw DataError(kProjectFile, "", "expected an object");
  // In the order they are read: a section may use what an earlier one set.
  using Reader = void (*)(const json&, Project&);
  static constexpr std::pair<const char*, Reader> kSections[] = {{"layers", ReadLayers},
                                                                 {"ignoreCollisions", ReadIgnoredCollisions},
                                                                 {"scenes", ReadScenes},
                                                                 {"physics", ReadPhysics},
                                                                 {"attribution", ReadAttribution}};
  // All names are checked before any section is read.
  for (auto it = data.begin(); it != data.end(); ++it)
    if (std::none_of(std::begin(kSections), std::end(kSections),
                     [&](const auto& section) { return it.key() == section.first; }))
      throw DataError(kProjectFile, "/" + it.key(), "unknown field \"" + it.key() + "\"");
  Project p;
  // Walks the table, not the file: nlohmann's default object sorts its keys, which would put
  // "ignoreCollisions" ahead of the "layers" it depends on.
  for (const auto& [key, read] : kSections)
    if (auto section = data.find(key); section != data.end()) read(*section, p);
  return p;
}

const Project& CurrentProject() {
  // Built on the first call and const, so callers without an engine share one unchanging set.
  static const Project defaults;
  const Project* project = Current<Project>::Get();
  return project ? *project : defaults;
}

int NameToLayer(const std::string& name) { return CurrentProject().NameToLayer(name); }

// The flag is inverted on the way, as SetCollision takes whether the layers do collide.
void IgnoreLayerCollision(int a, int b, bool ignore) {
  if (Project* project = Current<Project>::Get()) project->SetCollision(a, b, !ignore);
}

}  // namespace engine
