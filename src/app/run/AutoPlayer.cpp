#include "app/run/AutoPlayer.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "app/run/MenuPilot.h"
#include "app/run/PointerSink.h"
#include "common/StaticInstance.h"
#include "common/Tags.h"
#include "engine/Camera.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "game/judging/CleaningArea.h"
#include "game/obstacles/ObjectSuperClass.h"
#include "game/obstacles/Object_DrunkGuy.h"
#include "game/screens/ContinueScreen.h"
#include "game/screens/GameOver.h"
#include "game/state/CurrencyTracker.h"

namespace {
// Frames from the first event of a gesture to the frame that judges it: a swipe's move and a
// tap's release both go in one frame after the touch came down.
constexpr int kGestureLatencyFrames = 2;
constexpr float kHoldSeconds = 1.0f;

engine::Vec2 Direction(InputType t) {
  switch (t) {
    case InputType::SWIPE_UP:
      return {0, 1};
    case InputType::SWIPE_DOWN:
      return {0, -1};
    case InputType::SWIPE_LEFT:
      return {-1, 0};
    case InputType::SWIPE_RIGHT:
      return {1, 0};
    default:
      return {0, 0};
  }
}
}  // namespace

bool AutoPlayer::ParseSkill(std::string_view name, Skill& out) {
  if (name == "perfect")
    out = Skill::Perfect;
  else if (name == "good")
    out = Skill::Good;
  else if (name == "sloppy")
    out = Skill::Sloppy;
  else if (name == "idle")
    out = Skill::Idle;
  else
    return false;
  return true;
}

bool AutoPlayer::ParseAtOffer(std::string_view name, AtOffer& out) {
  if (name == "pay")
    out = AtOffer::Pay;
  else if (name == "video")
    out = AtOffer::Video;
  else if (name == "decline")
    out = AtOffer::Decline;
  else
    return false;
  return true;
}

AutoPlayer::AutoPlayer(Skill skill, uint32_t seed) : skill_(skill), rng_(seed ^ 0x5eed5eedu) {
  occupied_.reserve(kMaxTracked);
  activeSlots_.reserve(kMaxTracked);
}

void AutoPlayer::BeforeFrame(engine::World& world, PointerSink& sink, double frameDelta) {
  ++frame_;
  AdvanceFingers(sink);
  if (HandleScreens(world, sink)) return;
  if (!CleaningArea::current) {
    // Every player, the idle one too, starts a run from the menu.
    PressMenuButtons(world, sink);
    return;
  }
  if (skill_ != Skill::Idle) LookAtObstacles(world, sink, frameDelta);
}

void AutoPlayer::AdvanceFingers(PointerSink& sink) {
  if (busyFingers_ == 0) return;
  for (int i = 0; i < kFingers; ++i) {
    Finger& f = fingers_[static_cast<size_t>(i)];
    if (!f.busy) continue;
    ++f.step;
    switch (f.gesture) {
      case InputType::TAP:
        sink.Up(i, f.at);
        f.busy = false;
        --busyFingers_;
        break;
      case InputType::HOLD:
        if (f.step >= f.holdFrames) {
          sink.Up(i, f.at);
          f.busy = false;
          --busyFingers_;
        }
        break;
      default:  // swipes: move in one frame, lift in the next
        if (f.step == 1) {
          f.at += Direction(f.gesture) * kSwipePixels;
          sink.Move(i, f.at);
        } else {
          sink.Up(i, f.at);
          f.busy = false;
          --busyFingers_;
        }
        break;
    }
  }
}

void AutoPlayer::StartGesture(InputType gesture, engine::Vec2 pixels, PointerSink& sink) {
  for (int i = 0; i < kFingers; ++i) {
    Finger& f = fingers_[static_cast<size_t>(i)];
    if (f.busy) continue;
    f = Finger{true, 0, gesture, pixels, 0};
    ++busyFingers_;
    if (gesture == InputType::HOLD) f.holdFrames = 0;  // set by the caller
    sink.Down(i, pixels);
    ++gestures_;
    return;
  }
  // Five fingers busy: a player would not have a sixth.
}

void AutoPlayer::PressMenuButtons(engine::World& world, PointerSink& sink) {
  // The menu pilot decides what to press (videos, the shop, then Play); a tap at that point.
  if (const std::optional<engine::Vec2> at = MenuPilot::Current().NextPress(world, frame_)) {
    lastMenuPress_ = frame_;
    StartGesture(InputType::TAP, *at, sink);
  }
}

