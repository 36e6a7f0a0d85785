#include "engine/animation/Animator.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/RectTransform.h"

namespace engine {
namespace {
constexpr LogTopic kLog{"animation"};

const char* TypeName(AnimatorController::ParameterType type) {
  switch (type) {
    case AnimatorController::ParameterType::Float:
      return "float";
    case AnimatorController::ParameterType::Bool:
      return "bool";
    case AnimatorController::ParameterType::Trigger:
      return "trigger";
  }
  return "?";
}

// currentStateName returns a reference, so its empty answer needs a string that outlives the call.
const std::string& EmptyName() {
  static const std::string empty;
  return empty;
}

}  // namespace

Animator::Animator() {
  params_.reserve(16);
  fired_.reserve(16);
  firedLog_.reserve(kFiredHistory);
}

Animator::Animator(std::shared_ptr<const AnimatorController> controller) : Animator() {
  SetController(std::move(controller));
}

std::string Animator::Describe() const {
  return controller_ ? "Animator (controller '" + controller_->name() + "')"
                     : std::string("Animator (no controller)");
}

// ------------------------------------------------------------------------------ controller

void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
  if (controller == controller_) return;
  RestoreRest();
  controller_ = std::move(controller);
  Bind();
  if (controller_ && !states_.empty()) Enter(controller_->defaultStateIndex(), 0.0f);
  writer_.ForgetTargets();  // looked up again when a frame needs them
  uiElement_ = -1;
  if (isLive()) Sample();
}

void Animator::Bind() {
  ++paramsVersion_;
  inert_ = false;
  states_.clear();
  transitions_.clear();
  conditions_.clear();
  tryOrder_.clear();
  tryFirst_.assign(1, 0);
  timedOrder_.clear();
  timedFirst_.assign(1, 0);
  current_ = -1;
  stateTime_ = 0.0f;
  for (Param& p : params_) {
    p.declared = false;
    if (p.type == ParameterType::Trigger) p.b = false;
  }
  if (!controller_) return;
  const AnimatorController& c = *controller_;

  for (const auto& decl : c.parameters()) {
    const int i = FindParam(decl.name);
    if (i < 0) {
      params_.push_back({decl.name, decl.type, decl.defaultFloat, decl.defaultBool, true});
      continue;
    }
    Param& p = params_[static_cast<size_t>(i)];
    if (p.type != decl.type) {
      kLog.Warning(Describe() + ": parameter '" + decl.name + "' was a " + TypeName(p.type) +
                   " and is now a " + TypeName(decl.type) + "; its value starts from the default");
      p.type = decl.type;
      p.f = decl.defaultFloat;
      p.b = decl.defaultBool;
    }
    p.declared = true;
  }

  if (!c.defaultStateName().empty() && c.FindState(c.defaultStateName()) < 0 && !c.states().empty())
    kLog.Warning(Describe() + ": no state named '" + c.defaultStateName() +
                 "' for the default; the first state, '" + c.states().front().name +
                 "', is used. Fix the name given to SetDefaultState");

  states_.reserve(c.states().size());
  for (const auto& s : c.states()) {
    BoundState b;
    b.clip = s.clip.get();
    b.speed = s.speed;
    b.loop = s.loop;
    if (const AnimationClip* clip = b.clip) {
      b.length = clip->length();
      b.hasEvents = !clip->events().empty();
      b.moves = clip->hasPositionTrack() || clip->hasScaleTrack();
      if (clip->hasPositionTrack()) b.settleTime = clip->positionKeys().back().time;
      if (clip->hasScaleTrack())
        b.settleTime = std::max(b.settleTime, clip->scaleKeys().back().time);
    }
    if (!s.speedParameter.empty())
      b.speedParam = BindParam(s.speedParameter, ParameterType::Float, "a state's speed");
    states_.push_back(b);
  }

  for (const auto& t : c.transitions()) {
    const int to = c.FindState(t.to);
    const int from = t.fromAnyState ? -1 : c.FindState(t.from);
    if (to < 0 || (!t.fromAnyState && from < 0)) {
      kLog.Error(Describe() + ": a transition from '" + (t.fromAnyState ? "any state" : t.from) +
                 "' to '" + t.to + "' names a state that does not exist; it is left out");
      continue;
    }
    if (t.conditions.empty() && !t.waitsForEnd)
      kLog.Warning(Describe() + ": the transition to '" + t.to +
                   "' has neither conditions nor an end point (WaitForEnd), so it fires at once; "
                   "give it one");
    BoundTransition b;
    b.from = from;
    b.to = to;
    b.waitsForEnd = t.waitsForEnd;
    b.endAt = t.endAt;
    b.canRestart = t.canRestart;
    b.firstCondition = static_cast<uint32_t>(conditions_.size());
    b.conditionCount = static_cast<uint32_t>(t.conditions.size());
    for (const auto& cond : t.conditions) {
      ParameterType want = ParameterType::Float;
      if (cond.kind == ConditionKind::Trigger) want = ParameterType::Trigger;
      if (cond.kind == ConditionKind::BoolEquals) want = ParameterType::Bool;
      conditions_.push_back({cond.kind, BindParam(cond.parameter, want, "a transition"),
                             cond.boolValue, cond.threshold});
    }
    transitions_.push_back(b);
  }
  tryFirst_.clear();
  timedFirst_.clear();
  for (int state = 0; state < static_cast<int>(states_.size()); ++state) {
    tryFirst_.push_back(static_cast<uint32_t>(tryOrder_.size()));
    timedFirst_.push_back(static_cast<uint32_t>(timedOrder_.size()));
    for (int pass = 0; pass < 2; ++pass)
      for (size_t i = 0; i < transitions_.size(); ++i)
        if (transitions_[i].from == (pass == 0 ? -1 : state)) {
          tryOrder_.push_back(static_cast<uint16_t>(i));
          if (transitions_[i].waitsForEnd) timedOrder_.push_back(static_cast<uint16_t>(i));
        }
    BoundState& bound = states_[static_cast<size_t>(state)];
    bound.timed = timedOrder_.size() > timedFirst_[static_cast<size_t>(state)];
    for (size_t k = timedFirst_[static_cast<size_t>(state)]; k < timedOrder_.size(); ++k) {
      const float endAt = transitions_[timedOrder_[k]].endAt;
      // A NaN end point never lets its transition wait (norm < NaN is false): try it always.
      bound.firstEndAt =
          k == timedFirst_[static_cast<size_t>(state)] ? endAt : std::min(bound.firstEndAt, endAt);
      if (std::isnan(endAt)) bound.firstEndAt = -INFINITY;
    }
  }
  tryFirst_.push_back(static_cast<uint32_t>(tryOrder_.size()));
  timedFirst_.push_back(static_cast<uint32_t>(timedOrder_.size()));
}

