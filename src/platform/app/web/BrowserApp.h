#pragma once
// The program in a browser: the page address's query string is its command line (see
// UrlArguments.h), the page's animation frames drive the run, the data folder is the page's
// database, and the report of a run that ends (say, once --races N are decided) is one console
// line, "report: {...}", unless --report names a file.
namespace engine {

struct GameHooks;

// Starts the run and hands it to the browser's frame loop, never to return; returns the exit
// code only when there is nothing to play (a bad parameter, --help, a refused start), after the
// reason has been shown on the page.
int RunInBrowser(const GameHooks& hooks);

// Whether the program runs in a page (else in Node, say, where it is the command-line program).
bool InBrowserPage();

}  // namespace engine