bool AutoPlayer::PressButton(engine::World& world, PointerSink& sink, const char* name) {
  engine::SceneObject* obj = world.Find(name);
  if (!obj) return false;
  auto* button = obj->GetComponent<engine::Button>();
  auto* rect = obj->GetComponent<engine::RectTransform>();
  engine::Canvas* canvas = engine::Canvas::Of(*obj);
  if (!button || !rect || !canvas || !button->IsInteractable()) return false;
  if (busyFingers_ > 0) return false;  // one press at a time: the last one is still lifting
  const engine::Vec2 screen = engine::Camera::screenSize();
  const engine::Rect r = rect->CanvasRect(canvas->CanvasSize(screen));
  StartGesture(InputType::TAP, canvas->CanvasToScreen(r.center(), screen), sink);
  return true;
}

inline engine::SceneObject* AutoPlayer::FindActive(engine::World& world, NamedObject& n) {
  return n.made == world.objectsMade() && n.answeredAt == world.activityChanges()
             ? n.answer
             : LookForActive(world, n);
}

bool AutoPlayer::HandleScreens(engine::World& world, PointerSink& sink) {
  enum Screen { kNone, kVideo, kConfirm, kOffer, kGameOver, kPause };
  int screen = kNone;
  const ContinueScreen* offer = static_instance::Get(ContinueScreen::continueScreen);
  const GameOver* over = static_instance::Get(GameOver::gameOverMenu);
  if (FindActive(world, houseAd_))
    screen = FindActive(world, houseAdConfirm_) ? kConfirm : kVideo;
  else if (offer && offer->ContinuePanel && offer->ContinuePanel->activeInHierarchy())
    screen = kOffer;
  else if (over && over->gameOverShown())
    screen = kGameOver;
  else if (over && over->pauseMenuShown())
    screen = kPause;

  const double now = world.time().realTime;
  if (screen != screenSeen_) {
    screenSeen_ = screen;
    screenSince_ = now;
  }
  // A video is tried once per offer: one that was skipped brings the offer back, and trying
  // again and again would hold its countdown for ever.
  if (screen == kNone || screen == kGameOver) videoTried_ = false;
  if (screen == kNone) return false;
  // A player looks at a screen for a moment before pressing; after a press, again.
  const double looked = now - screenSince_;
  auto press = [&](const char* name, double look) {
    if (looked >= look && PressButton(world, sink, name)) screenSince_ = now;
  };
  switch (screen) {
    case kVideo:
      if (screens_.skipVideos) press("HouseAdClose", 1.0);
      break;
    case kConfirm:
      press(screens_.skipVideos ? "HouseAdGiveUp" : "HouseAdKeepWatching", 0.5);
      break;
    case kOffer: {
      const bool video = screens_.atOffer == AtOffer::Video && !videoTried_ && offer->VideoButton &&
                         offer->VideoButton->IsInteractable();
      const bool pay = screens_.atOffer == AtOffer::Pay &&
                       CurrencyTracker::GetCurrency() >= ContinueScreen::kPrice;
      const double before = screenSince_;
      press(video ? "VideoButton" : pay ? "PayButton" : "NoThanksButton", 1.2);
      if (video && screenSince_ != before) videoTried_ = true;
      break;
    }
    case kGameOver:
      // The buttons take presses only 1.5 s after the screen appeared; PressButton waits.
      if (screens_.anotherRun)
        press(screens_.toMenu ? GameOver::kMainMenu : GameOver::kRestart, 1.0);
      break;
    case kPause:
      press("ResumeButton", 0.5);
      break;
    default:
      break;
  }
  return true;
}

engine::SceneObject* AutoPlayer::LookForActive(engine::World& world, NamedObject& n) {
  n.answeredAt = world.activityChanges();
  n.answer = nullptr;
  if (n.made != world.objectsMade()) {
    n.made = world.objectsMade();
    n.found.clear();
    for (const auto& holder : world.objects())
      if (!holder->destroyed() && holder->name() == n.name) n.found.emplace_back(holder.get());
  }
  // Creation order, as World::Find.
  for (const auto& h : n.found)
    if (engine::SceneObject* o = h.get(); o && !o->destroyed() && o->activeInHierarchy()) {
      n.answer = o;
      break;
    }
  return n.answer;
}