// Returns the parameter's index, or -1 when the name exists with another type. An undeclared name
// is added with value 0 or false, so a later Set call by that name finds it and drives the
// transition.
int Animator::BindParam(const std::string& name, ParameterType type, const char* use) {
  const int i = FindParam(name);
  if (i < 0) {
    kLog.Warning(Describe() + ": " + use + " uses parameter '" + name +
                 "', which the controller does not declare; it is added as a " + TypeName(type) +
                 ". Declare it in the controller");
    params_.push_back({name, type, 0.0f, false, true});
    return static_cast<int>(params_.size()) - 1;
  }
  const Param& p = params_[static_cast<size_t>(i)];
  if (p.type != type) {
    kLog.Error(Describe() + ": " + use + " needs '" + name + "' to be a " + TypeName(type) +
               " but it is a " + TypeName(p.type) + "; that condition never holds");
    return -1;
  }
  return i;
}

// ------------------------------------------------------------------------------ parameters

int Animator::FindParam(std::string_view name) const {
  for (size_t i = 0; i < params_.size(); ++i)
    if (params_[i].name == name) return static_cast<int>(i);
  return -1;
}

// Returns -1 when the name is held by another type, and the setters then drop the write. A name
// added here is found by the next call, which is why the warning about it appears once.
int Animator::FindOrAddParam(std::string_view name, ParameterType type, bool warnIfUndeclared) {
  const int i = FindParam(name);
  if (i >= 0) {
    if (params_[static_cast<size_t>(i)].type == type) return i;
    kLog.Warning(Describe() + ": parameter '" + std::string(name) + "' is a " +
                 TypeName(params_[static_cast<size_t>(i)].type) + ", not a " + TypeName(type) +
                 "; the call was ignored");
    return -1;
  }
  if (warnIfUndeclared && controller_)
    kLog.Warning(Describe() + " has no parameter '" + std::string(name) +
                 "'; the value is kept but drives nothing. Declare it in the controller");
  params_.push_back({std::string(name), type, 0.0f, false, false});
  ++paramsVersion_;
  return static_cast<int>(params_.size()) - 1;
}

