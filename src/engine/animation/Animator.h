#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Vec2.h"
#include "engine/animation/AnimatorController.h"
#include "engine/animation/ClipWriter.h"

namespace engine {

// Plays an AnimatorController on its object: keeps the parameter values, runs the transitions,
// and applies the current state's clip in its EveryFrame hook, over scaled time (or real time
// with realTime, for screens that animate while the game is frozen).
//
// What a clip writes:
//   sprite frames  to the SpriteRenderer's sprite; a frame stays when a later state has no
//                  sprite track, so give every state of a sprite-animated machine its frames
//   position       an offset added on top of the local position: physics and game code keep
//                  moving the object, the animation rides along
//   scale          a factor on the local scale as the game last set it, so a mirrored
//                  (x = -1) drunk guy stays mirrored while his clip squashes him
//   alpha          the colour alpha of the object's SpriteRenderer, Image and Text
// In a world that nothing draws (World::drawn false: headless runs) sprite frames and alpha are
// not written: only the picture shows them, and no game rule reads them. Nor are offsets and
// scale on a UI element (an object with a RectTransform): UI layout and hit tests read the
// RectTransform, never the local position or scale, so there they too only move the picture.
// Clip events, states, transitions, and the offsets and scale of scene objects (which move
// trigger volumes) are exactly as when drawn.
// A clip with relative sprite frames appends its keys to the sprite the object showed when the
// clip began, and puts that sprite back when a state without a sprite track follows or the
// object is deactivated (unless someone else has drawn another sprite meanwhile).
// When the state changes to one without a position, scale or alpha track, and when the object
// is deactivated, those values return to where the animation found them: a pooled trash object
// that faded out comes back opaque and at its own scale.
//
// Each frame: advance the state's time by delta x state speed x speed parameter x `speed`;
// then try the transitions (any-state first, then the current state's; at most one per frame);
// a transition enters its target at time 0 and consumes the triggers of its conditions; then
// sample the current state. Triggers that no transition uses stay set until ResetTrigger.
//
// Parameters live in the Animator, not in the controller. SetController binds another
// controller: the state becomes the new default state at time 0, float and bool values of the
// same name and type are kept, new names take the new controller's defaults, and triggers are
// cleared. Setting a parameter the animator does not know adds it, so tests and the game can
// always read back what they set (with a controller bound that does not declare it, a warning
// says so once).
//
// Deactivating the object keeps the parameters; activating it again starts over in the default
// state at time 0.
//
// The per-frame work allocates nothing: states, transitions and parameters are resolved to
// indices when a controller is bound, and the record of fired triggers is a fixed-capacity log.
class Animator : public Component {
 public:
  Animator();
  explicit Animator(std::shared_ptr<const AnimatorController> controller);

  // Play on real time instead of scaled time.
  bool realTime = false;
  // Multiplies every state's playback rate.
  float speed = 1.0f;
  // For an object whose place and size no rule reads (a grade word popping up, a hint hand):
  // in a world that nothing draws its offsets and scale are then not written either, as on a
  // UI element. Set it before the animator plays.
  bool pictureOnly = false;

  // Binds a controller (see above); binding the one already bound changes nothing.
  void SetController(std::shared_ptr<const AnimatorController> controller);
  const std::shared_ptr<const AnimatorController>& controller() const { return controller_; }

  // ---- parameters
  void SetFloat(std::string_view name, float value);
  float GetFloat(std::string_view name) const;  // 0 for an unknown name
  void SetBool(std::string_view name, bool value);
  bool GetBool(std::string_view name) const;  // false for an unknown name
  // Sets the trigger and records it as fired.
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  bool IsTriggerSet(std::string_view name) const;
  // Index access for hot paths: an index stays valid for the animator's life (parameters are
  // never removed, only added).
  int ParameterIndex(std::string_view name) const { return FindParam(name); }
  void SetFloat(int index, float value);
  float GetFloat(int index) const;

