/*
 * Runs the settings screen as a small set of modes over keys, clicks and sliders. A setting is
 * changed by copying the stored values, altering the copy and giving it to Edit, which applies it,
 * passes changed volumes on to the sound and redraws the rows from what was stored; the player's
 * name goes through PlayerIdentity instead. EveryFrame gives the keys to one handler, picked by
 * the calibration, capture and name flags. Two file-level variables shared by the screens record
 * whether one is open or has just closed, so each Open has to be balanced by Close or Destroyed,
 * which also save the preferences.
 */
#include "game/screens/OptionsScreen.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "common/ProcessState.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiControl.h"
#include "game/music/SoundPort.h"
#include "platform/leaderboard/PlayerIdentity.h"

namespace {
constexpr engine::LogTopic kLog{"options"};
}  // namespace

platform::PlayerIdentity* OptionsScreen::playerIdentity = nullptr;
bool OptionsScreen::forFingers = false;

bool OptionsScreen::Shown(int row) {
  if (!forFingers) return true;
  // The key rows are tested as one range, so this depends on the order of Row: a row placed
  // between kKeySwipeUp and kResetKeys is hidden for fingers too.
  return !(row >= kKeySwipeUp && row <= kResetKeys) && row != kFrameRateCap;
}

namespace {

using platform::KeyBindings;
using platform::Preferences;

// How many options screens are open (one per scene at most), and the frame the last one
// closed in: the pause screen's Escape must not also resume the run in that frame.
int g_open = 0;
// The largest value stands for "none has closed yet", since 0 could match a real frame count.
uint64_t g_closedFrame = UINT64_MAX;

// Puts the process-wide state back to its starting values. A new static of this screen needs a
// line here as well, or its value outlasts the reset.
[[maybe_unused]] const int kReset = ProcessState::Register([] {
  g_open = 0;
  g_closedFrame = UINT64_MAX;
  OptionsScreen::playerIdentity = nullptr;
  OptionsScreen::forFingers = false;
  Preferences::Reset();
});

// The default keys as the screen names them, "W S A D K", read from the key table; the last is
// the tap key. Built once.
const std::string& DefaultKeysText() {
  static const std::string text = [] {
    std::string t;
    for (int i = 0; i < KeyBindings::kCount; ++i) {
      if (i) t += ' ';
      t += KeyBindings::DefaultKey(KeyBindings::At(i));
    }
    return t;
  }();
  return text;
}

bool IsKeyRow(int row) {
  return row >= OptionsScreen::kKeySwipeUp && row <= OptionsScreen::kKeyTap;
}
// The key rows must stay in the order of KeyBindings::At: kKeySwipeUp is index 0 and kKeyTap, four
// rows on, index 4.
KeyBindings::Gesture GestureOf(int row) {
  return KeyBindings::At(row - OptionsScreen::kKeySwipeUp);
}

std::string Signed(int ms) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%+d ms", ms);
  return buf;
}

int NextCap(int cap, int direction) {
  const auto& caps = Preferences::kFrameRateCaps;
  const auto it = std::find(caps.begin(), caps.end(), cap);
  const int i = it == caps.end() ? 0 : static_cast<int>(it - caps.begin());
  const int n = static_cast<int>(caps.size());
  // The added n keeps the index from going negative: with four caps, a step of -1 from index 0
  // gives (-1 + 4) % 4 = 3, the last one. A cap that is not in the table counts as index 0.
  return caps[static_cast<size_t>(((i + direction) % n + n) % n)];
}

bool NameCharacter(char c) {
  // The cast matters: isalnum is undefined for a negative value, which a plain char can hold for a
  // byte outside ASCII.
  return std::isalnum(static_cast<unsigned char>(c)) || c == ' ';
}

}  // namespace

// ---------------------------------------------------------------- life

void OptionsScreen::Created() {
  if (engine::SceneObject* r = root.get()) r->SetActive(false);
}

void OptionsScreen::Destroyed() {
  // Covers a scene that goes away with the screen still open. Without the decrement g_open would
  // stay above 0 and KeysAreTaken would hold the keys in later scenes. onClosed is not raised
  // here.
  if (open_) {
    open_ = false;
    --g_open;
    Preferences::Current().SaveIfChanged();
  }
}

