#pragma once
// Weak references to scene objects and components.
//
// Everything a scene owns (objects, components) carries a shared "alive" flag. A Ref keeps the
// flag, not the object, so it reads as null once its target has really been destroyed (at the end
// of the frame in which Destroy was called) instead of dangling.
#include <memory>
#include <type_traits>

namespace engine {

struct LifeFlag {
  bool alive = true;
};

// Base of every scene-owned thing a Ref can point to.
class Object {
 public:
  Object() : life_(std::make_shared<LifeFlag>()) {}
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() { life_->alive = false; }

  const std::shared_ptr<LifeFlag>& Life() const { return life_; }
  bool IsAlive() const { return life_->alive; }

 protected:
  void MarkDead() { life_->alive = false; }

 private:
  std::shared_ptr<LifeFlag> life_;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) { Reset(target); }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) {
    Reset(other.get());
  }

  void Reset(T* target = nullptr) {
    ptr_ = target;
    life_ = target ? LifeOf(target) : nullptr;
  }

  T* get() const { return (life_ && life_->alive) ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  operator T*() const { return get(); }

  friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
  // A template so a plain pointer matches exactly (clang otherwise finds the conversions ambiguous).
  template <class U>
    requires std::is_convertible_v<U*, const T*>
  friend bool operator==(const Ref& a, U* b) {
    return a.get() == b;
  }
  friend bool operator==(const Ref& a, std::nullptr_t) { return a.get() == nullptr; }

 private:
  // Transform is not an Object of its own: it lives and dies with its GameObject.
  template <class U>
  static std::shared_ptr<LifeFlag> LifeOf(U* target) {
    return target->Life();
  }

  T* ptr_ = nullptr;
  std::shared_ptr<LifeFlag> life_;
};

}  // namespace engine
