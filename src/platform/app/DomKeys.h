#pragma once
// A browser page's key names to the engine's key codes, as the desktop's SDL codes map: ASCII for
// printable keys (letters lower case, the key's place on the keyboard rather than the character
// a modifier makes of it), the engine's codes for arrows, F keys and modifiers, 0 for the rest.

namespace engine {

// `key` and `code` as KeyboardEvent gives them; `location` 1 is the left modifier, 2 the right.
int EngineKeyFromDom(const char* key, const char* code, int location);

}  // namespace engine
