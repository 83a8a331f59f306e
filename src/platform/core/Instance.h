#pragma once
// The registration rule for manager singletons: the first live instance wins; one whose object
// has been destroyed (as after a scene reload) counts as none, so the next one takes over.
#include "platform/core/Ref.h"

namespace engine {

template <class T>
class Registered {
 public:
  static T* Get() { return slot().get(); }
  // Registers `candidate` when no live instance is registered. Returns whether it did.
  static bool Register(T* candidate) {
    if (slot().get()) return false;
    slot().Reset(candidate);
    return true;
  }
  static void Clear() { slot().Reset(); }

 private:
  static Ref<T>& slot() {
    static Ref<T> s;
    return s;
  }
};

}  // namespace engine
