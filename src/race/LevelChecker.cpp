#include "race/LevelChecker.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <stdexcept>

#include "boats/PlayerControl.h"
#include "platform/core/DataError.h"
#include "platform/io/Prefs.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "race/GameManager.h"
#include "race/LevelDetails.h"
#include "race/LevelManager.h"
#include "race/TagHandler.h"

namespace game {

namespace fs = std::filesystem;

std::string LevelFinding::Line() const { return file + " at " + (pointer.empty() ? "/" : pointer) + ": " + message; }

namespace {

constexpr float kSliceStep = 1.0f;  // metres along the course between two looks across it
constexpr float kLaneStep = 0.5f;   // metres between two looks along one slice
constexpr float kClimb = 12.0f;     // how far above the last ground a slice's rays start

std::string Fixed(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(v));
  return text;
}

uint32_t LayerBit(const char* name) {
  const int layer = Physics::NameToLayer(name);
  return layer < 0 ? 0u : 1u << layer;
}

// JSON pointers of the level file's objects, found by walking the file and the instance side by
// side: an instance keeps its file's children in order and names, less any the race set-up took
// away (a swimmer boarded at the start); a template's own children are the template's, so the
// walk stops at an object that names one.
void MapPointers(const nlohmann::json& node, Transform& object, const std::string& pointer,
                 std::map<const GameObject*, std::string>& out) {
  out[object.gameObject()] = pointer;
  if (node.contains("template") || !node.contains("children") || !node["children"].is_array()) return;
  const auto& children = object.children();
  size_t next = 0;
  for (size_t i = 0; i < node["children"].size(); ++i) {
    const std::string name = node["children"][i].value("name", "");
    size_t j = next;
    while (j < children.size() && children[j]->gameObject()->name() != name) ++j;
    if (j == children.size()) continue;  // gone since
    MapPointers(node["children"][i], *children[j], pointer + "/children/" + std::to_string(i), out);
    next = j + 1;
  }
}

class Checker {
 public:
  Checker(std::string file, Transform& level, const PlayerControl& player, const nlohmann::json& data)
      : file_(std::move(file)), level_(level), player_(player) {
    MapPointers(data, level, "", pointers_);
    ground_ = LayerBit(kGroundLayer);
    groundMask_ = ground_ | LayerBit(kMidLandLayer) | LayerBit("Default") | LayerBit("Water");
    rocks_ = LayerBit("Obstacle");
    if (const auto* body = player.gameObject()->GetComponent<Collider>()) {
      glm::vec3 lo, hi;
      body->GetWorldBounds(lo, hi);
      boatRadius_ = std::max(0.1f, (hi.x - lo.x) * 0.5f);
    }
    lane_ = player.XClamp;
    seats_ = static_cast<int>(player.HumanTransforms.size());
  }

  std::vector<LevelFinding> Run() {
    const GameObject* finish = FindTagged(TagHandler::FinishLineTag);
    // Without a finish line there is no end to sweep to: that is the one thing to fix first.
    if (!finish)
      Add(level_.gameObject(), "the course has no finish line (no object tagged \"FinishLine\")");
    else
      SweepCourse(*finish);
    CheckSwimmers();
    CheckRivalStarts();
    return std::move(findings_);
  }

 private:
  enum class Look { Open, Void, Wall, Rock };
  struct Sample {
    Look look = Look::Void;
    float groundY = 0.0f;
    const GameObject* what = nullptr;  // the wall, rock or ground seen
  };

  void Add(const GameObject* object, const std::string& message) {
    findings_.push_back({file_, PointerOf(object), message});
  }
  std::string PointerOf(const GameObject* object) const {
    for (const GameObject* o = object; o;
         o = o->transform()->parent() ? o->transform()->parent()->gameObject() : nullptr)
      if (auto it = pointers_.find(o); it != pointers_.end()) return it->second;
    return "";
  }
  std::string Named(const GameObject* object) const {
    return object ? object->name() + " (" + (PointerOf(object).empty() ? "/" : PointerOf(object)) + ")" : "nothing";
  }

  const GameObject* FindTagged(const std::string& tag) const {
    std::vector<const GameObject*> all;
    Tagged(level_, tag, all);
    return all.empty() ? nullptr : all.front();
  }
  static void Tagged(const Transform& t, const std::string& tag, std::vector<const GameObject*>& out) {
    if (t.gameObject()->CompareTag(tag)) out.push_back(t.gameObject());
    for (const Transform* c : t.children()) Tagged(*c, tag, out);
  }