bool OptionsScreen::KeysAreTaken(const engine::World& world) {
  return g_open > 0 || g_closedFrame == world.time().frameCount;
}

void OptionsScreen::Open() {
  // Counted only on the change from closed to open, so that opening twice and closing once still
  // brings g_open back to 0.
  if (!open_) ++g_open;
  open_ = true;
  capturing_ = -1;
  editingName_ = false;
  if (engine::SceneObject* r = root.get()) r->SetActive(true);
  if (engine::SceneObject* l = list.get()) l->SetActive(true);
  if (engine::SceneObject* c = calibrationPanel.get()) c->SetActive(false);
  selected_ = 0;
  Say(forFingers ? "" : "Arrows: choose and change    Enter: select    Esc: back");
  Refresh();
}

void OptionsScreen::Close() {
  // Comes first because it stops the click track and puts the list back in place of the panel,
  // which the next Open and the sound both depend on.
  if (calibrating_) StopCalibration();
  if (open_) {
    --g_open;
    g_closedFrame = world().time().frameCount;
  }
  open_ = false;
  capturing_ = -1;
  editingName_ = false;
  if (engine::SceneObject* r = root.get()) r->SetActive(false);
  Preferences::Current().SaveIfChanged();
  // Raised last, when the screen is already hidden, saved and reported closed by isOpen. It is
  // raised even if the screen was not open; only the count and the closing frame are guarded.
  onClosed.Raise();
}

// ---------------------------------------------------------------- keys

void OptionsScreen::EveryFrame() {
  if (!open_) return;
  engine::World& w = world();
  // One handler a frame, so an Escape goes back a single level: the press that ends a calibration
  // does not reach KeysInList and close the screen as well.
  if (calibrating_) {
    KeysInCalibration(w);
  } else if (capturing_ >= 0) {
    KeysInCapture(w);
  } else if (editingName_) {
    KeysInName(w);
  } else {
    KeysInList(w);
  }
}

void OptionsScreen::KeysInList(engine::World& w) {
  const engine::Input& in = w.input();
  using engine::Key;
  if (in.GetKeyDown(Key::Escape)) {
    Close();
    return;
  }
  // Up and Down step over the rows that are not shown (a keyboard on a phone).
  const auto step = [this](int by) {
    // The added kRowCount wraps upward steps: from row 0, (0 - 1 + 17) % 17 = 16, BACK. With
    // forFingers set, Down from kPauseOnFocusLoss (8) passes 9 to 14 and lands on kPlayerName
    // (15). Coming back to the starting row ends the loop even if no other row is shown.
    int row = selected_;
    do row = (row + by + kRowCount) % kRowCount;
    while (!Shown(row) && row != selected_);
    Select(row);
  };
  if (in.GetKeyDown(Key::Up)) step(-1);
  if (in.GetKeyDown(Key::Down)) step(+1);
  if (in.GetKeyDown(Key::Left)) Change(selected_, -1);
  if (in.GetKeyDown(Key::Right)) Change(selected_, +1);
  if (in.GetKeyDown(Key::Enter)) Activate(selected_);
}

void OptionsScreen::KeysInCapture(engine::World& w) {
  const engine::Input& in = w.input();
  if (w.time().frameCount == actionFrame_) return;  // the Enter that started it
  if (in.GetKeyDown(engine::Key::Escape)) {
    capturing_ = -1;
    Say("Key unchanged.");
    RefreshRow(selected_);
    return;
  }
  const std::string_view name = in.keyNameDown();
  if (name.empty()) return;
  const KeyBindings::Gesture g = KeyBindings::At(capturing_);
  Preferences::Values v = Preferences::Current().values();
  const std::string problem = v.keys.Problem(g, name);
  // A refused key leaves capturing_ set, so the next key pressed is tried for the same gesture.
  if (!problem.empty()) {
    Say(problem + ": press another key (Esc keeps " + v.keys.key(g) + ").");
    return;
  }
  v.keys.Bind(g, name);
  // Cleared before Edit, whose refresh would otherwise still draw "press a key" in this row
  // instead of the new key.
  capturing_ = -1;
  Edit(v);
  Say(std::string(KeyBindings::Label(g)) + " is now " + std::string(name) + ".");
}

