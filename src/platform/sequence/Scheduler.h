#pragma once
// Keeps the started sequences of one scene and resumes each at its wait's point in the frame.
// It is one of the scene's modules, made when the scene's first sequence starts.
#include <memory>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/core/Scene.h"
#include "platform/sequence/Sequence.h"

namespace engine {

struct SequenceRun {
  uint64_t id = 0;
  Ref<Behaviour> host;
  const void* hostObject = nullptr;  // GameObject* of the host, to end runs with their object
  Sequence::Handle root;
  std::coroutine_handle<> leaf;  // the innermost frame that is waiting
  WaitKind wait = WaitKind::None;
  float wakeTime = 0.0f;
  int64_t sinceFrame = 0;
  bool finished = false;
};

class SequenceScheduler : public SceneModule {
 public:
  explicit SequenceScheduler(Scene& scene);
  ~SequenceScheduler() override;

  SequenceHandle Start(Behaviour& host, Sequence seq);
  void Stop(SequenceHandle handle);
  void StopAllOf(const Behaviour& host);
  void StopAllOfObject(const void* gameObject);
  void StopEverything();
  void OnSceneEnding() override { StopEverything(); }
  void OnObjectStopped(GameObject& obj) override { StopAllOfObject(&obj); }

  // Resume points in the frame.
  void ResumePhysicsStep();
  void ResumeFrame(float now);  // next-frame waits and elapsed timed waits
  void ResumeEndOfFrame();

  size_t running() const;

  // The run whose coroutine is executing right now (awaiters register their waits on it).
  static SequenceRun* Executing();
  static void SetExecuting(SequenceRun* run);

 private:
  void Resume(SequenceRun& run);
  void Finish(SequenceRun& run);
  void Compact();
  template <class Pred>
  void ResumeWhere(Pred pred);

  std::vector<std::unique_ptr<SequenceRun>> runs_;
  std::vector<std::unique_ptr<SequenceRun>> spare_;
  uint64_t lastId_ = 0;
  int depth_ = 0;
};

}  // namespace engine
