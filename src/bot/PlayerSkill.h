#pragma once
// How well the autopilot plays. The expert sees the whole stretch ahead at once and steers
// exactly; the other skills play the way a person holding a phone does: they notice what comes
// into view a reaction time late, see only so far ahead, watch the boat with a lag and correct
// it in separate swipes of uneven length (so it overshoots and weaves), overlook some swimmers,
// and now and then notice a rock only when it is almost under the bow.
//
// The figures, and why they suit a thumb on a phone:
// - Reaction to something new ahead (`reactionSeconds`). A simple visual reaction takes about
//   200-250 ms (Welford, "Reaction Times", 1980; the large online samples put the median near
//   250 ms); one with a choice to make (steer left, right or not at all) takes longer, about
//   350-450 ms for two to four alternatives (Hick 1952, Hyman 1953). A phone's touch-to-screen
//   path adds roughly 50-100 ms. A casual player, who also has to decide that the thing ahead
//   matters: 0.45 s; a regular: 0.32 s, near a practised choice reaction.
// - Sight (`lookAheadSeconds`). Drivers steer from a point 1-2 s ahead of them (Donges 1978;
//   Land and Lee 1994); a casual player on a small screen watches the water just in front of
//   the boat: 1.6 s of travel; a regular 2.2 s. The expert plans the whole 40 units (3.5 s).
// - Feedback lag (`feedbackSeconds`). Following a moving object by hand corrects for where it
//   was about 150-200 ms ago (visual feedback delay in manual tracking, e.g. Miall, Weir and
//   Stein 1993), plus the screen's own latency: 0.2 s casual, 0.15 s regular.
// - Corrections (`swipeSeconds`). Continuous tracking by hand is made of discrete corrective
//   sub-movements, two to four a second (Craik 1947; Miall et al. 1993): a casual thumb swipes
//   about every 0.3 s and holds the swipe's effect in between, a regular every 0.22 s. With the
//   lag this is where overshoot comes from: the boat keeps moving past its line until the next
//   swipe, which is based on where it was a moment ago.
// - Aim (`aimLeadSeconds`): where along its line the player steers for, in seconds of travel.
//   People steer for a point somewhat ahead of the boat rather than its bow (the near point of
//   two-point steering models, Salvucci and Gray 2004): 0.5 s casual, 0.4 s regular. Aiming
//   closer with the lag above would set the boat swinging from side to side.
// - Swipe length (`swipeNoise`). How far a thumb moves for a given intent varies in proportion
//   to the movement (signal-dependent motor noise, Schmidt et al. 1979; Harris and Wolpert 1998:
//   a standard deviation of about 5-10 % of the movement with the eyes on the target); a thumb
//   on glass watching the boat rather than the finger does worse: 25 % casual, 15 % regular.
//   Thumbs are also imprecise where they land (touch offsets of 2-4 mm, Holz and Baudisch 2010),
//   which the relative drag does not care about.
// - Overlooked swimmers (`missSwimmerChance`): a swimmer is a bonus and the rocks are the
//   threat; under that divided attention a casual player leaves about a third of the swimmers
//   it could have reached (30 %), a regular one in eight.
// - Rocks seen late (`lateRockChance`, `lateRockSeconds`): a glance at the crew, a rival or the
//   rank makes a player notice an occasional rock only 0.6 s before reaching it, too late with
//   its reaction time to do more than brush past or drift into it: 15 % of rocks casual, 6 %
//   regular.
#include <cstdint>
#include <span>
#include <string_view>

namespace game {

struct PlayerSkill {
  std::string_view name;
  float reactionSeconds = 0.0f;
  float lookAheadSeconds = 0.0f;  // 0: the whole plan ahead
  float feedbackSeconds = 0.0f;
  float swipeSeconds = 0.0f;    // 0: a correction every frame
  float aimLeadSeconds = 0.0f;  // 0: the planner's own lead
  float swipeNoise = 0.0f;
  float missSwimmerChance = 0.0f;
  float lateRockChance = 0.0f;
  float lateRockSeconds = 0.0f;

  // The expert plays as exactly as the planner allows: nothing to model.
  bool Exact() const;

  static const PlayerSkill& Expert();
  // Every skill, the expert first.
  static std::span<const PlayerSkill> All();
  // The skill of that name, or null.
  static const PlayerSkill* Named(std::string_view name);
};

}  // namespace game
