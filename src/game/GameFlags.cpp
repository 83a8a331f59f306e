/*
 * Turns the game's command-line words into a RunOptions stored inside the engine's AppOptions,
 * then answers questions about it. The Read functions fill it while flags are parsed, each
 * returning an empty string on success or the problem as text. The clash test, race count and
 * level check read it afterwards.
 */
#include "game/GameFlags.h"

#include "bot/PlayerSkill.h"
#include "race/LevelChecker.h"

namespace game {

namespace {

std::string ReadBot(engine::FlagArgs& args, engine::AppOptions& options) {
  if (args.attached) {
    const std::string& skill = *args.attached;
    if (!PlayerSkill::Named(skill)) {
      std::string names;
      for (const PlayerSkill& known : PlayerSkill::All())
        names += (names.empty() ? "" : ", ") + std::string(known.name);
      return "--bot= needs a skill: one of " + names;
    }
    // A bare --bot skips this, so the skill keeps its default or whatever an earlier --bot=SKILL
    // set.
    RunOptionsIn(options).botSkill = skill;
  }
  options.bot = true;
  return "";
}

std::string ReadRaces(engine::FlagArgs& args, engine::AppOptions& options) {
  long long races = 0;
  // The lower bound of 1 keeps 0 free to mean that no count was given; the upper bound makes the
  // cast to int lossless.
  if (std::string problem = engine::ReadWholeNumber(args, 1, 1000000, races); !problem.empty()) return problem;
  RunOptionsIn(options).races = static_cast<int>(races);
  return "";
}

// The levels may follow at once or after other options ("--check 3 --assets-dir D 4").
std::string ReadCheck(engine::FlagArgs& args, engine::AppOptions& options) {
  RunOptions& run = RunOptionsIn(options);
  run.check = true;
  while (args.NextIsValue()) run.checkItems.push_back(args.Take());
  return "";
}

}  // namespace

RunOptions& RunOptionsIn(engine::AppOptions& options) {
  // Created on first write. The cast below throws std::bad_any_cast if the slot holds another
  // type.
  if (!options.game.has_value()) options.game = RunOptions{};
  return std::any_cast<RunOptions&>(options.game);
}

const RunOptions& RunOptionsIn(const engine::AppOptions& options) {
  // Static because a reference to it is returned and must outlive the call.
  static const RunOptions kDefaults;
  return options.game.has_value() ? std::any_cast<const RunOptions&>(options.game) : kDefaults;
}

int RacesToPlay(const engine::AppOptions& options) {
  const int races = RunOptionsIn(options).races;
  // With no --races, a headless bot gets 1 and a windowed one gets 0, which is endless; --races 5
  // gives 5 in both.
  return races == 0 && options.headless && options.bot ? 1 : races;
}

std::vector<engine::GameFlag> GameFlags() {
  return {
      {"--bot", "--bot[=SKILL]",
       "an autopilot plays through the pointer (headless: one race):\n"
       "expert (the default), regular or casual (plays like a person)",
       "--seed", ReadBot, /*takesAttached=*/true},
      {"--races", "--races N", "with --bot: restart until N races are decided", "--audio-out", ReadRaces},
      {"--check", "--check [LEVEL...]",
       "check levels (numbers or level files; none: all) without\n"
       "playing: one line per finding, exit 1 when any",
       "--log", ReadCheck, false,
       [](const std::string& word, engine::AppOptions& options) { RunOptionsIn(options).checkItems.push_back(word); }},
  };
}

std::string GameFlagsThatClash(const engine::AppOptions& options) {
  if (RunOptionsIn(options).races > 0 && !options.bot) return "--races needs --bot (someone has to press restart)";
  return "";
}

std::optional<int> CheckInsteadOfPlaying(const engine::EngineConfig& config, const engine::AppOptions& options) {
  const RunOptions& run = RunOptionsIn(options);
  // An empty optional means no check was asked for, which differs from a check that returns exit
  // code 0.
  if (!run.check) return std::nullopt;
  return CheckLevels(config, run.checkItems, !options.assetsDir.empty());
}

}  // namespace game
