/*
 * Builds an animation state machine's data through chained calls and looks up its states and
 * parameters by linear search. Adding a transition returns the stored element, and the When calls,
 * WaitForEnd and NotToSelf then fill it in place, so a chain must be finished before the next
 * transition is added. States and transitions are linked by name only and nothing here checks
 * those names, so they can be added in any order.
 */
#include "engine/animation/AnimatorController.h"

namespace engine {

using Transition = AnimatorController::Transition;
using Condition = AnimatorController::Condition;

Transition& Transition::WhenTrigger(std::string trigger) {
  // Appends rather than replaces, so chained When calls narrow the transition:
  // WhenFloatAbove("Speed", 1) followed by WhenFloatBelow("Speed", 3) needs a value strictly
  // between 1 and 3.
  conditions.push_back({Condition::Kind::Trigger, std::move(trigger), true, 0.0f});
  return *this;
}

Transition& Transition::WhenBool(std::string parameter, bool value) {
  conditions.push_back({Condition::Kind::BoolEquals, std::move(parameter), value, 0.0f});
  return *this;
}

Transition& Transition::WhenFloatAbove(std::string parameter, float threshold) {
  conditions.push_back({Condition::Kind::FloatGreater, std::move(parameter), true, threshold});
  return *this;
}

Transition& Transition::WhenFloatBelow(std::string parameter, float threshold) {
  conditions.push_back({Condition::Kind::FloatLess, std::move(parameter), true, threshold});
  return *this;
}

Transition& Transition::WaitForEnd(float normalizedTime) {
  waitsForEnd = true;
  // A second call overwrites the end point, unlike the When calls, which add up.
  endAt = normalizedTime;
  return *this;
}

Transition& Transition::NotToSelf() {
  canRestart = false;
  return *this;
}

AnimatorController::AnimatorController(std::string name) : name_(std::move(name)) {}

AnimatorController& AnimatorController::AddParameter(Parameter p) {
  // Replacing in place keeps names unique and the parameter's index unchanged. The type is
  // replaced too: AddBool("X") after AddFloat("X") leaves one bool.
  for (Parameter& existing : parameters_)
    if (existing.name == p.name) {
      existing = std::move(p);
      return *this;
    }
  parameters_.push_back(std::move(p));
  return *this;
}

AnimatorController& AnimatorController::AddFloat(std::string name, float defaultValue) {
  return AddParameter({std::move(name), ParameterType::Float, defaultValue, false});
}

AnimatorController& AnimatorController::AddBool(std::string name, bool defaultValue) {
  return AddParameter({std::move(name), ParameterType::Bool, 0.0f, defaultValue});
}

AnimatorController& AnimatorController::AddTrigger(std::string name) {
  return AddParameter({std::move(name), ParameterType::Trigger, 0.0f, false});
}

AnimatorController::State& AnimatorController::AddState(std::string name,
                                                        std::shared_ptr<const AnimationClip> clip,
                                                        bool loop) {
  State s;
  s.name = std::move(name);
  s.clip = std::move(clip);
  s.loop = loop;
  // Duplicate names are not rejected: a second state of the same name is stored, but FindState
  // keeps returning the first.
  states_.push_back(std::move(s));
  return states_.back();
}

AnimatorController::State& AnimatorController::AddState(std::string name, AnimationClip clip,
                                                        bool loop) {
  return AddState(std::move(name), std::make_shared<const AnimationClip>(std::move(clip)), loop);
}

Transition& AnimatorController::AddTransition(std::string from, std::string to) {
  Transition t;
  t.from = std::move(from);
  t.to = std::move(to);
  transitions_.push_back(std::move(t));
  return transitions_.back();
}

Transition& AnimatorController::AddAnyStateTransition(std::string to) {
  Transition t;
  t.fromAnyState = true;
  t.to = std::move(to);
  transitions_.push_back(std::move(t));
  return transitions_.back();
}

int AnimatorController::defaultStateIndex() const {
  if (states_.empty()) return -1;
  // With states Idle and Run, the default name "Run" gives 1, while an unset or unknown name gives
  // 0.
  const int named = defaultState_.empty() ? -1 : FindState(defaultState_);
  return named >= 0 ? named : 0;
}

int AnimatorController::FindState(std::string_view name) const {
  for (size_t i = 0; i < states_.size(); ++i)
    if (states_[i].name == name) return static_cast<int>(i);
  return -1;
}

// The pointer leads into parameters_, so adding another parameter may invalidate it.
const AnimatorController::Parameter* AnimatorController::FindParameter(
    std::string_view name) const {
  for (const Parameter& p : parameters_)
    if (p.name == name) return &p;
  return nullptr;
}

}  // namespace engine
