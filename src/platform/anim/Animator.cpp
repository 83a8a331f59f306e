#include "platform/anim/Animator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/anim/AnimModule.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/io/Reflect.h"
#include "platform/ui/CanvasGroup.h"

namespace engine {

namespace {
int Axis(ClipProperty p) { return (static_cast<int>(p) - static_cast<int>(ClipProperty::PositionX)) % 3; }
bool IsPosition(ClipProperty p) { return p <= ClipProperty::PositionZ; }
bool IsRotation(ClipProperty p) { return p >= ClipProperty::RotationX && p <= ClipProperty::RotationZ; }
bool IsScale(ClipProperty p) { return p >= ClipProperty::ScaleX && p <= ClipProperty::ScaleZ; }
}  // namespace

// The remainder is worked out in double precision, where every step is exact for clip times
// below 2^29 lengths: the same float as std::fmod gives, for a fraction of its work.
float LoopTime(float time, float length) {
  if (!(time >= 0.0f) || !(length > 0.0f) || time >= length * 536870912.0f) return std::fmod(time, length);
  const double t = time, l = length;
  double r = t - static_cast<double>(static_cast<int64_t>(t / l)) * l;
  if (r < 0.0) r += l;  // the quotient rounded up across a whole number
  if (r >= l) r -= l;
  return static_cast<float>(r);
}

// ---- Module ----------------------------------------------------------------------------------

void AnimModule::Add(Animator* animator) { animators_.emplace_back(animator); }

// Only emptied here: a pass in progress skips the slot, and the pass's end drops it.
void AnimModule::Remove(Animator* animator) {
  for (Ref<Animator>& a : animators_)
    if (a.get() == animator) a.Reset();
}

void AnimModule::Animate(float dt) {
  // Animators enabled during this pass (a clip switching an object on) start next frame.
  const size_t n = animators_.size();
  for (size_t i = 0; i < n; ++i) {
    Animator* a = animators_[i].get();
    if (a && a->IsActiveAndEnabled()) a->Advance(dt);
  }
  std::erase_if(animators_, [](const Ref<Animator>& a) { return !a; });
}

// ---- Set-up ----------------------------------------------------------------------------------

void Animator::Reflect(Reflector& r) { r.Field("controller", controller); }

void Animator::Awake() { EnsureMachine(); }

void Animator::OnEnable() {
  if (registered_ || !scene()) return;
  registered_ = true;
  scene()->Module<AnimModule>().Add(this);
}

void Animator::OnDisable() {
  if (!registered_ || !scene()) return;
  registered_ = false;
  scene()->Module<AnimModule>().Remove(this);
}

void Animator::OnDestroy() { WriteOwedPose(); }

Animator::~Animator() { ForgetOwedPose(); }

bool Animator::EnsureMachine() {
  if (controller.get() != builtFor_) ResetMachine();
  return builtFor_ != nullptr;
}

void Animator::ResetMachine() {
  WriteOwedPose();  // of the controller replaced, which builtHold_ kept
  builtFor_ = controller.get();
  builtHold_ = controller;
  values_.clear();
  fading_ = false;
  stopped_ = false;
  previous_ = {};
  previousBindings_.clear();
  snapshot_.clear();
  current_ = {};
  currentBindings_.clear();
  rotations_.clear();
  if (!builtFor_) return;
  // Room for the largest state's bindings and samples, made with the instance rather than when a
  // state is first entered mid-scene.
  size_t most = 0;
  for (const AnimatorState& s : builtFor_->states)
    if (s.clip) most = std::max(most, s.clip->curves.size());
  currentBindings_.reserve(most);
  previousBindings_.reserve(most);
  rotations_.reserve(most);
  for (auto* samples : {&snapshot_, &scratchA_, &scratchB_}) samples->reserve(most);
  for (const AnimatorParameter& p : builtFor_->parameters)
    values_.push_back(p.type == AnimatorParameter::Type::Bool && p.defaultValue);
  current_ = {builtFor_->defaultState, 0.0f};
  Bind(current_.state, currentBindings_);
  CollectRotations();
  OnMachineReset();
}

const AnimatorState* Animator::StateAt(int index) const {
  if (!builtFor_ || index < 0 || index >= static_cast<int>(builtFor_->states.size())) return nullptr;
  return &builtFor_->states[static_cast<size_t>(index)];
}

void Animator::Warn(const std::string& key, const std::string& text) const {
  if (std::find(warned_.begin(), warned_.end(), key) != warned_.end()) return;
  warned_.push_back(key);
  const std::string where = gameObject() ? gameObject()->name() : std::string("?");
  Log::Diagnostic("Animator on \"" + where + "\": " + text);
}

// ---- Parameters ------------------------------------------------------------------------------

int Animator::ParamIndex(std::string_view name, bool wantTrigger, const char* op) const {
  if (!builtFor_) {
    Warn("nocontroller", std::string(op) + "(\"" + std::string(name) + "\") with no controller");
    return -1;
  }
  const int i = builtFor_->FindParameter(name);
  if (i < 0) {
    Warn("param:" + std::string(name), std::string(op) + ": no parameter \"" + std::string(name) + "\"");
    return -1;
  }
  const bool isTrigger = builtFor_->parameters[static_cast<size_t>(i)].type == AnimatorParameter::Type::Trigger;
  if (isTrigger != wantTrigger) {
    Warn("kind:" + std::string(name),
         std::string(op) + ": \"" + std::string(name) + "\" is a " + (isTrigger ? "trigger" : "bool"));
    return -1;
  }
  return i;
}

void Animator::SetBool(std::string_view name, bool value) {
  EnsureMachine();
  if (int i = ParamIndex(name, false, "SetBool"); i >= 0) values_[static_cast<size_t>(i)] = value;
}

bool Animator::GetBool(std::string_view name) const {
  if (!builtFor_ || builtFor_ != controller.get()) return false;
  const int i = builtFor_->FindParameter(name);
  return i >= 0 && values_[static_cast<size_t>(i)];
}

void Animator::SetTrigger(std::string_view name) {
  EnsureMachine();
  if (int i = ParamIndex(name, true, "SetTrigger"); i >= 0) values_[static_cast<size_t>(i)] = true;
}

void Animator::ResetTrigger(std::string_view name) {
  EnsureMachine();
  if (int i = ParamIndex(name, true, "ResetTrigger"); i >= 0) values_[static_cast<size_t>(i)] = false;
}

// ---- Playing states --------------------------------------------------------------------------

int Animator::StateIndex(std::string_view name, int layer, const char* op) const {
  if (!builtFor_) {
    Warn("nocontroller", std::string(op) + "(\"" + std::string(name) + "\") with no controller");
    return -1;
  }
  if (layer != 0 && layer != -1) {
    Warn("layer:" + std::to_string(layer), std::string(op) + ": no layer " + std::to_string(layer));
    return -1;
  }
  const int i = builtFor_->FindState(name);
  if (i < 0) Warn("state:" + std::string(name), std::string(op) + ": no state \"" + std::string(name) + "\"");
  return i;
}

void Animator::Play(std::string_view state, int layer, float normalizedTime) {
  EnsureMachine();
  const int i = StateIndex(state, layer, "Play");
  if (i < 0) return;
  stopped_ = false;
  Enter(i, normalizedTime, 0.0f);
}

void Animator::CrossFade(std::string_view state, float normalizedDuration, int layer, float normalizedTime) {
  EnsureMachine();
  const int i = StateIndex(state, layer, "CrossFade");
  if (i < 0) return;
  const bool wasStopped = stopped_;
  stopped_ = false;
  if (i == current_.state && !fading_ && !wasStopped) return;
  Enter(i, normalizedTime, std::max(0.0f, normalizedDuration) * StateAt(i)->Duration());
}

void Animator::StopPlayback() {
  EnsureMachine();
  stopped_ = true;
  fading_ = false;
  previous_ = {};
  previousBindings_.clear();
  snapshot_.clear();
}

void Animator::Enter(int state, float normalizedTime, float fadeDuration) {
  WriteOwedPose();  // the pose of the state left, as it was when the bones were last posed
  const AnimatorState* s = StateAt(state);
  const float startTime = std::max(0.0f, normalizedTime) * s->length;
  if (fadeDuration > 0.0f) {
    previous_ = current_;
    std::swap(previousBindings_, currentBindings_);  // both lists keep their storage
    fading_ = true;
    fadeElapsed_ = 0.0f;
    fadeDuration_ = fadeDuration;
  } else {
    fading_ = false;
    previous_ = {};
    previousBindings_.clear();
  }
  current_ = {state, startTime};
  Bind(state, currentBindings_);
  CollectRotations();
  snapshot_.clear();
  if (fading_) {
    for (const Binding& b : currentBindings_)
      if (Transform* t = b.target.get()) snapshot_.push_back({t, b.curve->property, ReadProperty(b), -1});
    OnTransitionStarted();
  }
}

const std::string& Animator::currentStateName() const {
  static const std::string none;
  if (!controller) return none;
  // A controller set since the last call starts in its default state.
  if (builtFor_ != controller.get()) return controller->states[static_cast<size_t>(controller->defaultState)].name;
  const AnimatorState* s = StateAt(current_.state);
  return s ? s->name : none;
}

const std::string& Animator::previousStateName() const {
  static const std::string none;
  const AnimatorState* s = fading_ ? StateAt(previous_.state) : nullptr;
  return s ? s->name : none;
}

bool Animator::HasState(std::string_view name) const { return controller && controller->FindState(name) >= 0; }

float Animator::NormalizedOf(const Playing& p) const {
  const AnimatorState* s = StateAt(p.state);
  if (!s) return 0.0f;
  if (s->length <= 0.0f) return 1.0f;  // an empty state is over as soon as it starts
  return p.time / s->length;
}

float Animator::normalizedTime() const { return builtFor_ == controller.get() ? NormalizedOf(current_) : 0.0f; }

float Animator::SampleTime(const Playing& p) const {
  const AnimatorState* s = StateAt(p.state);
  if (!s || s->length <= 0.0f) return 0.0f;
  if (!s->loop) return std::min(p.time, s->length);
  return LoopTime(p.time, s->length);
}

float Animator::fadeWeight() const {
  if (!fading_ || fadeDuration_ <= 0.0f) return 1.0f;
  return std::clamp(fadeElapsed_ / fadeDuration_, 0.0f, 1.0f);
}

// ---- Stepping --------------------------------------------------------------------------------

bool Animator::ConditionsHold(const AnimatorTransition& t) const {
  for (const AnimatorCondition& c : t.conditions)
    if (static_cast<bool>(values_[static_cast<size_t>(c.parameter)]) != c.value) return false;
  return true;
}

void Animator::FireTransitions() {
  // "Any state" transitions first, then the current state's, each in file order; one per step.
  for (int pass = 0; pass < 2; ++pass) {
    for (const AnimatorTransition& t : builtFor_->transitions) {
      const bool fromAny = t.from == AnimatorTransition::kAnyState;
      if (fromAny != (pass == 0)) continue;
      if (!fromAny && t.from != current_.state) continue;
      if (fromAny && t.to == current_.state) continue;  // no re-entry of the playing state
      if (t.hasExitTime && NormalizedOf(current_) < t.exitTime) continue;
      if (!ConditionsHold(t)) continue;
      for (const AnimatorCondition& c : t.conditions)
        if (builtFor_->parameters[static_cast<size_t>(c.parameter)].type == AnimatorParameter::Type::Trigger)
          values_[static_cast<size_t>(c.parameter)] = false;  // a trigger is used up by the transition it fires
      Enter(t.to, 0.0f, t.duration * StateAt(t.to)->Duration());
      return;
    }
  }
}

void Animator::Advance(float dt) {
  if (!EnsureMachine() || stopped_) return;
  dt = std::max(0.0f, dt);
  current_.time += dt * StateAt(current_.state)->speed;
  if (fading_) {
    previous_.time += dt * StateAt(previous_.state)->speed;
    fadeElapsed_ += dt;
  }
  if (!builtFor_->transitions.empty()) FireTransitions();
  PoseBones();
  if (fading_ && fadeElapsed_ >= fadeDuration_) {
    fading_ = false;
    previous_ = {};
    previousBindings_.clear();
    snapshot_.clear();
  }
  WriteExtra(dt);
}

// ---- Property binding and writing ------------------------------------------------------------

void Animator::Bind(int state, std::vector<Binding>& out) {
  out.clear();
  const AnimatorState* s = StateAt(state);
  if (!s || !s->clip || !gameObject()) return;
  for (const ClipCurve& c : s->clip->curves) {
    Transform* t = c.path.empty() ? transform() : transform()->Find(c.path);
    if (!t) {
      Warn("path:" + c.path, "state \"" + s->name + "\" animates \"" + c.path + "\", which is not a child");
      continue;
    }
    Binding b{&c, Ref<Transform>(t), {}};
    if (c.property == ClipProperty::Alpha) {
      b.group = t->gameObject()->GetComponent<CanvasGroup>();
      if (!b.group) {
        Warn("alpha:" + c.path, "state \"" + s->name + "\" animates the alpha of \"" +
                                    (c.path.empty() ? t->gameObject()->name() : c.path) +
                                    "\", which has no CanvasGroup");
        continue;
      }
    }
    out.push_back(std::move(b));
  }
}

// One entry per target the current state rotates. A target rotated before keeps its entry, and
// with it what is known of the rotation last written to it.
void Animator::CollectRotations() {
  auto find = [this](const Transform* t) {
    return std::find_if(rotations_.begin(), rotations_.end(), [t](const RotationWrite& r) { return r.target == t; });
  };
  for (RotationWrite& r : rotations_) r.animatedAxes = 0;
  for (const Binding& b : currentBindings_) {
    Transform* t = b.target.get();
    if (!t || !IsRotation(b.curve->property)) continue;
    auto it = find(t);
    if (it == rotations_.end()) it = rotations_.insert(rotations_.end(), RotationWrite{t, 0u});
    it->animatedAxes |= 1u << Axis(b.curve->property);
  }
  std::erase_if(rotations_, [](const RotationWrite& r) { return r.animatedAxes == 0; });
  posesOnly_ = std::all_of(currentBindings_.begin(), currentBindings_.end(), [](const Binding& b) {
    const ClipProperty p = b.curve->property;
    return IsPosition(p) || IsRotation(p) || IsScale(p);
  });
  // WritePose's samples, sized here (when the state is entered) rather than in a frame.
  scratchA_.reserve(currentBindings_.size());
  scratchB_.reserve(previousBindings_.size());
  for (Binding& b : currentBindings_)
    b.rotation =
        b.target && IsRotation(b.curve->property) ? static_cast<int>(find(b.target.get()) - rotations_.begin()) : -1;
}

float Animator::ReadProperty(const Binding& b) {
  Transform* t = b.target.get();
  const ClipProperty p = b.curve->property;
  if (IsPosition(p)) return t->localPosition()[Axis(p)];
  if (IsRotation(p)) return t->localEulerAngles()[Axis(p)];
  if (IsScale(p)) return t->localScale()[Axis(p)];
  if (p == ClipProperty::Alpha) return b.group ? b.group->alpha : 1.0f;
  return t->gameObject()->activeSelf() ? 1.0f : 0.0f;
}

void Animator::Evaluate(const Playing& p, const std::vector<Binding>& bindings, std::vector<Sample>& out) const {
  out.clear();
  const float t = SampleTime(p);
  for (const Binding& b : bindings)
    if (Transform* target = b.target.get())
      out.push_back({target, b.curve->property, AnimationClip::Sample(*b.curve, t), b.rotation});
}

// Only a pose nothing but drawing and scripts can see is owed: physics hears every move as it
// happens, and activation and alpha change what runs and draws at once. A later step's pose
// replaces an owed one, as its writes would have replaced those of the owed pose: the axes a clip
// leaves alone keep whatever the bones held.
void Animator::PoseBones() {
  if (!fading_ && posesOnly_) {
    if (owesPose_) {
      // Nothing has read, written or started listening to the bones since (each would have
      // taken the owed pose): they are still invalidated, unheard and owed to this animator.
      owed_ = current_;
      return;
    }
    const bool heard = std::any_of(currentBindings_.begin(), currentBindings_.end(), [](const Binding& b) {
      const Transform* t = b.target.get();
      return t && t->HeardInSubtree();
    });
    if (!heard) {
      owesPose_ = true;
      owed_ = current_;
      for (const Binding& b : currentBindings_)
        if (Transform* t = b.target.get()) t->OwePose(*this);
      return;
    }
  }
  ForgetOwedPose();  // this step's pose replaces it
  WritePose(current_);
}

void Animator::WriteOwedPose() {
  if (!owesPose_) return;
  ForgetOwedPose();
  WritePose(owed_);
}

void Animator::ForgetOwedPose() {
  if (!owesPose_) return;
  owesPose_ = false;
  for (const Binding& b : currentBindings_)
    if (Transform* t = b.target.get()) t->SettleOwedPose(*this);
}

void Animator::WritePose(const Playing& playing) {
  Evaluate(playing, currentBindings_, scratchA_);
  if (fading_) {
    // Blend from the outgoing state where it animates the same property, else from the value
    // the property had when the fade began; activation switches at once.
    Evaluate(previous_, previousBindings_, scratchB_);
    const float w = fadeWeight();
    for (Sample& s : scratchA_) {
      if (AnimationClip::IsStep(s.property)) continue;
      auto match = [&](const Sample& o) { return o.target == s.target && o.property == s.property; };
      auto from = std::find_if(scratchB_.begin(), scratchB_.end(), match);
      float start = s.value;
      if (from != scratchB_.end())
        start = from->value;
      else if (auto snap = std::find_if(snapshot_.begin(), snapshot_.end(), match); snap != snapshot_.end())
        start = snap->value;
      s.value = start + (s.value - start) * w;
    }
  }
  for (RotationWrite& r : rotations_) r.gathered = false;
  for (const Sample& s : scratchA_) {
    Transform* t = s.target;
    if (IsPosition(s.property)) {
      glm::vec3 v = t->localPosition();
      v[Axis(s.property)] = s.value;
      t->SetLocalPosition(v);
    } else if (IsScale(s.property)) {
      glm::vec3 v = t->localScale();
      v[Axis(s.property)] = s.value;
      if (v != t->localScale()) t->SetLocalScale(v);
    } else if (IsRotation(s.property)) {
      RotationWrite& r = rotations_[static_cast<size_t>(s.rotation)];
      if (!r.gathered) {
        // The axes the clip leaves alone keep the transform's own values.
        const bool holdsOurs = r.hasWritten && t->localRotation() == r.written;
        r.euler = holdsOurs ? r.lastEuler : EulerAxesFromQuat(t->localRotation(), 7u & ~r.animatedAxes);
        r.gathered = true;
      }
      r.euler[Axis(s.property)] = s.value;
    } else if (s.property == ClipProperty::Alpha) {
      if (auto* g = t->gameObject()->GetComponent<CanvasGroup>()) g->alpha = s.value;
    } else {
      const bool on = s.value >= 0.5f;
      if (t->gameObject()->activeSelf() != on) t->gameObject()->SetActive(on);
    }
  }
  for (RotationWrite& r : rotations_)
    if (r.gathered) WriteRotation(r);
}

// Sets a gathered rotation, unless the transform already holds exactly that pose (a finished
// clip, a curve at rest): like an equal position, it is no change.
void Animator::WriteRotation(RotationWrite& r) {
  if (r.hasWritten && r.euler == r.lastEuler && r.target->localRotation() == r.written) return;
  r.target->SetLocalEulerAngles(r.euler);
  r.written = r.target->localRotation();
  r.lastEuler = r.euler;
  r.hasWritten = true;
}

}  // namespace engine
