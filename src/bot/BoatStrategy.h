#pragma once
// How the autopilot steers the boat: it plans a path over the stretch ahead as a grid of lanes
// (across) by slices (along the course), where each step may move only as far sideways as the
// boat can at its forward speed, and less while it flies off a drop. Cells that touch a rock at
// the boat's height cost a lot, cells that sweep up a waiting passenger (while there is room
// aboard, less if a rival gets there first) pay, and every sideways step or change of mind costs
// a little, so the cheapest path weaves between rocks, lines up before a jump, and swerves for
// passengers only when that is safe.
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

  // The scene as the player's boat sees it.
  static View Look(const PlayerControl& player);
  // The planned path for slices 1..kSlices as (x, z) points (slice 0 is the boat itself).
  static std::vector<glm::vec2> Plan(const View& view);
  // The sideways speed to steer with now to follow `plan`.
  static float SideVelocity(const View& view, const std::vector<glm::vec2>& plan);
};

}  // namespace game
