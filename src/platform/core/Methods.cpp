/*
 * Looks methods up by a text key in two tables, one for calls without an argument and one for
 * those taking a vec2, so one name can be in both.
 */
#include "platform/core/Methods.h"

#include "platform/core/Component.h"

namespace engine {

MethodRegistry& MethodRegistry::Get() {
  static MethodRegistry r;
  return r;
}

std::string MethodRegistry::Key(std::string_view typeName, std::string_view method) {
  std::string k(typeName);
  k += "::";
  k += method;
  return k;
}

// The key uses the target's own TypeName, such as "Door::Open", so a method registered under a
// base class's name is not found for a derived type with another.
bool MethodRegistry::Call(Behaviour& target, std::string_view method) const {
  auto it = plain_.find(Key(target.TypeName(), method));
  if (it == plain_.end()) return false;
  it->second(target);
  return true;
}

bool MethodRegistry::Call(Behaviour& target, std::string_view method, glm::vec2 arg) const {
  auto it = vec2_.find(Key(target.TypeName(), method));
  if (it == vec2_.end()) return false;
  it->second(target, arg);
  return true;
}

bool MethodRegistry::Has(std::string_view typeName, std::string_view method) const {
  return plain_.count(Key(typeName, method)) != 0;
}
bool MethodRegistry::HasVec2(std::string_view typeName, std::string_view method) const {
  return vec2_.count(Key(typeName, method)) != 0;
}

}  // namespace engine
