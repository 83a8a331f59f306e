#pragma once
// Component types by the names data files use.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/Component.h"

namespace engine {

class ComponentRegistry {
 public:
  using Factory = std::function<std::unique_ptr<Component>()>;
  static ComponentRegistry& Get();

  template <class T>
  void Add() {
    factories_[T::kTypeName] = [] { return std::make_unique<T>(); };
  }
  std::unique_ptr<Component> Create(std::string_view typeName) const;
  bool Has(std::string_view typeName) const;
  // Every registered type name, sorted (for tools and tests that walk all declarations).
  std::vector<std::string> TypeNames() const;

 private:
  // Looked up by string_view without making a string of the name.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, Factory, NameHash, std::equal_to<>> factories_;
};

// Registers the engine's own component types (colliders, renderers, UI...). Idempotent.
// (see platform/app/PlatformComponents.h)

}  // namespace engine
