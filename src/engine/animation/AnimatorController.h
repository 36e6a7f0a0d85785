#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/AnimationClip.h"

namespace engine {

// The data of an animation state machine: parameters, states with their clips, transitions and
// the default state. Build one, then share it read-only between any number of Animators as a
// std::shared_ptr<const AnimatorController> (a skin, a pool of obstacles). Nothing here changes
// while it plays; each Animator keeps its own parameter values and current state.
//
// Example: the trash obstacle's machine.
//   auto c = std::make_shared<AnimatorController>("Trash");
//   c->AddTrigger("Tapped");
//   c->AddState("Idle", idleClip);
//   c->AddState("Clean", cleanClip, /*loop=*/false);
//   c->AddTransition("Idle", "Clean").WhenTrigger("Tapped");
//   c->AddTransition("Clean", "Idle").WaitForEnd(1.0f);
//   animator->SetController(c);
class AnimatorController {
 public:
  enum class ParameterType { Float, Bool, Trigger };

  struct Parameter {
    std::string name;
    ParameterType type = ParameterType::Float;
    float defaultFloat = 0.0f;
    bool defaultBool = false;
  };

  struct Condition {
    enum class Kind {
      Trigger,       // the trigger is set; the transition consumes it
      BoolEquals,    // the bool equals boolValue
      FloatGreater,  // the float is strictly above threshold
      FloatLess,     // the float is strictly below threshold
    };
    Kind kind = Kind::Trigger;
    std::string parameter;
    bool boolValue = true;
    float threshold = 0.0f;
  };

  // A transition fires when every condition holds and, with an end point, once the source
  // state's normalised time has reached endAt (1 = the end of one pass of its clip).
  // A transition without conditions needs an end point (WaitForEnd), or it would fire on every
  // frame.
  struct Transition {
    bool fromAnyState = false;
    std::string from;  // unused for any-state transitions
    std::string to;
    std::vector<Condition> conditions;
    bool waitsForEnd = false;
    float endAt = 1.0f;
    // For any-state transitions: whether it may fire while already in `to` (and so restart it).
    bool canRestart = true;

    Transition& WhenTrigger(std::string trigger);
    Transition& WhenBool(std::string parameter, bool value);
    Transition& WhenFloatAbove(std::string parameter, float threshold);
    Transition& WhenFloatBelow(std::string parameter, float threshold);
    Transition& WaitForEnd(float normalizedTime);
    Transition& NotToSelf();
  };

  struct State {
    std::string name;
    std::shared_ptr<const AnimationClip> clip;  // may be empty: the state holds still
    bool loop = true;
    // Playback rate: speed, times the float parameter speedParameter when one is named.
    // speed 1 with "SpeedMultiplier" at 2 plays a 1-second clip in 0.5 s.
    float speed = 1.0f;
    std::string speedParameter;
  };

  explicit AnimatorController(std::string name);

  const std::string& name() const { return name_; }

  // Parameters; adding a name twice replaces the first.
  AnimatorController& AddFloat(std::string name, float defaultValue = 0.0f);
  AnimatorController& AddBool(std::string name, bool defaultValue = false);
  AnimatorController& AddTrigger(std::string name);

  // States; the first one added is the default until SetDefaultState names another. The
  // returned reference is for setting speed fields and stays valid until the next AddState.
  State& AddState(std::string name, std::shared_ptr<const AnimationClip> clip, bool loop = true);
  State& AddState(std::string name, AnimationClip clip, bool loop = true);
  void SetDefaultState(std::string name) { defaultState_ = std::move(name); }

  // Transitions, tried in the order added: any-state ones first, then those of the current
  // state. The reference stays valid until the next AddTransition.
  Transition& AddTransition(std::string from, std::string to);
  Transition& AddAnyStateTransition(std::string to);

  const std::vector<Parameter>& parameters() const { return parameters_; }
  const std::vector<State>& states() const { return states_; }
  const std::vector<Transition>& transitions() const { return transitions_; }
  // The default state's index, or -1 when there are no states (an unknown default name is
  // reported when an Animator binds the controller, and the first state is used).
  int defaultStateIndex() const;
  const std::string& defaultStateName() const { return defaultState_; }
  int FindState(std::string_view name) const;
  const Parameter* FindParameter(std::string_view name) const;

 private:
  AnimatorController& AddParameter(Parameter p);

  std::string name_;
  std::vector<Parameter> parameters_;
  std::vector<State> states_;
  std::vector<Transition> transitions_;
  std::string defaultState_;
};

}  // namespace engine