void Animator::SetFloat(std::string_view name, float value) {
  const int i = FindOrAddParam(name, ParameterType::Float, true);
  if (i >= 0) Write(params_[static_cast<size_t>(i)].f, value);
}

float Animator::GetFloat(std::string_view name) const {
  const int i = FindParam(name);
  return i >= 0 ? params_[static_cast<size_t>(i)].f : 0.0f;
}

void Animator::SetFloat(int index, float value) {
  // Unlike the setter by name, this one cannot add a parameter. The -1 that ParameterIndex gives
  // for an unknown name ends here, with a warning and no write.
  if (index < 0 || static_cast<size_t>(index) >= params_.size() ||
      params_[static_cast<size_t>(index)].type != ParameterType::Float) {
    kLog.Warning(Describe() +
                 ": SetFloat with an index that is not a float parameter; use "
                 "ParameterIndex of a float's name");
    return;
  }
  Write(params_[static_cast<size_t>(index)].f, value);
}

float Animator::GetFloat(int index) const {
  // An unknown name's index of -1 reads as 0, matching the lookup by name.
  if (index < 0 || static_cast<size_t>(index) >= params_.size()) return 0.0f;
  return params_[static_cast<size_t>(index)].f;
}

void Animator::SetBool(std::string_view name, bool value) {
  const int i = FindOrAddParam(name, ParameterType::Bool, true);
  if (i >= 0) Write(params_[static_cast<size_t>(i)].b, value);
}

bool Animator::GetBool(std::string_view name) const {
  const int i = FindParam(name);
  return i >= 0 && params_[static_cast<size_t>(i)].type == ParameterType::Bool &&
         params_[static_cast<size_t>(i)].b;
}

void Animator::SetTrigger(std::string_view name) {
  const int i = FindOrAddParam(name, ParameterType::Trigger, true);
  // A name held by a float or bool is rejected before the record, so it is neither counted nor
  // logged.
  if (i < 0) return;
  // Setting a trigger that is already set leaves the version alone, yet the record below still
  // grows: two calls before a transition consumes it give a count of 2 and one transition.
  Write(params_[static_cast<size_t>(i)].b, true);

  size_t f = 0;
  while (f < fired_.size() && fired_[f].name != name) ++f;
  if (f == fired_.size()) fired_.push_back({std::string(name), 0});
  ++fired_[f].count;
  // The log holds at most kFiredHistory entries; the oldest goes first. Its count in fired_ stays,
  // so TriggerCount can exceed the number of times FiredTriggers lists the name.
  if (firedLog_.size() == kFiredHistory) firedLog_.erase(firedLog_.begin());
  firedLog_.push_back(static_cast<uint16_t>(f));
}

void Animator::ResetTrigger(std::string_view name) {
  const int i = FindParam(name);
  if (i >= 0 && params_[static_cast<size_t>(i)].type == ParameterType::Trigger)
    Write(params_[static_cast<size_t>(i)].b, false);
}

bool Animator::IsTriggerSet(std::string_view name) const {
  const int i = FindParam(name);
  return i >= 0 && params_[static_cast<size_t>(i)].type == ParameterType::Trigger &&
         params_[static_cast<size_t>(i)].b;
}

std::vector<std::string> Animator::FiredTriggers() const {
  std::vector<std::string> names;
  names.reserve(firedLog_.size());
  for (uint16_t f : firedLog_) names.push_back(fired_[f].name);
  return names;
}

int Animator::TriggerCount(std::string_view name) const {
  for (const Fired& f : fired_)
    if (f.name == name) return f.count;
  return 0;
}

// Both go together because the log stores indices into fired_. Triggers still waiting for a
// transition stay set.
void Animator::ClearFiredTriggers() {
  fired_.clear();
  firedLog_.clear();
}

// ------------------------------------------------------------------------------ playing

const std::string& Animator::currentStateName() const {
  if (current_ < 0 || !controller_) return EmptyName();
  return controller_->states()[static_cast<size_t>(current_)].name;
}

