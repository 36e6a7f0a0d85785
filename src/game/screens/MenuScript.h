#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Routine.h"
#include "engine/SceneObject.h"

namespace engine {
class Text;
}
namespace platform {
class LinkOpener;
}
class Shop;
class AdMenu;
class OptionsScreen;

// The main menu: starts a run, quits, brings the shop and the ad menu in front of the menu and
// back, opens the game's social page, and on the menu's first appearance after the program
// starts shows the intro, which holds 2.5 s and then fades out over `duration`. It also starts
// the menu music. Every public operation is bound to a control of the menu scene.
//
// Panels are never deactivated: each sits on a canvas of its own, and bringing one in front puts
// its canvas on "OnDisplay" and the main menu's on "Default" (or back).
class MenuScript : public engine::Component {
 public:
  // ---- scene-set
  // The intro overlay. Child 0 is a container whose child 0 carries the black Image, whose
  // child 1 has a child 0 carrying the Text, and whose child 2 carries the picture (an Image or
  // a SpriteRenderer); all three fade together.
  engine::ObjectHandle cutscene;
  engine::Handle<Shop> shop;
  // Carries the main menu's canvas.
  engine::ObjectHandle mainMenu;
  engine::Handle<AdMenu> adMenu;
  engine::Handle<OptionsScreen> options;
  // Shows the wallet's coins in the menu; rewritten when they change (a video's reward).
  engine::Handle<engine::Text> coinsText;
  // Scene-set: the short note the social button leaves (kToastSeconds of real time), on its
  // own backdrop object, inactive until then.
  engine::ObjectHandle toast;
  engine::Handle<engine::Text> toastText;
  static constexpr float kToastSeconds = 4.0f;

  // The pending scene change after the start button, or none.
  engine::RoutineHandle waitRoutine;
  // Fade: alpha from `maximum` to `minimum` over `duration` seconds of scaled time.
  float minimum = 0.0f;
  float maximum = 1.0f;
  float duration = 2.0f;
  float startTime = 0.0f;
  bool IsTrasitioning = false;

  static constexpr float kStartDelay = 0.4f;
  static constexpr float kCutsceneHold = 2.5f;
  // The fade ends, and the intro switches off, once t = 1 - elapsed / duration falls below this:
  // 1.99 s into a 2 s fade, 3.98 s into a 4 s one.
  static constexpr float kFadeEnd = 0.005f;
  static constexpr const char* kDefaultLayer = "Default";
  static constexpr const char* kOnDisplayLayer = "OnDisplay";

  // The opener of the social link; tests put a recording one here. nullptr: the platform's.
  static platform::LinkOpener* linkOpener;

  void Created() override;
  void Started() override;
  void EveryFrame() override;

  void StartPressed();
  void ExitPressed();
  // Escape (or a phone's back action): closes the panel in front, the top one first: the
  // shop's confirmation, the shop, the free-coins panel, the leaderboard. The options screen
  // and a playing video answer it themselves; on the bare menu it does nothing. True when it
  // closed something.
  bool BackPressed();
  void EnterShop();
  void ExitShop();
  void EnterAdMenu();
  void ExitAdMenu();
  // The options screen in front (and back: bound to its onClosed).
  void EnterOptions();
  void ExitOptions();
  // Opens the "socialLink" setting in the browser. (On a phone this was a deep link into the
  // social network's app; a desktop has no such app, so the page opens on the web.)
  void RedirectToFacebook();
  // Hides the intro at once and ends its timer (bound to a click or a touch on it; any key in
  // the intro's time does the same).
  void disableCutsceneNow();

  // The smooth step from `minimum` to `maximum` at t: t = 0.5 gives the middle, t = 0.25 gives
  // 15.625 % of the way (3 x 0.0625 - 2 x 0.015625).
  float FadeAlpha(float t) const;

 private:
  engine::Routine waitBeforeChangeScene();
  engine::Routine disableCutsceneAfterTime();
  // Shows `text` on the toast, replacing one still up.
  void ShowToast(const std::string& text);
  engine::Routine HideToastLater();
  engine::RoutineHandle toastRoutine_;
  void Post(const char* event);
  void SetLayer(engine::SceneObject* panel, const char* layer);
  void FadeStep();
  void SkipOnAnyKey();
  void ShowCoins();

  engine::RoutineHandle cutsceneRoutine_;
  int shownCoins_ = -1;
};
