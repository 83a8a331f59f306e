/*
 * Keeps the fixed table of skills the autopilot can play at, with the lookups into it. The table
 * is constant and lives as long as the program, so the references, spans and pointers handed out
 * never dangle. Fields an entry leaves out stay zero, which is what makes the expert exact.
 */
#include "bot/PlayerSkill.h"

#include <array>

namespace game {

namespace {

// Why each value is what it is: PlayerSkill.h.
constexpr std::array<PlayerSkill, 3> kSkills = {{
    {.name = "expert"},
    {.name = "regular",
     .reactionSeconds = 0.32f,
     .lookAheadSeconds = 2.2f,
     .feedbackSeconds = 0.15f,
     .swipeSeconds = 0.22f,
     .aimLeadSeconds = 0.4f,
     .swipeNoise = 0.15f,
     .missSwimmerChance = 0.12f,
     .lateRockChance = 0.06f,
     .lateRockSeconds = 0.6f},
    {.name = "casual",
     .reactionSeconds = 0.45f,
     .lookAheadSeconds = 1.6f,
     .feedbackSeconds = 0.2f,
     .swipeSeconds = 0.3f,
     .aimLeadSeconds = 0.5f,
     .swipeNoise = 0.25f,
     .missSwimmerChance = 0.3f,
     .lateRockChance = 0.15f,
     .lateRockSeconds = 0.6f},
}};

}  // namespace

bool PlayerSkill::Exact() const {
  // lateRockSeconds is not tested: with lateRockChance at zero no rock is drawn late, so it has no
  // effect.
  return reactionSeconds == 0.0f && lookAheadSeconds == 0.0f && feedbackSeconds == 0.0f && swipeSeconds == 0.0f &&
         aimLeadSeconds == 0.0f && swipeNoise == 0.0f && missSwimmerChance == 0.0f && lateRockChance == 0.0f;
}

// Relies on the expert staying first in the table.
const PlayerSkill& PlayerSkill::Expert() { return kSkills[0]; }

std::span<const PlayerSkill> PlayerSkill::All() { return kSkills; }

const PlayerSkill* PlayerSkill::Named(std::string_view name) {
  for (const PlayerSkill& s : kSkills)
    if (s.name == name) return &s;
  return nullptr;
}

}  // namespace game
