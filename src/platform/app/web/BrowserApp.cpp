#include "platform/app/web/BrowserApp.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/app/App.h"
#include "platform/app/UrlArguments.h"
#include "platform/app/web/WebGlue.h"
#include "platform/core/Program.h"
#include "platform/io/DataChanged.h"
#include "platform/io/FileAccess.h"

namespace engine {

namespace {

// Where the page keeps the player's files (the database's copy is mounted there) and where the
// preloaded game data sits.
constexpr const char* kDataFolder = "/data";
constexpr const char* kAssetsFolder = "/assets";
// The report ("--report -", or none asked for) would go over many console lines; it is written
// here, to be printed as one when the run ends.
constexpr const char* kReportFile = "/tmp/report.json";

// The running program, kept for the frame callback and the page's state queries.
struct BrowserRun {
  std::unique_ptr<AppRun> run;
  bool reportToConsole = false;
  std::function<std::string()> stateJson;
  std::string lastState = "{}";
};
BrowserRun* g_running = nullptr;

// The command line a query gives, with the browser's own folders unless it names others, or why
// there is none.
std::vector<std::string> CommandLineFor(const UrlArguments& url, bool& reportToConsole, std::string& problem) {
  std::vector<std::string> args = {ProgramName()};
  const auto has = [&](const char* flag) {
    return std::find(url.args.begin(), url.args.end(), flag) != url.args.end();
  };
  if (has("--headless")) {
    problem = "--headless is not offered in the browser: the page is the window (leave the parameter out)";
    return {};
  }
  if (!has("--data-dir")) args.insert(args.end(), {"--data-dir", kDataFolder});
  // A page has no other place to put the report of a run that ends by itself.
  if (!has("--report")) {
    args.insert(args.end(), {"--report", kReportFile});
    reportToConsole = true;
  }
  for (size_t i = 0; i < url.args.size(); ++i) {
    args.push_back(url.args[i]);
    if (url.args[i] == "--report" && i + 1 < url.args.size() && url.args[i + 1] == "-") {
      args.push_back(kReportFile);
      reportToConsole = true;
      ++i;
    }
  }
  return args;
}

// The report the run wrote, as one console line.
void PrintReport() {
  const FileRead read = ReadRegularFile(kReportFile, kDataFileCap);
  if (!read.text) return;  // the run said why it wrote none
  const nlohmann::json report = nlohmann::json::parse(*read.text, nullptr, false);
  const std::string line = "report: " + (report.is_discarded() ? *read.text : report.dump());
  engine_web_console_line(line.c_str());
}

bool PageHidden() {
  EmscriptenVisibilityChangeEvent visibility{};
  return emscripten_get_visibility_status(&visibility) == EMSCRIPTEN_RESULT_SUCCESS && visibility.hidden;
}

void PlayFrame(void* arg) {
  auto* browser = static_cast<BrowserRun*>(arg);
  // The game waits while nobody can see it; most browsers run no frames then, the others fewer.
  if (PageHidden()) return;
  if (browser->run->Frame()) return;
  emscripten_cancel_main_loop();
  if (browser->stateJson) browser->lastState = browser->stateJson();
  browser->stateJson = nullptr;  // the scene goes with the run
  // A run that fails (a level refused mid-run, the report not written) says why on the page too:
  // the player would otherwise see a game that stopped.
  engine_web_hold_messages();
  const int exitCode = browser->run->Finish();
  engine_web_release_messages(exitCode != 0);
  if (browser->reportToConsole) PrintReport();
}

// Stops before the run with `message` on the page and the console.
int Refuse(const std::string& message) {
  ReportStop(message);
  engine_web_release_messages(1);
  return 2;
}

}  // namespace

int RunInBrowser(const GameHooks& hooks) {
  SetProgramName(hooks.programName);
  setenv(ProgramEnvVar("ASSETS").c_str(), kAssetsFolder, 0);
  engine_web_hold_messages();
  char* query = engine_web_query();
  const UrlArguments url = ArgumentsFromQuery(query ? query : "");
  std::free(query);
  if (!url.problem.empty()) return Refuse(url.problem);
  auto browser = std::make_unique<BrowserRun>();
  std::string problem;
  std::vector<std::string> args = CommandLineFor(url, browser->reportToConsole, problem);
  if (!problem.empty()) return Refuse(problem);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());

  SetDataChangedHandler(engine_web_store_data);
  AppStart started = StartApp(static_cast<int>(argv.size()), argv.data(), hooks);
  engine_web_release_messages(!started.run && started.exitCode != 0);
  if (!started.run) return started.exitCode;
  browser->run = std::move(started.run);
  browser->stateJson = hooks.stateJson;
  g_running = browser.release();  // lives as long as the page
  if (g_running->stateJson) engine_web_expose_state(ProgramName().c_str());
  // 0: at the display's own rate (requestAnimationFrame). The page's stack unwinds here.
  emscripten_set_main_loop_arg(PlayFrame, g_running, 0, 1);
  return 0;
}

bool InBrowserPage() { return engine_web_in_page() != 0; }

}  // namespace engine

// The game's state for the page (window.<program name>), as JSON text that stays valid until the
// next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* engine_web_state() {
  using engine::g_running;
  if (!g_running) return "{}";
  if (g_running->stateJson) g_running->lastState = g_running->stateJson();
  return g_running->lastState.c_str();
}