  // The nearest solid collider (not a trigger) along the ray on `mask`.
  static bool SolidRay(glm::vec3 origin, const glm::vec3& dir, float length, uint32_t mask, RaycastHit& hit) {
    for (int tries = 0; tries < 8 && length > 0.0f; ++tries) {
      if (!Physics::Raycast(origin, dir, length, mask, hit)) return false;
      if (!hit.collider->isTrigger()) return true;
      const float step = hit.distance + 0.01f;
      origin += dir * step;
      length -= step;
    }
    return false;
  }
  std::vector<Collider*> Solids(const glm::vec3& centre, float radius, uint32_t mask) const {
    std::vector<Collider*> out = Physics::OverlapSphereAll(centre, radius, mask);
    std::erase_if(out, [](Collider* c) { return c->isTrigger(); });
    return out;
  }

  Sample LookDown(float x, float z, float fromY) const {
    Sample s;
    RaycastHit hit;
    if (!SolidRay({x, fromY, z}, {0, -1, 0}, 2000.0f, groundMask_ | rocks_, hit)) return s;
    s.what = hit.gameObject;
    s.groundY = hit.point.y;
    const bool ground = (1u << hit.gameObject->layer()) & (ground_ | LayerBit(kMidLandLayer)) ||
                        hit.gameObject->CompareTag(TagHandler::WaterTag);
    if (hit.gameObject->CompareTag(TagHandler::RockTag)) {
      s.look = Look::Rock;
    } else if (!ground) {
      s.look = Look::Wall;
    } else {
      s.look = Look::Open;
      // A boat here would touch a rock: that lane is closed by it.
      const glm::vec3 boat{x, hit.point.y + boatRadius_, z};
      for (Collider* c : Solids(boat, boatRadius_, rocks_))
        if (c->gameObject()->CompareTag(TagHandler::RockTag)) {
          s.look = Look::Rock;
          s.what = c->gameObject();
        }
    }
    return s;
  }

  // Looks across the course every metre from the player's start to the finish line: every slice
  // must leave a boat somewhere to be on ground, past any rock or wall.
  void SweepCourse(const GameObject& finish) {
    const glm::vec3 start = player_.transform()->position();
    const float endZ = finish.transform()->position().z;
    float topY = start.y;
    std::set<const GameObject*> deepLandings;
    bool blocked = false;
    std::vector<Sample> lastOpen;
    for (float z = start.z; z <= endZ + 0.01f; z += kSliceStep) {
      std::vector<Sample> slice;
      for (float x = -lane_; x <= lane_ + 0.01f; x += kLaneStep) slice.push_back(LookDown(x, z, topY + kClimb));
      const bool open = std::any_of(slice.begin(), slice.end(), [](const Sample& s) { return s.look == Look::Open; });
      if (open) {
        blocked = false;
        topY = -1e9f;
        for (const Sample& s : slice)
          if (s.look == Look::Open) {
            topY = std::max(topY, s.groundY);
            CheckLanding(s, deepLandings);
          }
        lastOpen = std::move(slice);
        continue;
      }
      if (!blocked) ReportBlocked(slice, z, lastOpen);
      blocked = true;
    }
    if (!blocked && !FinishReached(lastOpen, finish))
      Add(&finish, "no racer passes through the finish line: its trigger misses a boat in every lane");
  }

  void ReportBlocked(const std::vector<Sample>& slice, float z, const std::vector<Sample>& before) {
    std::vector<const GameObject*> rocks;  // left to right, each once
    const GameObject* wall = nullptr;
    for (const Sample& s : slice) {
      if (s.look == Look::Rock && std::find(rocks.begin(), rocks.end(), s.what) == rocks.end()) rocks.push_back(s.what);
      if (s.look == Look::Wall && !wall) wall = s.what;
    }
    if (!rocks.empty()) {
      std::string names;
      for (const GameObject* r : rocks) names += (names.empty() ? "" : ", ") + Named(r);
      Add(rocks.front(), "rocks close every lane at z " + Fixed(z) + ": " + names + " (a boat is " +
                             Fixed(boatRadius_ * 2) + " wide; the lane runs from x -" + Fixed(lane_) + " to " +
                             Fixed(lane_) + ")");
    } else if (wall) {
      Add(wall, "the racers cannot reach the finish line: " + Named(wall) + " closes every lane at z " + Fixed(z));
    } else {
      // Named after the last ground before the gap: where the course runs out.
      const GameObject* last = nullptr;
      for (const Sample& s : before)
        if (s.look == Look::Open) last = s.what;
      Add(last ? last : level_.gameObject(), "the racers cannot reach the finish line: no ground under any lane at z " +
                                                 Fixed(z) + (last ? ", past " + Named(last) : std::string()));
    }
  }