void OptionsScreen::KeysInName(engine::World& w) {
  const engine::Input& in = w.input();
  if (w.time().frameCount == actionFrame_) return;
  if (in.GetKeyDown(engine::Key::Escape)) {
    FinishName(false);
    return;
  }
  if (in.GetKeyDown(engine::Key::Enter)) {
    FinishName(true);
    return;
  }
  bool changed = false;
  // Backspace is handled before the typed text, so when both arrive in one frame it removes a
  // character of the old draft, not one just typed.
  if (in.GetKeyDown(engine::Key::Backspace) && !nameDraft_.empty()) {
    nameDraft_.pop_back();
    changed = true;
  }
  for (const char c : in.textTyped()) {
    if (!NameCharacter(c)) continue;  // letters, digits and spaces only
    if (nameDraft_.size() >= kMaxNameLength) break;
    nameDraft_.push_back(c);
    changed = true;
  }
  if (changed) RefreshRow(kPlayerName);
}

void OptionsScreen::KeysInCalibration(engine::World& w) {
  const engine::Input& in = w.input();
  if (in.GetKeyDown(engine::Key::Escape)) {
    StopCalibration();
    return;
  }
  // One flag for keys, pad and touches: a finger that shows up both as a touch and as a press on
  // the pad in the same frame makes one tap, not two.
  bool tapped = false;
  // Any key but Escape is a tap (F11 toggles the window instead).
  for (int k = 0; k < static_cast<int>(engine::Key::Count); ++k) {
    const auto key = static_cast<engine::Key>(k);
    if (key != engine::Key::Escape && key != engine::Key::F11 && in.GetKeyDown(key)) tapped = true;
  }
  // The pad counts when a pointer goes down on it (a button would wait for the release).
  if (const engine::UiControl* pad = tapPad.get()) {
    if (pad->pressed && !padWasPressed_) tapped = true;
    // Remembered on each frame, so that holding the pad down counts once, on the change from up to
    // down.
    padWasPressed_ = pad->pressed;
  }
  for (int i = 0; i < in.touchCount(); ++i)
    if (in.GetTouch(i).phase == engine::TouchPhase::Began) tapped = true;
  // The key or click that started the calibration is still down in its own frame and must not
  // count as the first tap.
  if (tapped && w.time().frameCount != actionFrame_) CalibrationTap();
}

// ---------------------------------------------------------------- rows

void OptionsScreen::Select(int row) {
  if (row < 0 || row >= kRowCount) return;
  if (capturing_ >= 0 && row != selected_) capturing_ = -1;
  // Moving to another row while typing drops the draft, as Escape does; selecting the name row
  // again keeps it.
  if (editingName_ && row != kPlayerName) FinishName(false);
  selected_ = row;
  MoveHighlight();
}

void OptionsScreen::Change(int row, int direction) {
  // Works on a copy, so a row without a value to step returns from the default case with nothing
  // applied. The on/off rows ignore `direction`: Left and Right both flip them.
  Preferences::Values v = Preferences::Current().values();
  switch (row) {
    case kMusic:
      v.musicVolume += direction * kVolumeStep;
      break;
    case kEffects:
      v.effectsVolume += direction * kVolumeStep;
      break;
    case kAudioOffset:
      v.audioOffsetMs += direction * kOffsetStep;
      break;
    case kVisualOffset:
      v.visualOffsetMs += direction * kOffsetStep;
      break;
    case kMute:
      v.muted = !v.muted;
      break;
    case kFullscreen:
      v.fullscreen = !v.fullscreen;
      break;
    case kPauseOnFocusLoss:
      v.pauseOnFocusLoss = !v.pauseOnFocusLoss;
      break;
    case kFrameRateCap:
      v.frameRateCap = NextCap(v.frameRateCap, direction);
      break;
    default:
      return;
  }
  Edit(v);
}

