/*
 * Keeps one process-wide table of factories keyed by type name, through which components are built
 * by name and the known names are tested or listed.
 */
#include "platform/io/Registry.h"

#include <algorithm>

namespace engine {

ComponentRegistry& ComponentRegistry::Get() {
  static ComponentRegistry r;
  return r;
}

std::unique_ptr<Component> ComponentRegistry::Create(std::string_view typeName) const {
  auto it = factories_.find(typeName);
  // An unknown name gives null rather than an error, so callers must check.
  return it == factories_.end() ? nullptr : it->second();
}

std::vector<std::string> ComponentRegistry::TypeNames() const {
  std::vector<std::string> names;
  names.reserve(factories_.size());
  for (const auto& [name, factory] : factories_) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

bool ComponentRegistry::Has(std::string_view typeName) const { return factories_.find(typeName) != factories_.end(); }

}  // namespace engine
