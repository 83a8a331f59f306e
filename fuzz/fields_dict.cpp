// Prints libFuzzer dictionary entries from the fields every component declares: each field's name,
// and for a number with a range its two ends and the values just past them, so the fuzzers try the
// edges the loader holds the data to (bench/fuzz adds them to the dictionary it builds).
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "game/GameRegistry.h"
#include "platform/app/PlatformComponents.h"
#include "platform/io/Reflect.h"
#include "platform/io/Registry.h"

namespace {

std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}

}  // namespace

int main() {
  engine::RegisterPlatformComponents();
  game::RegisterGameComponents();
  std::set<std::string> tokens;
  for (const std::string& type : engine::ComponentRegistry::Get().TypeNames()) {
    std::vector<engine::FieldInfo> fields;
    engine::Reflector describe(fields);
    engine::ComponentRegistry::Get().Create(type)->Reflect(describe);
    for (const engine::FieldInfo& f : fields) {
      tokens.insert("\"\\\"" + std::string(f.name) + "\\\"\"");
      if (!f.range) continue;
      const double step = std::max(1e-3, (f.range->max - f.range->min) * 1e-6);
      for (double v : {f.range->min, f.range->max, f.range->min - step, f.range->max + step})
        tokens.insert("\"" + Number(v) + "\"");
    }
  }
  for (const std::string& t : tokens) std::printf("%s\n", t.c_str());
  return 0;
}