void AutoPlayer::Rescan(engine::World& world) {
  lastScan_ = frame_;
  scannedScene_ = world.sceneLoadCount();
  scannedObjects_ = world.objects().size();
  for (auto& t : tracked_)
    if (!t.object) t = Tracked{};
  for (const auto& holder : world.objects()) {
    engine::SceneObject* obj = holder.get();
    if (obj->destroyed() || !obj->CompareTag(tags::kObject)) continue;
    Tracked* free = nullptr;
    bool known = false;
    for (auto& t : tracked_) {
      if (t.object.get() == obj) {
        known = true;
        break;
      }
      if (!free && !t.object) free = &t;
    }
    if (known || !free) continue;
    auto* obstacle = obj->GetComponent<ObjectSuperClass>();
    if (!obstacle) continue;
    *free = Tracked{};
    free->object = obj;
    free->obstacle = obstacle;
  }
  seenActivity_ = ~uint64_t{0};  // the next look walks every slot
  occupied_.clear();
  for (size_t i = 0; i < tracked_.size(); ++i)
    if (!tracked_[i].object.empty()) occupied_.push_back(static_cast<uint8_t>(i));
}

InputType AutoPlayer::Wanted(const Tracked& t) const {
  ObjectSuperClass* o = t.obstacle.get();
  if (!o) return InputType::NONE;
  switch (o->objectType) {
    case ObjectType::TRASH:
      return InputType::TAP;
    case ObjectType::SOFA:
      return InputType::SWIPE_UP;
    case ObjectType::TABLE:
      return InputType::SWIPE_DOWN;
    case ObjectType::LIQUID:
      return InputType::HOLD;
    case ObjectType::DRUNK: {
      // The side shows in which way he faces.
      auto* d = static_cast<Object_DrunkGuy*>(o);
      return d->isRight ? InputType::SWIPE_RIGHT : InputType::SWIPE_LEFT;
    }
    case ObjectType::NONE:
      break;
  }
  return InputType::NONE;
}

InputType AutoPlayer::Mistake(InputType wanted) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double p = skill_ == Skill::Good ? 0.03 : skill_ == Skill::Sloppy ? 0.12 : 0.0;
  if (u(rng_) >= p) return wanted;
  static constexpr InputType kAll[] = {InputType::TAP, InputType::SWIPE_UP, InputType::SWIPE_DOWN,
                                       InputType::SWIPE_LEFT, InputType::SWIPE_RIGHT};
  std::uniform_int_distribution<int> pick(0, 4);
  InputType t = kAll[pick(rng_)];
  return t == wanted ? kAll[(pick(rng_) + 1) % 5] : t;
}

// Seconds to add to the perfect moment: positive is late.
double AutoPlayer::TimingError() {
  switch (skill_) {
    case Skill::Perfect:
    case Skill::Idle:
      return 0.0;
    case Skill::Good: {
      std::normal_distribution<double> n(0.0, 0.045);
      return n(rng_);
    }
    case Skill::Sloppy: {
      std::normal_distribution<double> n(-0.02, 0.11);
      return n(rng_);
    }
  }
  return 0.0;
}

// Inline in the loops of LookAtObstacles: a look at an obstacle with nothing due is a few loads
// and compares, and there are four or five a frame.
inline bool AutoPlayer::LookAt(Tracked& t, engine::SceneObject* obj, float zoneY, uint64_t frame,
                               double dt, PointerSink& sink) {
  if (!obj) return false;
  if (!obj->activeInHierarchy()) {
    t.wasActive = false;
    return false;
  }
  const float y = obj->position().y;
  // A pooled obstacle can leave and come back between two looks (retired and spawned again
  // in one frame): it then shows up higher than it was.
  if (!t.wasActive || t.lastFrame + 1 != frame || y > t.lastY + 0.5f) {
    // A new trip (or a first sight): no speed yet.
    t.acted = false;
    t.speed = 0;
    t.error = TimingError();
    t.planned = false;
  } else if (t.lastY > y) {
    t.speed = static_cast<float>((t.lastY - y) / dt);
  }
  t.wasActive = true;
  t.lastY = y;
  t.lastFrame = frame;
  if (t.acted || t.speed <= 0) return true;
  // Most looks are at obstacles still far up the lane: nothing to aim yet.
  if (t.planned && y > t.quietAbove && zoneY == t.planZone && dt == t.planDt &&
      t.speed >= t.planSpeedLow && t.speed <= t.planSpeedHigh)
    return true;
  Decide(t, *obj, y, zoneY, dt, sink);
  return true;
}