float Animator::normalizedTime() const {
  if (current_ < 0) return 0.0f;
  const float length = states_[static_cast<size_t>(current_)].length;
  return length > 0.0f ? stateTime_ / length : 1.0f;
}

float Animator::ClipTime() const {
  const BoundState& s = states_[static_cast<size_t>(current_)];
  const float length = s.length;
  if (length <= 0.0f) return 0.0f;
  if (!s.loop) return std::min(stateTime_, length);
  // WrapTime's first try, here: the quotient of the last call fits most frames. A remainder
  // in [0, L) from a quotient in range is what WrapTime returns (and so fmod) to the bit.
  const double l = length, r = static_cast<double>(stateTime_) - wraps_ * l;
  if (r >= 0.0 && r < l && wraps_ <= 268435456.0) return static_cast<float>(r);
  return WrapTime(length);
}

float Animator::WrapTime(float length) const {
  // For x >= 0 and a length L > 0, fmod(x, L) is x - n L exactly, n the whole quotient; that
  // difference is a float, so double arithmetic (n L exact while n < 2^28) finds it exactly.
  const double x = stateTime_, l = length;
  if (!(x >= 0.0) || !std::isfinite(x) || wraps_ > 268435456.0)
    return std::fmod(stateTime_, length);
  // Tries the last quotient first. With a length of 0.5 and a time of 1.6, a remembered 3 gives
  // 0.1 straight away; a remembered 2 gives 0.6, which is out of range, so the quotient is
  // computed anew. A stale value from another state or clip costs a division but cannot give a
  // wrong result.
  double n = wraps_;
  double r = x - n * l;
  if (!(r >= 0.0 && r < l)) {
    // The division rounds, so near a multiple of the length the floor can be off; the loops below
    // step it until the remainder lies in [0, length).
    n = std::floor(x / l);
    r = x - n * l;
    while (r < 0.0) r = x - --n * l;
    while (r >= l) r = x - ++n * l;
    if (n > 268435456.0) return std::fmod(stateTime_, length);
  }
  wraps_ = n;
  return static_cast<float>(r);
}

void Animator::Enter(int state, float normalizedStart) {
  current_ = state;
  const AnimationClip* clip = states_[static_cast<size_t>(state)].clip;
  const float length = clip ? clip->length() : 0.0f;
  stateTime_ = std::max(0.0f, normalizedStart) * length;
  ++enterCount_;
  settled_ = false;
  inert_ = false;
  eventPass_ = 0;
  eventsFired_ = 0;
  // Started part-way in: the events before the starting point are not reported.
  if (clip && stateTime_ > 0.0f) {
    const float start = ClipTime();
    const auto& events = clip->events();
    while (eventsFired_ < events.size() && events[eventsFired_].time < start) ++eventsFired_;
    if (states_[static_cast<size_t>(state)].loop && length > 0.0f)
      eventPass_ = static_cast<int>(std::floor(stateTime_ / length));
  }
}

void Animator::SetEventListener(const Component* owner, EventListener listener) {
  inert_ = false;  // the state's events may now have someone to hear them
  listenerOwner_ = owner;
  listener_ = owner ? std::move(listener) : EventListener{};
}

void Animator::FireEvents() {
  if (current_ < 0 || !listener_) return;
  if (!listenerOwner_) {
    listener_ = nullptr;
    return;
  }
  const BoundState& s = states_[static_cast<size_t>(current_)];
  const AnimationClip* clip = s.clip;
  if (!s.hasEvents) return;
  const std::shared_ptr<const AnimatorController> keep = controller_;  // a listener may rebind
  const auto& events = clip->events();
  const float length = s.length;
  const int pass = s.loop && length > 0.0f ? static_cast<int>(std::floor(stateTime_ / length)) : 0;
  const float t = ClipTime();
  const uint32_t entered = enterCount_;
  // A listener may play another state, rebind or deactivate: stop reporting this clip then.
  auto fire = [&](size_t i) {
    listener_(events[i].name);
    return enterCount_ == entered && controller_ == keep && listener_ && isLive();
  };
  if (pass != eventPass_) {
    // A loop wrapped: the rest of the pass just finished first.
    while (eventsFired_ < events.size())
      if (!fire(eventsFired_++)) return;
    eventsFired_ = 0;
    eventPass_ = pass;
  }
  while (eventsFired_ < events.size() && events[eventsFired_].time <= t)
    if (!fire(eventsFired_++)) return;
}

