// The ranges the registered components declare for their data fields, the game's among them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/core/DataError.h"
#include "platform/io/Reflect.h"
#include "platform/io/Registry.h"
#include "support/GameFixture.h"

using namespace engine;
using json = nlohmann::json;

namespace {

class FieldRangesTest : public testing_support::GameFixture {};

// Every range a field declares is enforced by the loader: for each registered component (the
// engine's and the game's), each
// ranged number is set just outside its range (refused, naming the field) and at its ends (not
// refused for that field).
TEST_F(FieldRangesTest, EveryDeclaredRangeIsEnforcedAtItsEnds) {
  struct Ctx : LoadContext {
    GameObject* ResolveObject(const json&, GameObject*) override { return nullptr; }
  } ctx;
  ctx.file = "ranges";
  size_t checked = 0;
  for (const std::string& type : ComponentRegistry::Get().TypeNames()) {
    auto component = ComponentRegistry::Get().Create(type);
    std::vector<FieldInfo> fields;
    Reflector describe(fields);
    component->Reflect(describe);
    json defaults = json::object();
    Reflector save(defaults, nullptr);
    component->Reflect(save);
    for (const FieldInfo& f : fields) {
      if (!f.range) continue;
      // The field's shape (a number or a list of them) and kind (whole or not), every entry v.
      auto valueOf = [&](double v) {
        json shaped = defaults[f.name];
        auto set = [v](json& e) { e = e.is_number_integer() ? json(static_cast<int64_t>(v)) : json(v); };
        if (shaped.is_array())
          for (auto& e : shaped) set(e);
        else
          set(shaped);
        return shaped;
      };
      auto refusalAt = [&](double v) -> std::string {
        json data = {{f.name, valueOf(v)}};
        auto fresh = ComponentRegistry::Get().Create(type);
        try {
          Reflector r(data, "", ctx);
          fresh->Reflect(r);
        } catch (const DataError& e) {
          return e.pointer();
        }
        return "";
      };
      const std::string field = "/" + std::string(f.name);
      const double below = f.range->min - std::max(1.0, std::abs(f.range->min));
      const double above = f.range->max + std::max(1.0, std::abs(f.range->max));
      SCOPED_TRACE(type + field);
      EXPECT_EQ(refusalAt(below).rfind(field, 0), 0u);
      EXPECT_EQ(refusalAt(above).rfind(field, 0), 0u);
      EXPECT_NE(refusalAt(f.range->min).rfind(field, 0), 0u);
      EXPECT_NE(refusalAt(f.range->max).rfind(field, 0), 0u);
      ++checked;
    }
  }
  EXPECT_GE(checked, 15u);  // the walk saw the declared ranges
}

}  // namespace
