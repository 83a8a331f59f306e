/*
 * Supplies the coroutine side of sequences: storage for their frames, the switch between a parent
 * and a nested sequence, and the registration of waits. A wait records itself on the SequenceRun
 * that a root shares with its nested frames, and the scheduler later resumes the leaf noted there.
 * Nested calls switch directly between frames, without passing through the scheduler.
 */
#include "platform/sequence/Sequence.h"

#include <cstdlib>
#include <new>
#include <vector>

#include "platform/core/Time.h"
#include "platform/sequence/Scheduler.h"

namespace engine {

namespace {
// Coroutine frames of one size class are recycled; most sequences of a game are small.
struct FramePool {
  static constexpr std::size_t kBlock = 512;
  std::vector<void*> free;
  FramePool() { free.reserve(256); }  // handing a frame back does not grow the list in play
  ~FramePool() {
    for (void* p : free) std::free(p);
  }
};
FramePool& Pool() {
  static FramePool pool;
  return pool;
}
}  // namespace

// Small frames take a whole block whatever their size: one freed by a 100-byte frame can serve a
// 400-byte one. operator delete must apply the same size test, or a shorter block could enter the
// pool.
void* Sequence::promise_type::operator new(std::size_t size) {
  if (size <= FramePool::kBlock) {
    auto& pool = Pool();
    if (!pool.free.empty()) {
      void* p = pool.free.back();
      pool.free.pop_back();
      return p;
    }
    if (void* p = std::malloc(FramePool::kBlock)) return p;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size)) return p;
  throw std::bad_alloc();
}

void Sequence::promise_type::operator delete(void* p, std::size_t size) {
  if (size <= FramePool::kBlock) {
    Pool().free.push_back(p);
    return;
  }
  std::free(p);
}

std::coroutine_handle<> Sequence::promise_type::FinalAwaiter::await_suspend(
    std::coroutine_handle<promise_type> h) noexcept {
  // A nested sequence hands control straight back to the one awaiting it.
  if (auto parent = h.promise().continuation) return parent;
  // A root has no parent, so control returns to the scheduler's Resume, which reads done() and
  // error from the still suspended frame.
  return std::noop_coroutine();
}

std::coroutine_handle<> Sequence::ChildAwaiter::await_suspend(std::coroutine_handle<promise_type> parent) noexcept {
  child.promise().run = parent.promise().run;
  child.promise().continuation = parent;
  return child;
}

void Sequence::ChildAwaiter::await_resume() {
  // The child's exception surfaces at the parent's co_await, where the parent may catch it;
  // uncaught, it travels up to the root.
  if (child && child.promise().error) std::rethrow_exception(child.promise().error);
}

namespace {
void Register(Sequence::Handle h, WaitKind kind, float wakeTime) {
  SequenceRun* run = h.promise().run;
  run->leaf = h;
  run->wait = kind;
  run->wakeTime = wakeTime;
  run->sinceFrame = Time::frameCount();
}
}  // namespace

void Wait::await_suspend(Sequence::Handle h) const { Register(h, WaitKind::Time, Time::time() + seconds); }
void NextFrame::await_suspend(Sequence::Handle h) const { Register(h, WaitKind::NextFrame, 0.0f); }
void EndOfFrame::await_suspend(Sequence::Handle h) const { Register(h, WaitKind::EndOfFrame, 0.0f); }
void NextPhysicsStep::await_suspend(Sequence::Handle h) const { Register(h, WaitKind::PhysicsStep, 0.0f); }

}  // namespace engine