void Animator::Play(std::string_view state, float normalizedStart) {
  const int i = controller_ ? controller_->FindState(state) : -1;
  if (i < 0) {
    kLog.Warning(Describe() + ": Play found no state named '" + std::string(state) +
                 "'; nothing changed");
    return;
  }
  // Events at the starting point wait for the next advance. On an object that is not live the
  // state changes unseen, and activation then replaces it with the default state.
  Enter(i, normalizedStart);
  if (isLive()) Sample();
}

// All conditions must hold, so a transition without any passes at once.
bool Animator::ConditionsHold(const BoundTransition& t) const {
  for (uint32_t k = 0; k < t.conditionCount; ++k) {
    const BoundCondition& c = conditions_[t.firstCondition + k];
    if (c.param < 0) return false;
    const Param& p = params_[static_cast<size_t>(c.param)];
    switch (c.kind) {
      case ConditionKind::Trigger:
        if (!p.b) return false;
        break;
      case ConditionKind::BoolEquals:
        if (p.b != c.boolValue) return false;
        break;
      case ConditionKind::FloatGreater:
        // Strict, and written so that NaN fails: a value equal to the threshold satisfies neither
        // the greater nor the less test.
        if (!(p.f > c.threshold)) return false;
        break;
      case ConditionKind::FloatLess:
        if (!(p.f < c.threshold)) return false;
        break;
    }
  }
  return true;
}

bool Animator::TryTransitions(bool quiet) {
  const auto state = static_cast<size_t>(current_);
  // Without end points the answer depends only on the state and the parameters: when neither
  // changed since the last try found nothing, only those with an end point can fire now. They
  // keep their places in the order, so the first that fires is the one a full try would find.
  const std::vector<uint16_t>& order = quiet ? timedOrder_ : tryOrder_;
  const std::vector<uint32_t>& first = quiet ? timedFirst_ : tryFirst_;
  const float norm = normalizedTime();
  // Any-state transitions take precedence over the current state's own (tryOrder_ lists them
  // first).
  for (uint32_t i = first[state]; i < first[state + 1]; ++i) {
    const BoundTransition& t = transitions_[order[i]];
    if (t.from == -1 && !t.canRestart && t.to == current_) continue;
    if (t.waitsForEnd && norm < t.endAt) continue;
    if (!ConditionsHold(t)) continue;
    for (uint32_t k = 0; k < t.conditionCount; ++k) {
      const BoundCondition& c = conditions_[t.firstCondition + k];
      if (c.kind == ConditionKind::Trigger) Write(params_[static_cast<size_t>(c.param)].b, false);
    }
    Enter(t.to, 0.0f);
    return true;
  }
  quietState_ = current_;
  quietVersion_ = paramsVersion_;
  return false;
}

void Animator::Advance(float seconds) {
  if (current_ < 0 || !isLive()) return;
  AdvanceLive(seconds);
}

float Animator::StepFor(float seconds) const {
  const BoundState& s = states_[static_cast<size_t>(current_)];
  float rate = s.speed * speed;
  if (s.speedParam >= 0) rate *= params_[static_cast<size_t>(s.speedParam)].f;
  return seconds * rate;
}

void Animator::AdvanceTime(float seconds) {
  const float step = StepFor(seconds);
  if (std::isfinite(step)) stateTime_ = std::max(0.0f, stateTime_ + step);
}

bool Animator::MotionIsPictureOnly() {
  if (pictureOnly) return true;
  if (uiElement_ < 0) uiElement_ = object().GetComponent<RectTransform>() != nullptr;
  return uiElement_ != 0;
}

void Animator::AdvanceLive(float seconds) {
  AdvanceTime(seconds);
  AfterTime(seconds);
}