void OptionsScreen::Activate(int row) {
  Select(row);
  // Stored before the row's action, so that the capture and name handlers can ignore the rest of
  // this frame's input, such as the Enter that brought them up.
  actionFrame_ = world().time().frameCount;
  switch (row) {
    case kMute:
    case kFullscreen:
    case kPauseOnFocusLoss:
    case kFrameRateCap:
      Change(row, +1);
      return;
    case kCalibrate:
      StartCalibration();
      return;
    case kResetKeys: {
      Preferences::Values v = Preferences::Current().values();
      v.keys.ResetToDefaults();
      Edit(v);
      Say("Keys back to " + DefaultKeysText() + " (the arrows always swipe too).");
      return;
    }
    case kPlayerName:
      // Editing needs an identity to give the name to, so without one the row only explains itself
      // and editingName_ stays false.
      if (!playerIdentity) {
        Say("No shared leaderboard this run: the name is for the online boards.");
        return;
      }
      editingName_ = true;
      nameDraft_ = playerIdentity->name();
      Say("Type your name (3-16 letters, digits, spaces); Enter keeps it, Esc cancels.");
      RefreshRow(kPlayerName);
      return;
    case kBack:
      Close();
      return;
    default:
      if (IsKeyRow(row)) {
        // Holds the gesture's index, not the row: kKeyTap gives 4. KeysInCapture passes it to
        // KeyBindings::At, and ValueText compares it with the row's distance from kKeySwipeUp.
        capturing_ = row - kKeySwipeUp;
        Say(std::string("Press the key for ") + KeyBindings::Label(GestureOf(row)) +
            " (Esc cancels).");
        RefreshRow(row);
      }
      return;
  }
}

void OptionsScreen::SetSliderValue(int row, float value) {
  Preferences::Values v = Preferences::Current().values();
  // Sliders carry floats while the settings are whole numbers; rounding to the nearest makes
  // 79.9997 become 80, where a plain cast would give 79.
  const int n = static_cast<int>(std::lround(value));
  switch (row) {
    case kMusic:
      v.musicVolume = n;
      break;
    case kEffects:
      v.effectsVolume = n;
      break;
    case kAudioOffset:
      v.audioOffsetMs = n;
      break;
    case kVisualOffset:
      v.visualOffsetMs = n;
      break;
    default:
      return;
  }
  selected_ = row;
  MoveHighlight();
  Edit(v);
}

void OptionsScreen::FinishName(bool keep) {
  // Cleared first so that the RefreshRow at the end shows the stored name and not the draft with
  // its cursor.
  editingName_ = false;
  if (keep && playerIdentity) {
    std::string trimmed = nameDraft_;
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    while (!trimmed.empty() && trimmed.front() == ' ') trimmed.erase(trimmed.begin());
    // Measured after the outer spaces are gone: "  Al " is five characters typed but only two
    // here, and is turned down. Spaces inside the name stay.
    if (trimmed.size() < kMinNameLength) {
      Say("A name needs 3 to 16 letters, digits or spaces: unchanged.");
    } else if (playerIdentity->SetName(trimmed)) {
      Say("Your name on the boards is now " + trimmed + ".");
    } else {
      Say("That name was refused (letters, digits and spaces, 3-16): unchanged.");
    }
  } else {
    Say("Name unchanged.");
  }
  RefreshRow(kPlayerName);
}

// ---------------------------------------------------------------- applying

void OptionsScreen::Edit(const Preferences::Values& values) {
  Preferences& prefs = Preferences::Current();
  // A copy, not a reference: Apply changes the stored values, and the comparison below needs the
  // ones from before. The sound is called only if a mixer value differs, so an edit that leaves
  // both alike sends nothing.
  const Preferences::Values before = prefs.values();
  prefs.Apply(values);
  const Preferences::Values& now = prefs.values();
  if (now.musicParameter() != before.musicParameter() ||
      now.effectsParameter() != before.effectsParameter())
    ApplySound();
  Refresh();
}

