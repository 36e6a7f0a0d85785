#include "app/run/ScreenPilot.h"

#include <cmath>
#include <optional>

#include "app/run/MenuPilot.h"
#include "common/StaticInstance.h"
#include "engine/Camera.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "game/screens/ContinueScreen.h"
#include "game/screens/GameOver.h"
#include "game/state/CurrencyTracker.h"

bool ScreenPilot::ParseAtOffer(std::string_view name, AtOffer& out) {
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

void ScreenPilot::PressMenuButtons(engine::World& world, const Press& press) {
  // The menu pilot decides what to press (videos, the shop, then Play); a tap at that point.
  // It counts its waits in ticks of 1/60 s of real time, whatever the frame rate (a count of
  // frames would make its 1.5 s wait after Play shorter than Play's own 0.4 s at 240 fps).
  const auto tick = static_cast<uint64_t>(std::llround(world.time().realTime * 60.0));
  if (const std::optional<engine::Vec2> at = MenuPilot::Current().NextPress(world, tick))
    press(*at);
}

bool ScreenPilot::PressButton(engine::World& world, const char* name, const Press& press) {
  engine::SceneObject* obj = world.Find(name);
  if (!obj) return false;
  auto* button = obj->GetComponent<engine::Button>();
  if (!button || !button->IsInteractable()) return false;
  const std::optional<engine::Vec2> at = engine::Canvas::ScreenCentreOf(*obj);
  return at && press(*at);
}

inline engine::SceneObject* ScreenPilot::FindActive(engine::World& world, NamedObject& n) {
  return n.made == world.objectsMade() && n.answeredAt == world.activityChanges()
             ? n.answer
             : LookForActive(world, n);
}

engine::SceneObject* ScreenPilot::LookForActive(engine::World& world, NamedObject& n) {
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

bool ScreenPilot::HandleScreens(engine::World& world, const Press& pressAt) {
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
    if (looked >= look && PressButton(world, name, pressAt)) screenSince_ = now;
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
