#pragma once
// How the autopilot steers the boat: it plans a path over the stretch ahead as a grid of lanes
// (across) by slices (along the course), where each step may move only as far sideways as the
// boat can at its forward speed, and less while it flies off a drop. Cells that touch a rock at
// the boat's height cost a lot, cells that sweep up a waiting passenger (while there is room
// aboard, less if a rival gets there first) pay, and every sideways step or change of mind costs
// a little, so the cheapest path weaves between rocks, lines up before a jump, and swerves for
// passengers only when that is safe.
#include <array>
#include <cstdint>
#include <vector>

#include "game/Common.h"

namespace game {

class PlayerControl;

struct BoatStrategy {
  // Grid of the plan.
  static constexpr float kSliceLength = 0.5f;
  static constexpr int kSlices = 80;  // 40 units ahead: about three seconds of racing
  static constexpr float kLaneStep = 0.25f;
  // The boat's hull against a rock: hull half-width + rock radius, and how far along the course
  // they can touch (half the hull length + rock radius).
  static constexpr float kRockReachX = 1.6f;
  static constexpr float kRockReachZ = 2.4f;
  // Extra room kept from a rock, and the distance at which a rock still makes a lane unpleasant.
  static constexpr float kRockMargin = 0.5f;
  static constexpr float kRockComfort = 2.8f;
  // How far sideways a passenger is still swept up (pickup box half-width + swimmer radius, less
  // a safety margin).
  static constexpr float kPickupReachX = 1.8f;
  // Height of the boat's origin above the surface it rides on.
  static constexpr float kRideHeight = 0.25f;
  // The steering aims this many slices ahead along the plan: near enough to follow its weaving,
  // far enough not to jitter.
  static constexpr int kLeadSlices = 3;

  // What the planner knows of the boat and the course ahead of it.
  struct View {
    glm::vec3 boat{0.0f};
    bool grounded = true;
    float verticalSpeed = 0.0f;  // while airborne
    float forwardSpeed = 10.0f;  // along z
    float sideSpeed = 7.0f;      // the most sideways speed the plan counts on (on the ground)
    float airShare = 0.4f;       // share of it the boat keeps in the air
    float gravity = 30.0f;
    float halfWidth = 4.5f;  // the boat's centre stays within +-halfWidth
    bool room = true;        // passengers can still board
    std::vector<glm::vec3> rocks, pickups;
    // What each entry is known by (the lookout fills them; the planner does not need them): what
    // a player has noticed is kept per thing.
    std::vector<uint64_t> rockIds, pickupIds;
    // The other boats: where they are and how fast they go along z. A passenger a rival reaches
    // first may be gone by the time the boat gets there; a rival alongside is worth keeping
    // close to, since a bump only ever pushes the boat in front.
    struct Rival {
      glm::vec3 at{0.0f};
      float forwardSpeed = 10.0f;
      float sideSpeed = 7.0f;
    };
    std::vector<Rival> rivals;
    // Height of the course's surface under each slice 1..kSlices (a drop shows as a step down);
    // empty: flat at the boat's height.
    std::vector<float> surface;
    // The path chosen last time, as (x, z) points: sticking to it keeps the boat from dithering
    // between two equally good ways.
    std::vector<glm::vec2> previous;
  };

  // Fills a View from the scene as the player's boat sees it, keeping between calls what does
  // not change during a race: which objects are rocks and passengers (only objects created since
  // the last look are examined), and the course's height along z. The course runs down z and is
  // level across the boat's reach, so its height is measured once per stretch of kSurfaceStep
  // (a ray each) as that stretch comes into view, rather than under every slice every time.
  class Lookout {
   public:
    static constexpr float kSurfaceStep = 0.5f;

    // The boat itself: where it is and how it moves. Cheap enough for every frame.
    void Sense(const PlayerControl& player, View& view) const;
    // The course ahead of the boat sensed last: rocks, passengers, rivals and the surface.
    void Survey(const PlayerControl& player, View& view);
    // Forgets all it learned (a new race, or a new scene).
    void Reset();

   private:
    struct Sample {
      int64_t cell = 0;
      float height = 0.0f;
      bool known = false;
    };
    // Enough stretches for the plan's reach behind and ahead of the boat, with room to spare.
    static constexpr size_t kRing = 512;

    void CatchUp(const Scene& scene);
    float SurfaceAt(const glm::vec3& boat, float z, uint32_t layers);

    std::array<Sample, kRing> surface_{};
    // A rock or swimmer with the name the person's attention knows it by (see Sighted).
    struct Sighted {
      Ref<GameObject> object;
      uint64_t key;
    };
    std::vector<Sighted> rocks_, pickups_;
    // The scene looked at: another scene (even one made where the last one was) has none of its
    // objects, so the anchor, one of them, reads as gone.
    const Scene* scene_ = nullptr;
    Ref<GameObject> anchor_;
    uint64_t seenId_ = 0;  // objects up to this id have been examined
  };

  // The path search. Keeps its working storage from one plan to the next.
  class Planner {
   public:
    // The planned path for slices 1..kSlices as (x, z) points (slice 0 is the boat itself).
    void Plan(const View& view, std::vector<glm::vec2>& path);

   private:
    struct Slice {
      float z = 0.0f;
      float height = 0.0f;
      bool hasPrevious = false;
      float previousX = 0.0f;
      // Ranges of rockX_, pickupX_/pickupValue_ and rivalX_ that are level with this slice.
      uint32_t rocks = 0, rocksEnd = 0, pickups = 0, pickupsEnd = 0, rivals = 0, rivalsEnd = 0;
    };

    void Fly(const View& view);
    void SlicesAhead(const View& view);
    void SideReach(const View& view);
    void RowCosts(const Slice& s);
    void CostsToEnd();
    int FirstLane(const View& view) const;

    std::vector<float> laneX_;
    std::vector<float> row_;  // the cost of each lane in one slice
    std::vector<float> height_;
    std::vector<uint8_t> air_;
    std::vector<float> reach_;
    std::vector<Slice> slices_;
    std::vector<float> rockX_, pickupX_, pickupValue_, rivalX_;
    std::vector<int> pickupSlice_;
    std::vector<uint32_t> pickupCount_;
    std::vector<float> best_;  // [slice * lanes + lane]: cheapest cost from there to the end
    std::vector<int> next_;    // and the lane it steps to
  };

  // A one-off plan (a fresh Planner).
  static std::vector<glm::vec2> Plan(const View& view);
  // The sideways speed to steer with now to follow `plan`, which may have been made a few frames
  // ago: the aim is the plan's point kLeadSlices ahead of where the boat is now.
  static float SideVelocity(const View& view, const std::vector<glm::vec2>& plan);
  // The same from a boat at (x, z) aiming `lead` units ahead of it.
  static float SideVelocity(glm::vec2 boat, float forwardSpeed, const std::vector<glm::vec2>& plan, float lead);
  // x of `plan` at z, between its points; false when the plan does not reach there.
  static bool PlanX(const std::vector<glm::vec2>& plan, float z, float& x);
};

}  // namespace game
