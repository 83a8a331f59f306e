#pragma once
// Timed sequences: C++20 coroutines that run over several frames.
//
//   Sequence Blink(Renderer& r) { r.visible = false; co_await Wait(0.2f); r.visible = true; }
//   StartSequence(*this, Blink(renderer));
//
// A Sequence is created suspended and runs (up to its first wait) when a host behaviour starts
// it. It ends when it returns, when stopped, or when the host's object is destroyed or deactivated.
// Awaiting another Sequence runs it as a nested step. Note for g++ 12: give every awaiter a
// constructor, keep no reference to a temporary across a suspension, and take coroutine lambda
// parameters by value.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>

namespace engine {

class Behaviour;
class SequenceScheduler;
struct SequenceRun;

enum class WaitKind : uint8_t { None, Time, NextFrame, EndOfFrame, PhysicsStep, Child };

class Sequence {
 public:
  struct promise_type {
    SequenceRun* run = nullptr;            // the started root this frame belongs to
    std::coroutine_handle<> continuation;  // the parent awaiting this one, if nested
    std::exception_ptr error;

    Sequence get_return_object() { return Sequence(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      FinalAwaiter() = default;
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }

    // Frames come from a pool, so starting a sequence does not touch the heap in steady play.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);
  };
  using Handle = std::coroutine_handle<promise_type>;

  Sequence() = default;
  explicit Sequence(Handle h) : handle_(h) {}
  Sequence(Sequence&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Sequence& operator=(Sequence&& o) noexcept {
    if (this != &o) {
      Reset();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  Sequence(const Sequence&) = delete;
  Sequence& operator=(const Sequence&) = delete;
  ~Sequence() { Reset(); }

  bool valid() const { return static_cast<bool>(handle_); }
  bool done() const { return !handle_ || handle_.done(); }
  Handle release() { return std::exchange(handle_, {}); }

  // Awaiting a sequence runs it nested inside the awaiting one.
  struct ChildAwaiter {
    explicit ChildAwaiter(Handle h) : child(h) {}
    Handle child;
    bool await_ready() const noexcept { return !child || child.done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> parent) noexcept;
    void await_resume();
  };
  ChildAwaiter operator co_await() && { return ChildAwaiter(handle_); }
  ChildAwaiter operator co_await() & { return ChildAwaiter(handle_); }

 private:
  void Reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

// Waits `seconds` of game time; resumes in a later frame's sequence phase.
struct Wait {
  explicit Wait(float s) : seconds(s) {}
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h) const;
  void await_resume() const noexcept {}
};

struct NextFrame {
  NextFrame() {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h) const;
  void await_resume() const noexcept {}
};

struct EndOfFrame {
  EndOfFrame() {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h) const;
  void await_resume() const noexcept {}
};

struct NextPhysicsStep {
  NextPhysicsStep() {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h) const;
  void await_resume() const noexcept {}
};

// Identifies a started sequence, so its host can stop it.
struct SequenceHandle {
  uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
};

// Starts a sequence hosted by `host` (run by its scene's SequenceScheduler); it ends with the
// host object's life or activity.
SequenceHandle StartSequence(Behaviour& host, Sequence seq);
void StopSequence(Behaviour& host, SequenceHandle handle);
void StopAllSequences(Behaviour& host);

}  // namespace engine