void AutoPlayer::Decide(Tracked& tracked, engine::SceneObject& object, float y, float zoneY,
                        double dt, PointerSink& sink) {
  Tracked* t = &tracked;
  engine::SceneObject* obj = &object;
  t->planned = false;
  if (y < zoneY - 1.5f) {  // gone past: too late
    t->acted = true;
    return;
  }

  const InputType wanted = Wanted(*t);
  if (wanted == InputType::NONE) return;
  const double latency =
      kGestureLatencyFrames * dt + (wanted == InputType::HOLD ? kHoldSeconds : 0.0);
  // Where it will be when this gesture is judged, against the target with the skill's error.
  const double judgedY = y - t->speed * latency;
  const double target = zoneY - t->speed * t->error;
  if (judgedY - target > t->speed * dt * 0.5) {
    // A later frame is closer. The test above fires once y <= zoneY + s * (latency - error +
    // dt / 2); with the speed within 1% of s that line moves by at most 1% of s * (|latency -
    // error| + dt), so twice that (plus a hundredth of a unit for rounding) above both it and
    // the gone-past line, no look can act or give up. Worked numbers: s = 6 units/s, a tap at
    // 60 fps (latency 0.033 s, no error): the line is 6 * 0.042 = 0.25 units above the zone,
    // the margin 0.02 * 6 * 0.05 + 0.01 = 0.016 units, and an obstacle spawned 12 units up is
    // decided in full only in its last frame or two before the tap.
    const double s = t->speed;
    const double line =
        std::max(static_cast<double>(zoneY) - 1.5, zoneY + s * (latency - t->error + dt * 0.5));
    const double margin = 0.02 * s * (std::fabs(latency - t->error) + dt) + 0.01;
    t->planned = true;
    t->quietAbove = static_cast<float>(line + margin);
    t->planZone = zoneY;
    t->planSpeedLow = t->speed * 0.99f;
    t->planSpeedHigh = t->speed * 1.01f;
    t->planDt = dt;
    return;
  }
  // The camera only to aim the touch: looking it up every frame cost more than the look at
  // the lanes. Without one there is no screen to touch yet; a later frame tries again.
  engine::Camera* camera = engine::Camera::main();
  if (!camera) return;

  t->acted = true;
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double skip = skill_ == Skill::Good ? 0.015 : skill_ == Skill::Sloppy ? 0.08 : 0.0;
  if (u(rng_) < skip) return;
  const InputType gesture = Mistake(wanted);
  const engine::Vec2 at = camera->WorldToScreen({obj->position().x, zoneY});
  StartGesture(gesture, at, sink);
  if (gesture == InputType::HOLD) {
    for (auto& f : fingers_)
      if (f.busy && f.gesture == InputType::HOLD && f.holdFrames == 0)
        f.holdFrames = static_cast<int>(std::ceil((kHoldSeconds + 0.15) / dt));
  }
}

void AutoPlayer::LookAtObstacles(engine::World& world, PointerSink& sink, double frameDelta) {
  CleaningArea* zone = CleaningArea::current.get();
  if (!zone) return;
  const float zoneY = zone->object().position().y;
  const uint64_t frame = world.time().frameCount;
  const double dt = frameDelta * static_cast<double>(world.time().timeScale);
  if (dt <= 0) return;  // frozen: a player waits

  // Obstacles come from pools, so new ones only appear when the object count changes (a pool
  // grew) or the scene was loaded again.
  if (scannedScene_ != world.sceneLoadCount() || lastScan_ == 0 ||
      (frame_ - lastScan_ >= kRescanFrames && world.objects().size() != scannedObjects_))
    Rescan(world);

  // Most of the pool waits inactive. While no object's activity changed since the last look,
  // the active ones are those of the last look, in slot order: only they are looked at. (An
  // inactive one was already marked so at the look that saw it go.)
  const uint64_t activity = world.activityChanges();
  if (activity == seenActivity_) {
    for (size_t i = 0; i < activeSlots_.size(); ++i) {
      Tracked& t = tracked_[activeSlots_[i]];
      LookAt(t, t.seen, zoneY, frame, dt, sink);
      if (world.activityChanges() == activity) continue;
      // A touch's handler changed what is active: the slots after this one, as a whole look
      // would see them.
      const uint8_t after = activeSlots_[i];
      for (uint8_t slot : occupied_)
        if (slot > after)
          LookAt(tracked_[slot], tracked_[slot].object.get(), zoneY, frame, dt, sink);
      seenActivity_ = ~uint64_t{0};
      return;
    }
    return;
  }
  seenActivity_ = activity;
  activeSlots_.clear();
  for (uint8_t slot : occupied_) {
    Tracked& t = tracked_[slot];
    t.seen = t.object.get();
    if (LookAt(t, t.seen, zoneY, frame, dt, sink)) activeSlots_.push_back(slot);
  }
  // A handler's change during this look is caught by the next one.
  if (world.activityChanges() != activity) seenActivity_ = ~uint64_t{0};
}