  bool FinishReached(const std::vector<Sample>& slice, const GameObject& finish) const {
    for (size_t i = 0; i < slice.size(); ++i) {
      if (slice[i].look != Look::Open) continue;
      const glm::vec3 boat{-lane_ + kLaneStep * static_cast<float>(i), slice[i].groundY + boatRadius_,
                           finish.transform()->position().z};
      for (Collider* c : Physics::OverlapSphereAll(boat, boatRadius_, ~0u))
        for (const Transform* t = c->transform(); t; t = t->parent())
          if (t->gameObject() == &finish) return true;
    }
    return false;
  }

  // A landing on regular ground this far below the player's fall reference costs every seat.
  void CheckLanding(const Sample& s, std::set<const GameObject*>& reported) {
    if (!s.what || !((1u << s.what->layer()) & ground_) || reported.count(s.what) || seats_ <= 0) return;
    const float h = player_.CollidePos.y - s.groundY;
    const int drop = PlayerControl::LandingDrop(h);
    if (drop < seats_) return;
    reported.insert(s.what);
    Add(s.what, "a landing here falls " + Fixed(h) + " below the fall reference and throws " + std::to_string(drop) +
                    " passengers overboard: every one of the " + std::to_string(seats_) + " seats");
  }

  void CheckSwimmers() {
    std::vector<const GameObject*> swimmers;
    Tagged(level_, TagHandler::PickItemTag, swimmers);
    const float reachX = lane_ + boatRadius_;
    for (const GameObject* swimmer : swimmers) {
      const auto* trigger = swimmer->GetComponent<Collider>();
      glm::vec3 lo{0.0f}, hi{0.0f};
      if (trigger) trigger->GetWorldBounds(lo, hi);
      const float radius = trigger ? (hi.x - lo.x) * 0.5f : 0.0f;
      const glm::vec3 centre = trigger ? (lo + hi) * 0.5f : swimmer->transform()->position();
      if (std::abs(centre.x) - radius > reachX) {
        Add(swimmer, "swimmer out of reach of the boat's lane: at x " + Fixed(centre.x) + ", while a boat reaches x ±" +
                         Fixed(reachX) + " and the swimmer's pickup " + Fixed(radius) + " beyond it");
        continue;
      }
      RaycastHit hit;
      const bool below = SolidRay(centre + glm::vec3(0, radius, 0), {0, -1, 0}, 2000.0f, groundMask_, hit);
      const float gap = below ? centre.y - (hit.point.y + boatRadius_) : 0.0f;
      if (!below || gap > radius + boatRadius_)
        Add(swimmer,
            below ? "swimmer out of reach above the course: " + Fixed(gap) + " above a boat on " + Named(hit.gameObject)
                  : "swimmer out of reach: no course under it");
    }
  }

  void CheckRivalStarts() {
    const LevelDetails* details = level_.gameObject()->GetComponentInChildren<LevelDetails>();
    if (!details) return;
    const int rivals = LevelDetails::RivalCount(details->aiNumber, details->AiStartPos.size());
    for (int i = 0; i < rivals && i < static_cast<int>(details->AiStartPos.size()); ++i) {
      const Transform* start = details->AiStartPos[static_cast<size_t>(i)].get();
      if (!start) continue;
      const glm::vec3 boat = start->position() + glm::vec3(0, boatRadius_, 0);
      for (Collider* c :
           Solids(boat, boatRadius_ * 0.9f, ~(LayerBit(kGroundLayer) | LayerBit(kMidLandLayer) | LayerBit("Water")))) {
        Add(start->gameObject(), "rival " + std::to_string(i + 1) + " starts inside " + Named(c->gameObject()));
        break;
      }
    }
  }

