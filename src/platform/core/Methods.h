#pragma once
// Invoke-by-name: a behaviour class lists the methods that data (delayed calls, UI buttons,
// drag-event bindings) may call by name.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <glm/vec2.hpp>

namespace engine {

class Behaviour;

class MethodRegistry {
 public:
  using Plain = std::function<void(Behaviour&)>;
  using WithVec2 = std::function<void(Behaviour&, glm::vec2)>;

  static MethodRegistry& Get();

  template <class T>
  void Register(std::string_view typeName, std::string_view method, void (T::*fn)()) {
    plain_[Key(typeName, method)] = [fn](Behaviour& b) { (static_cast<T&>(b).*fn)(); };
  }
  template <class T>
  void Register(std::string_view typeName, std::string_view method, void (T::*fn)(glm::vec2)) {
    vec2_[Key(typeName, method)] = [fn](Behaviour& b, glm::vec2 v) { (static_cast<T&>(b).*fn)(v); };
  }

  // Returns false when the behaviour's type has no such method.
  bool Call(Behaviour& target, std::string_view method) const;
  bool Call(Behaviour& target, std::string_view method, glm::vec2 arg) const;
  bool Has(std::string_view typeName, std::string_view method) const;
  bool HasVec2(std::string_view typeName, std::string_view method) const;

 private:
  static std::string Key(std::string_view typeName, std::string_view method);
  std::unordered_map<std::string, Plain> plain_;
  std::unordered_map<std::string, WithVec2> vec2_;
};

}  // namespace engine
