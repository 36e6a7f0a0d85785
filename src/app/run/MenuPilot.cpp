/*
 * Works out where a finger should press next on the menu to carry out a plan: first the free-coin
 * videos, then the wanted shop skin, then Start. NextPress reads the scene afresh at each look
 * instead of following a fixed script, so a press that had no effect is simply tried again. It
 * only returns a pixel position; sending the touch is up to the caller. Plan and progress sit in
 * one process-wide instance, which Configure replaces.
 */
#include "app/run/MenuPilot.h"

#include "common/StaticInstance.h"
#include "engine/Camera.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiControl.h"
#include "game/screens/AdController.h"
#include "game/screens/MenuScript.h"
#include "game/shop/ShopItem.h"
#include "game/state/CurrencyTracker.h"
#include "platform/ads/AdService.h"

namespace {
constexpr engine::LogTopic kLog{"autoplay"};
MenuPilot& Instance() {
  static MenuPilot pilot;
  return pilot;
}

bool OnDisplay(const engine::World& world, const char* canvasObject) {
  const engine::SceneObject* o = world.Find(canvasObject);
  const auto* canvas = o ? o->GetComponent<engine::Canvas>() : nullptr;
  return canvas && canvas->sortingLayer == MenuScript::kOnDisplayLayer;
}

// The centre of an object's rectangle in screen pixels, if it is on screen to be pressed.
std::optional<engine::Vec2> CentreOf(const engine::SceneObject& obj) {
  if (!obj.activeInHierarchy()) return std::nullopt;
  return engine::Canvas::ScreenCentreOf(obj);
}
}  // namespace

// Assigning a fresh pilot also clears the video count and press times of an earlier run, while
// references from Current() stay valid.
void MenuPilot::Configure(Plan plan) {
  Instance() = MenuPilot{};
  Instance().plan_ = std::move(plan);
}

MenuPilot& MenuPilot::Current() {
  return Instance();
}

MenuPilot::Front MenuPilot::InFront(const engine::World& world) const {
  if (OnDisplay(world, "Shop")) return Front::Shop;
  if (OnDisplay(world, "AdMenu")) return Front::AdMenu;
  return Front::Menu;
}

// An object without a UiControl can still be pressed. Only a successful look updates the press
// time, so a missing, disabled or hidden target is tried again without the settling wait.
std::optional<engine::Vec2> MenuPilot::Press(engine::World& world, const char* name,
                                             uint64_t frame) {
  engine::SceneObject* obj = world.Find(name);
  if (!obj) return std::nullopt;
  const auto* control = obj->GetComponent<engine::UiControl>();
  if (control && !control->IsInteractable()) return std::nullopt;
  std::optional<engine::Vec2> at = CentreOf(*obj);
  if (at) {
    lastPress_ = frame;
    pressedOnce_ = true;
    lastWasStart_ = false;
  }
  return at;
}

// A video may not be showing yet just after the press, so "not busy" counts as the end only once
// it has been seen busy. A larger wallet ends the wait at once, and the timeout covers a video
// that never starts or never stops.
bool MenuPilot::VideoOver(uint64_t frame) {
  const AdController* ads = static_instance::Get(AdController::adcontroller);
  const bool busy = platform::ads::AdServices::Current().IsShowing() || (ads && ads->IsWaiting());
  if (busy) videoSeen_ = true;
  if (CurrencyTracker::GetCurrency() > walletBefore_) return true;  // paid: finished
  if (videoSeen_ && !busy) return true;                             // skipped or failed
  if (frame - videoAsked_ > kVideoTimeoutFrames) {
    kLog.Warning("the menu video did not end; going on without it");
    return true;
  }
  return false;
}

std::optional<engine::Vec2> MenuPilot::NextPress(engine::World& world, uint64_t frame) {
  if (videoPending_) {
    if (!VideoOver(frame)) return std::nullopt;
    videoPending_ = false;
    // Skipped, failed and timed-out videos count too, so a plan for two videos makes two attempts
    // and then moves on.
    ++videosDone_;
    lastPress_ = frame;  // let the reward's coin settle before the next look
  }
  // The first press has no earlier one to wait for.
  if (pressedOnce_ && frame - lastPress_ < kSettleFrames) return std::nullopt;

  // The intro covers the menu: a tap skips it.
  if (world.Find("Cutscene")) return Press(world, "Cutscene", frame);

  const Front front = InFront(world);
  // Videos come before the shop because their coins may pay for the skin.
  if (videosDone_ < plan_.freeCoins) {
    if (front == Front::Shop) return Press(world, "ShopBackButton", frame);
    if (front != Front::AdMenu) return Press(world, "FreeCoinsButton", frame);
    std::optional<engine::Vec2> at = Press(world, "WatchButton", frame);
    if (at) {
      videoPending_ = true;
      videoSeen_ = false;
      videoAsked_ = frame;
      walletBefore_ = CurrencyTracker::GetCurrency();
    }
    return at;
  }
  if (front == Front::AdMenu) return Press(world, "AdBackButton", frame);
  // Nothing comes back once the skin is selected or cannot be afforded; the pilot then leaves the
  // shop and starts a run.
  if (std::optional<engine::Vec2> at = ShopStep(world, front, frame)) return at;
  if (InFront(world) == Front::Shop) return Press(world, "ShopBackButton", frame);
  if (lastWasStart_ && frame - lastPress_ < kStartFrames) return std::nullopt;
  std::optional<engine::Vec2> at = Press(world, "StartButton", frame);
  // Set after Press, which clears it; it holds back a second Start press while the scene changes.
  if (at) lastWasStart_ = true;
  return at;
}

std::optional<engine::Vec2> MenuPilot::ShopStep(engine::World& world, Front front, uint64_t frame) {
  if (plan_.shop.empty()) return std::nullopt;
  // An open confirmation is answered before anything else in the shop.
  if (world.Find("ConfirmWindow")) return Press(world, "ConfirmButton", frame);
  engine::SceneObject* entry = world.FindIncludingInactive("Skin " + plan_.shop);
  const ShopItem* item = entry ? entry->GetComponent<ShopItem>() : nullptr;
  if (!item) return std::nullopt;
  const engine::Toggle* mark = item->toggle.get();
  const bool selected = mark && mark->isOn();
  // At a price of 100, a wallet of 120 buys an unsold skin, and a later look selects it if it is
  // not yet marked. With 80 neither flag is set, and the skin is looked at again on a later visit
  // to the menu.
  const bool wantsBuy = !item->GetHasBeenSold() && CurrencyTracker::GetCurrency() >= item->price;
  const bool wantsSelect = item->GetHasBeenSold() && !selected;
  if (!wantsBuy && !wantsSelect) return std::nullopt;
  if (front != Front::Shop) return Press(world, "ShopButton", frame);
  return Press(world, entry->name().c_str(), frame);
}