  // ---- the record of fired triggers (every SetTrigger, consumed or not)
  // The names in firing order since the last clear; the oldest drop out beyond
  // kFiredHistory entries (the counts keep counting).
  static constexpr size_t kFiredHistory = 256;
  std::vector<std::string> FiredTriggers() const;
  int TriggerCount(std::string_view name) const;
  void ClearFiredTriggers();

  // ---- clip events (AnimationClip::AddEvent)
  // The listener hears each event of the playing clip as Advance passes it: once per pass of
  // the clip, and an event at time 0 in the frame that entered its state (a state entered by a
  // transition counts; a pass skipped whole by one huge step does not). `owner` guards the call:
  // once that component is destroyed the listener is dropped, so a lambda may capture it. One
  // listener per animator; a second call replaces the first, an empty one removes it.
  using EventListener = std::function<void(const std::string& event)>;
  void SetEventListener(const Component* owner, EventListener listener);

  // ---- state
  // Empty without a controller (or one without states).
  const std::string& currentStateName() const;
  bool IsInState(std::string_view name) const { return currentStateName() == name; }
  // Seconds of the current state's clip played (times the speeds) over the clip's length:
  // 0.5 halfway through the first pass, 2.25 a quarter into the third pass of a loop. A state
  // without a clip or with a zero-length clip reads 1.
  float normalizedTime() const;
  // Jumps to a state at once; an unknown name is logged and ignored.
  void Play(std::string_view state, float normalizedStart = 0.0f);
  // Advances by `seconds` as one frame would (the EveryFrame hook calls it with the frame's
  // delta).
  void Advance(float seconds);

  void Activated() override;
  void Deactivated() override;
  void EveryFrame() override;

 private:
  using ParameterType = AnimatorController::ParameterType;
  using ConditionKind = AnimatorController::Condition::Kind;

  struct Param {
    std::string name;
    ParameterType type = ParameterType::Float;
    float f = 0.0f;
    bool b = false;  // the bool's value, or whether the trigger is set
    bool declared = false;
  };
  // What the frame needs of a state, read once when the controller is bound.
  struct BoundState {
    const AnimationClip* clip = nullptr;
    float length = 0.0f;  // the clip's length; 0 without a clip
    float speed = 1.0f;
    int speedParam = -1;
    bool loop = true;
    bool hasEvents = false;  // the clip has events: only then is a listener asked
    bool moves = false;      // a position or scale track: written even where nothing draws
    bool timed = false;      // a transition tried from it waits for an end point
    // The clip time from which the position and scale tracks hold their last keys (0 without
    // either): a "Pulse" scaled from 0 to 0.5 s of a 1 s loop writes nothing new from 0.5 on.
    float settleTime = 0.0f;
    // The smallest end point of those transitions: before it none of them can fire.
    float firstEndAt = 0.0f;
  };
  struct BoundCondition {
    ConditionKind kind = ConditionKind::Trigger;
    int param = -1;  // -1: can never hold (a reported mistake in the controller)
    bool boolValue = true;
    float threshold = 0.0f;
  };
  struct BoundTransition {
    int from = -1;  // -1: any state
    int to = 0;
    bool waitsForEnd = false;
    float endAt = 1.0f;
    bool canRestart = true;
    uint32_t firstCondition = 0;
    uint32_t conditionCount = 0;
  };
  struct Fired {
    std::string name;
    int count = 0;
  };