void OptionsScreen::ApplySound() {
  // Through the mixer's bus parameters, so the change is ramped (10 ms) and heard at once.
  const Preferences::Values& v = Preferences::Current().values();
  SoundPort& sound = SoundPort::Current();
  sound.SetGameParameter(Preferences::kMusicParameter, v.musicParameter(), object());
  sound.SetGameParameter(Preferences::kEffectsParameter, v.effectsParameter(), object());
}

// ---------------------------------------------------------------- calibration

void OptionsScreen::StartCalibration() {
  // Set before the track is posted, because the beat callback drops clicks while it is false. The
  // old clicks and taps are cleared too, so that none of them can pair with the new session's.
  calibrating_ = true;
  padWasPressed_ = false;
  calibration_.Reset();
  result_ = {};
  shownTaps_ = -1;
  actionFrame_ = world().time().frameCount;
  if (engine::SceneObject* l = list.get()) l->SetActive(false);
  if (engine::SceneObject* c = calibrationPanel.get()) c->SetActive(true);
  // The callback holds a handle and not `this`, since a beat can arrive after the screen is gone;
  // get() then gives null and the click is ignored.
  engine::Handle<OptionsScreen> self(this);
  SoundPort::Current().PostEvent(
      kPlayCalibration, object(), platform::sound::Bit(platform::sound::CallbackKind::Beat),
      [self](platform::sound::CallbackKind kind, const platform::sound::CallbackInfo& info) {
        OptionsScreen* s = self.get();
        if (s && s->calibrating_ && kind == platform::sound::CallbackKind::Beat)
          s->calibration_.Click(info.sample);
      },
      platform::sound::Cookie{});
  ShowCalibration();
}

void OptionsScreen::StopCalibration() {
  if (!calibrating_) return;
  // Cleared before the stop event, so that a beat still on its way adds no click. The check above
  // makes a second call harmless.
  calibrating_ = false;
  SoundPort::Current().PostEvent(kStopCalibration, object());
  if (engine::SceneObject* c = calibrationPanel.get()) c->SetActive(false);
  if (engine::SceneObject* l = list.get()) l->SetActive(true);
  Select(kCalibrate);
  Refresh();
}

void OptionsScreen::CalibrationTap() {
  if (!calibrating_) return;
  calibration_.Tap(SoundPort::Current().ReleaseSample());
  // The whole session is worked out again on each tap, so a later click can become a tap's
  // nearest. The result has to be fresh before ShowCalibration, which only reads it.
  result_ = calibration_.Analyze();
  ShowCalibration();
}

void OptionsScreen::SaveCalibration() {
  if (!result_.ready) return;
  Preferences::Values v = Preferences::Current().values();
  // The median is added to the offset in use, not put in its place, because the taps were counted
  // on a clock that already includes that offset: with 20 ms in use and taps 10 ms late, 30 ms is
  // saved.
  v.audioOffsetMs =
      OptionsCalibration::OffsetToSave(v.audioOffsetMs, result_, Preferences::kMaxAudioOffsetMs);
  Edit(v);
  kLog.Info("calibration set the audio offset to " + std::to_string(v.audioOffsetMs) + " ms from " +
            std::to_string(result_.kept) + " taps");
  StopCalibration();
  // Reads the value back from the preferences, so the message names what was stored and not what
  // was asked for.
  Say("Audio offset saved: " + Signed(Preferences::Current().values().audioOffsetMs) + ".");
}

void OptionsScreen::ShowCalibration() {
  const int taps = calibration_.tapCount();
  // Redraws only when the count changes; StartCalibration sets shownTaps_ to -1 so that the first
  // call, with 0 taps, still draws. The count covers all stored taps while result_.taps covers
  // those paired with a click, so "Taps: 16" can appear with no result yet.
  if (taps == shownTaps_) return;
  shownTaps_ = taps;
  if (engine::Text* t = calibrationCount.get())
    t->text = "Taps: " + std::to_string(taps) + " (" +
              std::to_string(OptionsCalibration::kMinTaps) + " needed)";
  if (engine::Text* t = calibrationResult.get()) {
    char buf[128];
    if (result_.ready)
      std::snprintf(buf, sizeof buf,
                    "You tap %+.0f ms after the sound\n%d of %d taps within %.0f ms",
                    result_.medianMs, result_.kept, result_.taps, result_.spreadMs);
    else
      std::snprintf(buf, sizeof buf, "Tap on each click you hear");
    t->text = buf;
  }
  // Follows the result both ways: a new session starts with an empty one, which hides a button
  // left over from the last.
  if (engine::SceneObject* b = saveCalibrationButton.get()) b->SetActive(result_.ready);
}

