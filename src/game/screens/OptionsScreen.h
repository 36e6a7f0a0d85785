#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Routine.h"
#include "engine/SceneObject.h"
#include "engine/ui/UiEvent.h"
#include "game/screens/OptionsCalibration.h"
#include "platform/preferences/Preferences.h"

namespace engine {
class Text;
class Slider;
class UiControl;
class World;
}  // namespace engine
namespace platform {
class PlayerIdentity;
}

// The options screen, in the menu and over the pause menu, in sections: SOUND (the volumes and a
// mute, the audio offset: a slider in 1 ms steps and a calibration on a click track), DISPLAY
// (the visual offset, fullscreen, the frame-rate cap), PLAY (the pause on focus loss, the
// gesture keys) and ACCOUNT (the name on the shared board). It edits
// Preferences::Current() at once (the sound, the window and the pause follow its version) and
// saves the file when it closes.
//
// Every row works with the mouse or a finger (a click on the row, a drag of its slider) and with
// keys: Up and Down move between rows, Left and Right change the row's value (a volume by 5 %, an
// offset by 1 ms, a choice to the next), Enter does the row's action (toggle, calibrate, rebind,
// type the name), Escape goes back (out of a capture, the name, the calibration, then the
// screen). While it is open, or in the frame it closed in, the game's own keys (Escape resumes a
// pause) leave the keys to it: KeysAreTaken.
//
// Shown and hidden by its `root`, a child of its canvas; its object stays active so that it
// can hear keys. It runs on real time: over the pause the game's time scale is 0.
class OptionsScreen : public engine::Component {
 public:
  // In the order shown (and walked by Up and Down), section by section: SOUND, DISPLAY, PLAY,
  // ACCOUNT, then BACK.
  enum Row : int {
    kMusic,
    kEffects,
    kMute,
    kAudioOffset,
    kCalibrate,
    kVisualOffset,
    kFullscreen,
    kFrameRateCap,
    kPauseOnFocusLoss,
    kKeySwipeUp,
    kKeySwipeDown,
    kKeySwipeLeft,
    kKeySwipeRight,
    kKeyTap,
    kResetKeys,
    kPlayerName,
    kBack,
    kRowCount
  };
  // The sections, each a heading over the rows from its first row to the next section's.
  struct Section {
    const char* title;
    int firstRow;
  };
  static constexpr Section kSections[] = {{"SOUND", kMusic},
                                          {"DISPLAY", kVisualOffset},
                                          {"PLAY", kPauseOnFocusLoss},
                                          {"ACCOUNT", kPlayerName}};
  static constexpr int kSectionCount = 4;
  static constexpr int kVolumeStep = 5;
  static constexpr int kOffsetStep = 1;
  static constexpr size_t kMinNameLength = 3;
  static constexpr size_t kMaxNameLength = 16;
  static constexpr const char* kPlayCalibration = "Play_Calibration";
  static constexpr const char* kStopCalibration = "Stop_Calibration";

  struct RowParts {
    engine::ObjectHandle object;            // the row (its RectTransform places the highlight)
    engine::Handle<engine::Text> value;     // the value on the right
    engine::Handle<engine::Slider> slider;  // volume and offset rows
  };

  // ---- scene-set
  engine::ObjectHandle root;  // everything shown; inactive while closed
  engine::ObjectHandle list;  // the rows
  engine::ObjectHandle calibrationPanel;
  engine::ObjectHandle highlight;  // moved behind the selected row
  std::array<RowParts, kRowCount> rows;
  engine::Handle<engine::Text> message;  // hints and refusals under the rows
  engine::Handle<engine::UiControl> tapPad;
  engine::Handle<engine::Text> calibrationCount;
  engine::Handle<engine::Text> calibrationResult;
  engine::ObjectHandle saveCalibrationButton;
  // Called after the screen closed (the menu brings its own panel back).
  engine::UiEvent<> onClosed;

  // The player's name on the shared board, when there is one (the session sets it); without
  // it the name row says so and cannot be edited.
  static platform::PlayerIdentity* playerIdentity;
  // A screen with fingers only (a phone's page; its front end sets it before the scenes are
  // built): the rows are laid out for a finger (at least 44 CSS pixels tall on a phone), the
  // rows for keys (the gesture keys, their reset) and the frame-rate cap (a browser's own) are
  // left out, and no key hints are shown.
  static bool forFingers;
  // Whether `row` is shown (the rows left out for fingers are not).
  static bool Shown(int row);

  void Created() override;
  void EveryFrame() override;
  void Destroyed() override;

  void Open();
  void Close();
  bool isOpen() const { return open_; }
  // Whether an options screen has the keys this frame (open, or closed in this frame).
  static bool KeysAreTaken(const engine::World& world);

  // Row actions (the scene binds the controls to these).
  void Select(int row);
  void Change(int row, int direction);
  void Activate(int row);
  void SetSliderValue(int row, float value);

  // Calibration.
  void StartCalibration();
  void StopCalibration();
  void SaveCalibration();
  // One tap on the click track, at the sound's clock now (keys, the tap pad, a touch).
  void CalibrationTap();
  const OptionsCalibration& calibration() const { return calibration_; }
  bool calibrating() const { return calibrating_; }

  int selected() const { return selected_; }
  // The gesture whose key is being captured, or -1.
  int capturing() const { return capturing_; }
  const std::string& messageText() const;

  // What the value column shows for a row ("80 %", "+12 ms", "ON", "W").
  std::string ValueText(int row) const;

 private:
  void Refresh();
  void RefreshRow(int row);
  void MoveHighlight();
  void Say(const std::string& text);
  void Edit(const platform::Preferences::Values& values);
  void ApplySound();
  void KeysInList(engine::World& world);
  void KeysInCapture(engine::World& world);
  void KeysInName(engine::World& world);
  void KeysInCalibration(engine::World& world);
  void ShowCalibration();
  void FinishName(bool keep);

  bool open_ = false;
  int selected_ = 0;
  int capturing_ = -1;
  uint64_t actionFrame_ = 0;  // the frame of the last Activate: its own key is not captured
  bool editingName_ = false;
  std::string nameDraft_;
  bool calibrating_ = false;
  bool padWasPressed_ = false;
  OptionsCalibration calibration_;
  OptionsCalibration::Result result_;
  int shownTaps_ = -1;
};