  int FindParam(std::string_view name) const;
  int FindOrAddParam(std::string_view name, ParameterType type, bool warnIfUndeclared);
  void Bind();
  int BindParam(const std::string& name, ParameterType type, const char* use);
  bool ConditionsHold(const BoundTransition& t) const;
  // `quiet`: the state and the parameters are those of the last try that found nothing, so
  // only the transitions that wait for an end point can fire, and only they are tried.
  bool TryTransitions(bool quiet);
  // Advance once the animator is known to have a state and to be live.
  void AdvanceLive(float seconds);
  // The state's time a frame of `seconds` moves on by, and the move.
  float StepFor(float seconds) const;
  void AdvanceTime(float seconds);
  // The frame after AdvanceTime: events, transitions, sampling.
  void AfterTime(float seconds);
  // Whether offsets and scale only move the picture: pictureOnly, or a UI element (an object
  // with a RectTransform, looked up once per activation).
  bool MotionIsPictureOnly();
  void Enter(int state, float normalizedStart);
  void Sample();
  // Sample in a world that nothing draws: offsets and scale only, and nothing at all while the
  // last write is known to hold (settled_).
  void SampleUndrawn(SceneObject& obj);
  // Undoes what the clips wrote (ClipWriter) and forgets the settled and inert states.
  void RestoreRest();
  void FireEvents();
  float ClipTime() const;
  // stateTime_ modulo the clip's length, bit for bit what fmod gives, from the quotient of the
  // last call: time only moves on by a frame, so the quotient is the same or one more.
  float WrapTime(float length) const;
  std::string Describe() const;

  std::shared_ptr<const AnimatorController> controller_;
  std::vector<Param> params_;
  std::vector<BoundState> states_;
  std::vector<BoundTransition> transitions_;
  std::vector<BoundCondition> conditions_;
  // Per state, the transitions tried from it in order: every any-state one, then its own.
  std::vector<uint16_t> tryOrder_;
  std::vector<uint32_t> tryFirst_;  // states + 1 entries: state s tries [first[s], first[s + 1])
  // The same lists cut down to the transitions with an end point, in the same order.
  std::vector<uint16_t> timedOrder_;
  std::vector<uint32_t> timedFirst_;
  mutable double wraps_ = 0;  // WrapTime's last quotient
  // TryTransitions remembers a state and parameters under which no transition without an end
  // point could fire: until either changes, none of those can, whatever the time.
  uint32_t paramsVersion_ = 0;  // moves on every change of a parameter's value
  int quietState_ = -1;
  uint32_t quietVersion_ = 0;
  template <class T>
  void Write(T& param, T value) {
    if (param != value) ++paramsVersion_;  // a NaN always counts as a change
    param = value;
  }

  int current_ = -1;
  float stateTime_ = 0.0f;  // seconds of clip time played in the current state

  std::vector<Fired> fired_;        // distinct names, in first-fired order
  std::vector<uint16_t> firedLog_;  // indices into fired_, oldest first

  // What the animation has written, so it can be undone.
  ClipWriter writer_;
  // Clip events: the listener, its guard, and how far into which pass the current state's
  // events have been reported. enterCount_ tells FireEvents that a listener changed the state.
  EventListener listener_;
  Handle<Component> listenerOwner_;
  int eventPass_ = 0;
  size_t eventsFired_ = 0;
  uint32_t enterCount_ = 0;
  // In a world nothing draws, a Sample at or past the state's settleTime writes what the next
  // one would, while the object's local scale (the base of the scale and the side of a mirrored
  // offset) stays as it left it: settled_ says the last Sample was such a one in this state.
  bool settled_ = false;
  Vec2 settledScale_{1.0f, 1.0f};
  // -1 not looked up since the last activation or rebind, else whether it is a UI element.
  int8_t uiElement_ = -1;
  // The last frame found nothing to do but move the time on, in a world nothing draws: no
  // events to hear, no transition that fired, nothing to write or undo. Until the parameters
  // change (quietVersion_ no longer paramsVersion_), the state's first end point comes
  // (BoundState::firstEndAt) or something this flag's setters clear it on happens (a state
  // entered, a listener set, a rebind, a deactivation), the next frame finds the same. Trash
  // bags waiting in "Idle", hidden screens and the grade word are most animators of a run.
  bool inert_ = false;
  float inertStep_ = 0.0f;     // StepFor(inertSeconds_) when inert_ was set
  float inertSeconds_ = 0.0f;  // the frame delta it was set in
  float inertSpeed_ = 1.0f;    // and `speed` then
};

}  // namespace engine