// Kept out of EveryFrame so that an inert animator's frame is a few loads and a store, without
// the registers this path saves.
[[gnu::noinline]] void Animator::AfterTime(float seconds) {
  inert_ = false;
  // Events of the state being left up to this frame's time, then those at the new one's start.
  // Only a listener can stop the animator or change its state in between; most animators have
  // none, and most states no events, so the call and its checks are skipped.
  if (listener_ && states_[static_cast<size_t>(current_)].hasEvents) {
    FireEvents();
    if (current_ < 0 || !isLive()) return;
  }
  // The quiet test of TryTransitions, here: a state whose parameters did not change since it
  // last found nothing tries only its transitions with an end point, and most states have none.
  // Quiet, a state whose end points are all still ahead has nothing to try: a "Good" pop that
  // leaves at 1.0 tries nothing until its clip has played through.
  const bool quiet = quietState_ == current_ && quietVersion_ == paramsVersion_;
  const BoundState& now = states_[static_cast<size_t>(current_)];
  if ((!quiet || (now.timed && !(normalizedTime() < now.firstEndAt))) && TryTransitions(quiet) &&
      listener_) {
    FireEvents();
    if (current_ < 0 || !isLive()) return;
  }
  // Sample's own first test, here: most animators in a world nothing draws play a clip without
  // offsets or scale (or only move the picture) and have nothing left to undo, and the call
  // alone cost more than the rest of their frame.
  const BoundState& s = states_[static_cast<size_t>(current_)];
  SceneObject& obj = object();
  if (obj.world().drawn) {
    Sample();
    return;
  }
  if (!writer_.holdsMotion() && (!s.moves || MotionIsPictureOnly())) {
    // Nothing fired, nothing sampled: with the same parameters the next frame is the same, up
    // to the state's first end point (EveryFrame watches for it).
    inert_ =
        !(listener_ && s.hasEvents) && quietState_ == current_ && quietVersion_ == paramsVersion_;
    if (inert_) {
      // The step of the frames ahead, while their delta and `speed` stay these (a non-finite
      // step moves nothing, as AdvanceTime has it; and x + 0 is x).
      const float step = StepFor(seconds);
      inertStep_ = std::isfinite(step) ? step : 0.0f;
      inertSeconds_ = seconds;
      inertSpeed_ = speed;
    }
    return;
  }
  SampleUndrawn(obj);
}

void Animator::EveryFrame() {
  // The frame walk calls only live components: no need to ask again.
  if (current_ < 0) return;
  const World& world = object().world();
  const Time& t = world.time();
  const float seconds = realTime ? t.realFrameTime : t.frameTime;
  if (inert_ && quietVersion_ == paramsVersion_ && seconds == inertSeconds_ &&
      speed == inertSpeed_ && !world.drawn) {
    // AdvanceTime with the step it would work out again (the same parameters, delta, speed).
    stateTime_ = std::max(0.0f, stateTime_ + inertStep_);
    const BoundState& s = states_[static_cast<size_t>(current_)];
    if (!s.timed || normalizedTime() < s.firstEndAt) return;
  } else {
    AdvanceTime(seconds);
  }
  AfterTime(seconds);
}

void Animator::Activated() {
  writer_.ForgetTargets();  // looked up again when a frame needs them
  uiElement_ = -1;
  if (!controller_ || states_.empty()) return;
  Enter(controller_->defaultStateIndex(), 0.0f);
  Sample();
}

void Animator::Deactivated() {
  RestoreRest();
}

// ------------------------------------------------------------------------------ applying

void Animator::Sample() {
  if (current_ < 0) return;
  SceneObject& obj = object();
  // Sprite frames and alpha only show in the picture: a world that nothing draws skips them.
  // Offsets and scale move trigger volumes, so they are always applied (but on UI elements).
  if (!obj.world().drawn) {
    SampleUndrawn(obj);
    return;
  }
  settled_ = false;  // only an undrawn Sample settles
  writer_.WriteDrawn(states_[static_cast<size_t>(current_)].clip, ClipTime(), obj);
}

void Animator::SampleUndrawn(SceneObject& obj) {
  const BoundState& s = states_[static_cast<size_t>(current_)];
  // A clip with nothing to write here (a sprite-only clip, or a UI element) needs no clip time.
  if (!writer_.holdsMotion() && (!s.moves || MotionIsPictureOnly())) return;
  const float t = ClipTime();
  // Past the last position and scale keys the tracks read their last values: with the local
  // scale as the last Sample left it, this one would write the same offset and scale again.
  // A trash bag that has shrunk to 0.2 stays settled until the pool takes it back.
  if (settled_ && t >= s.settleTime && obj.localScale() == settledScale_) return;
  writer_.WriteMotion(s.clip, t, obj);
  settled_ = t >= s.settleTime;
  settledScale_ = obj.localScale();
}

void Animator::RestoreRest() {
  settled_ = false;
  inert_ = false;
  writer_.Undo([this]() -> SceneObject& { return object(); });
}

}  // namespace engine
