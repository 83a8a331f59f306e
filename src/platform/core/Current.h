#pragma once
// The frame loop lends the modules below it what they run on (the active scene, the asset store,
// input, the fault counter) through one slot per kind, so a module reaches them without knowing
// the loop. The loop fills the slots while it is current and gives the previous ones back when it
// ends; an empty slot means no loop is running.
#include <stdexcept>

namespace engine {

template <class T>
class Current {
 public:
  static T* Get() { return slot_; }
  static T& Require() {
    if (!slot_) throw std::logic_error("no engine is running");
    return *slot_;
  }
  static void Set(T* value) { slot_ = value; }

 private:
  static inline T* slot_ = nullptr;
};

}  // namespace engine
