#pragma once
// The page's side of the browser backend, written in JavaScript (engine.lib.js beside this file): what
// Emscripten's HTML5 API does not cover.
#include <cstddef>

extern "C" {
// 1 in a browser page, 0 elsewhere (Node).
int engine_web_in_page();
// The canvas full-page, no touch gestures of the browser's own on it; the first tap, click or key
// resumes sound and (a tap, on a phone) asks for full screen in portrait. Failures are silent.
void engine_web_prepare_page();
// A vibration of `ms` milliseconds where the browser has a motor and the page has been touched.
void engine_web_vibrate(int ms);
// Writes the data folder back to the page's database: one write at a time, one more queued when
// a change lands during a write.
void engine_web_store_data();
// The page address's query string ("?bot&races=1"), malloc'd; the caller frees it.
char* engine_web_query();
// Holds what the program writes on stderr from here on, to show it (or let it through) at the end.
void engine_web_hold_messages();
// Ends the hold: with `show`, the held lines go to console.error and the page's #message element
// as the reason the game cannot start; otherwise out as usual.
void engine_web_release_messages(int show);
// Prints one line on the console as is.
void engine_web_console_line(const char* text);
// Exposes window[name] for tests: its fields are read from engine_web_state() when asked.
void engine_web_expose_state(const char* name);
// Asks for full screen (only granted inside a user gesture).
void engine_web_request_fullscreen();
}