  std::string file_;
  Transform& level_;
  const PlayerControl& player_;
  std::map<const GameObject*, std::string> pointers_;
  std::vector<LevelFinding> findings_;
  uint32_t ground_ = 0, groundMask_ = 0, rocks_ = 0;
  float boatRadius_ = 0.7f;
  float lane_ = 5.0f;
  int seats_ = 0;
};

std::string LevelFile(const Engine& engine, int number) {
  return (engine.config().assetsDir / ("AllLevels/Level" + std::to_string(number) + ".json")).string();
}

// Level numbers with a file under the assets' AllLevels/, in order.
std::vector<int> AllLevelNumbers(const fs::path& assets) {
  std::vector<int> numbers;
  std::error_code ec;
  const std::regex name("Level([1-9][0-9]{0,5})\\.json");
  for (const auto& entry : fs::directory_iterator(assets / "AllLevels", ec)) {
    std::smatch m;
    const std::string file = entry.path().filename().string();
    if (std::regex_match(file, m, name)) numbers.push_back(std::stoi(m[1]));
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// A LEVEL argument: a number, or a level file of the assets folder (or of the assets folder it
// lies in, when none was given). Returns what is wrong with it, or "".
std::string ResolveLevel(const std::string& arg, EngineConfig& config, bool assetsGiven, int& number) {
  const std::regex digits("[1-9][0-9]{0,5}");
  if (std::regex_match(arg, digits)) {
    number = std::stoi(arg);
    return "";
  }
  const fs::path file = fs::absolute(arg).lexically_normal();
  std::smatch m;
  const std::string leaf = file.filename().string();
  if (!std::regex_match(leaf, m, std::regex("Level([1-9][0-9]{0,5})\\.json")) ||
      file.parent_path().filename() != "AllLevels")
    return "expected a level number or a level file (AllLevels/LevelN.json)";
  const fs::path assets = file.parent_path().parent_path();
  if (!assetsGiven) config.assetsDir = assets;
  if (fs::absolute(config.assetsDir).lexically_normal() != assets)
    return "is not a level of the game data at " + config.assetsDir.string();
  number = std::stoi(m[1]);
  return "";
}

}  // namespace

std::vector<LevelFinding> CheckLevel(Engine& engine, int number) {
  const std::string file = LevelFile(engine, number);
  std::ifstream in(file);
  if (!in) throw DataError(file, "", "cannot be read");
  const nlohmann::json data = nlohmann::json::parse(in, nullptr, false);
  if (data.is_discarded()) throw DataError(file, "", "is not valid JSON");

  // The game scene as a race finds it before the start tap, with this level loaded whatever the
  // stored progress and however many levels the game plays by number.
  engine.prefs().KeepInMemory({{"CurrentLevelIndex", number}});
  engine.LoadScene("Game");
  LevelManager* levels = LevelManager::Instance();
  if (!levels) throw DataError(file, "", "the game scene has no level manager to load it");
  levels->Maxlevels = std::max(levels->Maxlevels, number + 1);
  for (int i = 0; i < 3; ++i) engine.RunFrame(1.0f / 60.0f);                      // starts, then a physics step
  if (!engine.dataFault().empty()) throw std::runtime_error(engine.dataFault());  // names the file already
  const GameManager* gm = GameManager::Instance();
  const PlayerControl* player =
      gm && gm->playerObject ? gm->playerObject->gameObject()->GetComponent<PlayerControl>() : nullptr;
  if (!levels->levelParent || levels->levelParent->children().empty() || !player)
    throw DataError(file, "", "the game scene did not set up a race with it");
  return Checker(file, *levels->levelParent->children().back(), *player, data).Run();
}

int CheckLevels(const EngineConfig& base, const std::vector<std::string>& args, bool assetsGiven) {
  EngineConfig config = base;
  config.dataDir.clear();  // a check keeps nothing: no progress, no event logs
  std::vector<int> numbers;
  for (const std::string& arg : args) {
    int n = 0;
    if (const std::string problem = ResolveLevel(arg, config, assetsGiven, n); !problem.empty()) {
      std::fprintf(stderr, "boatrace: --check %s: %s\n", arg.c_str(), problem.c_str());
      return 2;
    }
    assetsGiven = true;  // the first level file fixes the game data for the others
    numbers.push_back(n);
  }
  if (args.empty()) numbers = AllLevelNumbers(config.assetsDir);
  if (numbers.empty()) {
    std::fprintf(stderr, "boatrace: --check: no levels under %s\n", (config.assetsDir / "AllLevels").string().c_str());
    return 2;
  }
  int code = 0;
  for (int n : numbers) {
    try {
      Engine engine(config);
      for (const LevelFinding& f : CheckLevel(engine, n)) {
        std::printf("%s\n", f.Line().c_str());
        code = std::max(code, 1);
      }
    } catch (const std::exception& e) {  // a level the loader refuses: its file and field
      std::fprintf(stderr, "boatrace: %s\n", e.what());
      code = 2;
    }
  }
  std::fflush(stdout);
  return code;
}

}  // namespace game