// ---------------------------------------------------------------- showing

std::string OptionsScreen::ValueText(int row) const {
  const Preferences::Values& v = Preferences::Current().values();
  switch (row) {
    case kMusic:
      return std::to_string(v.musicVolume) + " %";
    case kEffects:
      return std::to_string(v.effectsVolume) + " %";
    case kMute:
    case kFullscreen:
    case kPauseOnFocusLoss: {
      const bool on = row == kMute         ? v.muted
                      : row == kFullscreen ? v.fullscreen
                                           : v.pauseOnFocusLoss;
      return on ? "ON" : "OFF";
    }
    case kAudioOffset:
      return Signed(v.audioOffsetMs);
    case kVisualOffset:
      return Signed(v.visualOffsetMs);
    case kCalibrate:
      return "START";
    case kResetKeys:
      return DefaultKeysText();
    case kFrameRateCap:
      return v.frameRateCap == 0 ? "VSYNC" : std::to_string(v.frameRateCap) + " FPS";
    case kPlayerName:
      // The underscore is a cursor for display only and never enters nameDraft_.
      if (editingName_) return nameDraft_ + "_";
      return playerIdentity ? playerIdentity->name() : "(offline)";
    case kBack:
      return "";
    default:
      if (IsKeyRow(row)) {
        if (capturing_ == row - kKeySwipeUp) return "press a key";
        const KeyBindings::Gesture g = GestureOf(row);
        const std::string second = KeyBindings::SecondKey(g);
        return v.keys.key(g) + (second.empty() ? "" : "  /  " + second);
      }
      return "";
  }
}

void OptionsScreen::RefreshRow(int row) {
  // The index is not checked, so callers must pass a row from 0 to kRowCount - 1.
  const RowParts& parts = rows[static_cast<size_t>(row)];
  if (engine::Text* t = parts.value.get()) {
    std::string text = ValueText(row);
    if (t->text != text) t->text = std::move(text);
  }
  if (engine::Slider* s = parts.slider.get()) {
    const Preferences::Values& v = Preferences::Current().values();
    // The last branch takes whatever row is left, so a slider on a new row would show the visual
    // offset until it gets a branch of its own here and a case in SetSliderValue.
    const int value = row == kMusic         ? v.musicVolume
                      : row == kEffects     ? v.effectsVolume
                      : row == kAudioOffset ? v.audioOffsetMs
                                            : v.visualOffsetMs;
    // Without notifying, because this only mirrors the stored value: a slider bound to
    // SetSliderValue would otherwise call it from inside the refresh, and that would edit and
    // refresh again.
    s->SetValueWithoutNotify(static_cast<float>(value));
  }
}

void OptionsScreen::Refresh() {
  for (int row = 0; row < kRowCount; ++row) RefreshRow(row);
  MoveHighlight();
}

void OptionsScreen::MoveHighlight() {
  engine::SceneObject* h = highlight.get();
  engine::SceneObject* r = rows[static_cast<size_t>(selected_)].object.get();
  // With no highlight or no row object in the scene the selection still moves; it just isn't
  // drawn.
  if (!h || !r) return;
  auto* hr = h->GetComponent<engine::RectTransform>();
  auto* rr = r->GetComponent<engine::RectTransform>();
  if (hr && rr) hr->anchoredPosition = rr->anchoredPosition;
}

void OptionsScreen::Say(const std::string& text) {
  if (engine::Text* t = message.get()) t->text = text;
}

const std::string& OptionsScreen::messageText() const {
  // Static because the function returns a reference, which must outlive the call when there is no
  // message text.
  static const std::string kNone;
  const engine::Text* t = message.get();
  return t ? t->text : kNone;
}
