#include "platform/sequence/Scheduler.h"

#include <algorithm>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Current.h"
#include "platform/core/GameObject.h"
#include "platform/core/Guard.h"
#include "platform/core/Time.h"

namespace engine {

namespace {
SequenceRun* g_executing = nullptr;
}

SequenceRun* SequenceScheduler::Executing() { return g_executing; }
void SequenceScheduler::SetExecuting(SequenceRun* run) { g_executing = run; }

// A scene starts with runs for the sequences a busy moment keeps going (pushes, falls, boarding),
// so starting one in play takes a spare instead of reaching the heap.
SequenceScheduler::SequenceScheduler(Scene&) {
  constexpr size_t kPrepared = 64;
  runs_.reserve(kPrepared);
  spare_.reserve(kPrepared);
  for (size_t i = 0; i < kPrepared; ++i) spare_.push_back(std::make_unique<SequenceRun>());
}

SequenceScheduler::~SequenceScheduler() { StopEverything(); }

SequenceHandle SequenceScheduler::Start(Behaviour& host, Sequence seq) {
  if (!seq.valid() || seq.done()) return {};
  std::unique_ptr<SequenceRun> run;
  if (!spare_.empty()) {
    run = std::move(spare_.back());
    spare_.pop_back();
    *run = SequenceRun{};
  } else {
    run = std::make_unique<SequenceRun>();
  }
  run->id = ++lastId_;
  run->host.Reset(&host);
  run->hostObject = host.gameObject();
  run->root = seq.release();
  run->root.promise().run = run.get();
  run->leaf = run->root;
  SequenceRun* raw = run.get();
  const SequenceHandle handle{raw->id};
  runs_.push_back(std::move(run));
  // Like an engine's coroutine start: it runs at once, up to its first wait.
  Resume(*raw);
  return handle;
}

void SequenceScheduler::Resume(SequenceRun& run) {
  if (run.finished) return;
  run.wait = WaitKind::None;
  SequenceRun* outer = g_executing;
  g_executing = &run;
  ++depth_;
  run.leaf.resume();
  --depth_;
  g_executing = outer;
  if (run.finished) return;  // stopped from inside itself
  if (run.root.done()) {
    if (auto error = run.root.promise().error) {
      Behaviour* host = run.host.get();
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        ReportHookFault("sequence", host, e.what());
      } catch (...) {
        ReportHookFault("sequence", host, "unknown exception");
      }
    }
    Finish(run);
  }
}

void SequenceScheduler::Finish(SequenceRun& run) {
  if (run.finished) return;
  run.finished = true;
  // Destroying the root frame also destroys nested sequences it is awaiting.
  if (run.root) run.root.destroy();
  run.root = {};
  run.leaf = {};
}

void SequenceScheduler::Stop(SequenceHandle handle) {
  for (auto& r : runs_)
    if (r->id == handle.id && !r->finished) {
      if (g_executing == r.get()) {
        // Stopping itself from inside: end it once it suspends.
        r->host.Reset();
        return;
      }
      Finish(*r);
    }
}

void SequenceScheduler::StopAllOf(const Behaviour& host) {
  for (auto& r : runs_)
    if (!r->finished && r->host.get() == &host) {
      if (g_executing == r.get())
        r->host.Reset();
      else
        Finish(*r);
    }
}

void SequenceScheduler::StopAllOfObject(const void* gameObject) {
  for (auto& r : runs_)
    if (!r->finished && r->hostObject == gameObject) {
      if (g_executing == r.get())
        r->host.Reset();
      else
        Finish(*r);
    }
}

void SequenceScheduler::StopEverything() {
  for (auto& r : runs_) Finish(*r);
  runs_.clear();
}

template <class Pred>
void SequenceScheduler::ResumeWhere(Pred pred) {
  // Sequences started while resuming wait for the next matching point.
  const size_t n = runs_.size();
  for (size_t i = 0; i < n; ++i) {
    SequenceRun& run = *runs_[i];
    if (run.finished) continue;
    if (!run.host) {  // host destroyed, or stopped from inside
      Finish(run);
      continue;
    }
    if (pred(run)) Resume(run);
  }
  Compact();
}

void SequenceScheduler::ResumePhysicsStep() {
  ResumeWhere([](const SequenceRun& r) { return r.wait == WaitKind::PhysicsStep; });
}

void SequenceScheduler::ResumeFrame(float now) {
  const int64_t frame = Time::frameCount();
  ResumeWhere([now, frame](const SequenceRun& r) {
    if (r.sinceFrame >= frame) return false;  // a wait begun this frame resumes in a later one
    return r.wait == WaitKind::NextFrame || (r.wait == WaitKind::Time && Time::Reached(now, r.wakeTime));
  });
}

void SequenceScheduler::ResumeEndOfFrame() {
  ResumeWhere([](const SequenceRun& r) { return r.wait == WaitKind::EndOfFrame; });
}

void SequenceScheduler::Compact() {
  if (depth_ > 0) return;
  for (auto it = runs_.begin(); it != runs_.end();) {
    if ((*it)->finished) {
      spare_.push_back(std::move(*it));
      it = runs_.erase(it);
    } else {
      ++it;
    }
  }
}

size_t SequenceScheduler::running() const {
  size_t n = 0;
  for (const auto& r : runs_)
    if (!r->finished) ++n;
  return n;
}

namespace {
SequenceScheduler& SchedulerOf(Behaviour& host) { return host.scene()->Module<SequenceScheduler>(); }
}  // namespace

SequenceHandle StartSequence(Behaviour& host, Sequence seq) { return SchedulerOf(host).Start(host, std::move(seq)); }
void StopSequence(Behaviour& host, SequenceHandle handle) { SchedulerOf(host).Stop(handle); }
void StopAllSequences(Behaviour& host) { SchedulerOf(host).StopAllOf(host); }

}  // namespace engine
