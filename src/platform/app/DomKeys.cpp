#include "platform/app/DomKeys.h"

#include <string_view>

#include "platform/input/Input.h"

namespace engine {

namespace {

// Keys with a name of their own.
int NamedKey(std::string_view key, int location) {
  struct Named {
    std::string_view name;
    int left, right;  // the same code twice when the key has no sides
  };
  static constexpr Named kNamed[] = {
      {"ArrowLeft", Key::Left, Key::Left},
      {"ArrowRight", Key::Right, Key::Right},
      {"ArrowUp", Key::Up, Key::Up},
      {"ArrowDown", Key::Down, Key::Down},
      {"Escape", Key::Escape, Key::Escape},
      {"Enter", Key::Return, Key::Return},
      {"Tab", 9, 9},
      {"Backspace", 8, 8},
      {"Delete", 127, 127},
      {"Shift", 304, 303},
      {"Control", 306, 305},
      {"Alt", 308, 307},
  };
  for (const Named& n : kNamed)
    if (key == n.name) return location == 2 ? n.right : n.left;
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') {
    int n = 0;
    for (char c : key.substr(1)) {
      if (c < '0' || c > '9') return 0;
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 12) return Key::F1 + n - 1;
  }
  return 0;
}

}  // namespace

int EngineKeyFromDom(const char* keyText, const char* codeText, int location) {
  const std::string_view key = keyText ? keyText : "";
  const std::string_view code = codeText ? codeText : "";
  if (const int named = NamedKey(key, location)) return named;
  // Letters and digits by their place, so Shift+1 is still '1' and Shift+A still 'a'.
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z') return code[3] - 'A' + 'a';
  if (code.size() == 6 && code.substr(0, 5) == "Digit") return code[5];
  if (key == " ") return Key::Space;
  if (key.size() == 1 && key[0] > 32 && key[0] < 127) {
    const char c = key[0];
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
  }
  return 0;
}

}  // namespace engine
