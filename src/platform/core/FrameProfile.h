#pragma once
// An optional listener on the phases of the frame loop, for benchmarks. With no listener set (the
// game never sets one) each phase costs one well-predicted branch; a listener is told as each
// phase ends and times the gap since the previous mark itself.
namespace engine {

enum class FramePhase : unsigned char {
  FrameBegin,      // RunFrame entered (no work before it)
  Input,           // input poll and pointer-press dispatch
  Starts,          // pending Start calls
  FixedUpdate,     // behaviours' FixedUpdate, once per fixed step
  FixedModules,    // scene modules' fixed step (physics), once per fixed step
  FixedSequences,  // sequences waiting for the physics step, once per fixed step
  Drag,            // drag delivery
  Update,          // behaviours' Update
  Sequences,       // sequences resumed this frame
  Invokes,         // delayed calls
  Tweens,          // tween updates
  Animate,         // scene modules' animation (animators, particles)
  LateUpdate,      // behaviours' LateUpdate
  Render,          // the window's draw (empty headless)
  EndOfFrame,      // sequences waiting for the end of the frame
  Destroy,         // the destruction queue
  SceneLoad,       // a requested scene load (only when one was pending)
  Count
};

using FramePhaseListener = void (*)(FramePhase phase);

namespace frame_profile {
inline FramePhaseListener listener = nullptr;
}  // namespace frame_profile

// Null turns profiling off.
inline void SetFramePhaseListener(FramePhaseListener l) { frame_profile::listener = l; }

inline void MarkFramePhase(FramePhase phase) {
  if (frame_profile::listener) [[unlikely]]
    frame_profile::listener(phase);
}

}  // namespace engine
