/*
 * Drives the run's music through SoundPort and hands the engine's callbacks on to the game's
 * static channels. StartMusic and NextMusic choose currentMusic, and every later step reads it:
 * which event PlayMusic posts, which switch state ResumeMusic sets, which cookie is used and which
 * column of volume parameters hits and misses change. A piece's callbacks come back through
 * MusicCallback and those of a resume count-in through CountdownCallback, which lets the songs go
 * on once the count-in exits. NextMusic only moves the index, so PlayMusic must follow before the
 * new piece is heard.
 */
#include "game/music/MusicController.h"

#include <memory>
#include <string>

#include "common/ProcessState.h"
#include "common/StaticInstance.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "game/input/TouchNHoldDetector.h"
#include "game/judging/CleaningArea.h"
#include "game/music/SoundPort.h"

namespace {
constexpr engine::LogTopic kLog{"music"};
}  // namespace

using platform::sound::CallbackInfo;
using platform::sound::CallbackKind;
using platform::sound::Cookie;

float MusicController::beat = 0.0f;
engine::Handle<MusicController> MusicController::musicController;
EventChannel<const MusicData&> MusicController::callback;
EventChannel<const MusicData&> MusicController::onBeat;
EventChannel<> MusicController::onEntry;
EventChannel<> MusicController::onExit;
EventChannel<> MusicController::onCountdownExit;
EventChannel<const MusicData&> MusicController::onCountdownBeat;

namespace {

// The constant exists only for its initializer, which registers the reset, so no code reads it.
// The reset covers the beat and the handle, and leaves the channels' subscriptions alone.
[[maybe_unused]] const int kReset = ProcessState::Register([] {
  MusicController::beat = 0.0f;
  MusicController::musicController.reset();
});

// Sound-project names.
constexpr const char* kSongSwitch = "Song";
constexpr const char* kPauseSongs = "Pause_Songs";
constexpr const char* kResumeSongs = "Resume_Songs";
constexpr const char* kStopMenu = "Stop_Menu";
constexpr const char* kStopSongs = "Stop_Songs";
constexpr const char* kPlayCountdown = "Play_Countdown";
constexpr const char* kPlayDeath = "Play_Death";
constexpr const char* kPowerUp = "Power_Up";

constexpr float kFull = 100.0f;
constexpr float kSilent = 0.0f;

}  // namespace

void MusicController::Created() {
  static_instance::Claim(musicController, this);
}

void MusicController::Started() {
  CleaningArea::OnMiss.Subscribe(this, &MusicController::CleaningArea_OnMiss);
  CleaningArea::OnHit.Subscribe(this, &MusicController::CleaningArea_OnHit);
  TouchNHoldDetector::OnPowerUpSwitch.Subscribe(
      this, &MusicController::TouchNHoldDetector_OnPowerUpSwitch);
}

// Mirrors Started one for one: the channels are static and outlive this object, so a subscription
// left behind would still point at it after its destruction.
void MusicController::Destroyed() {
  CleaningArea::OnMiss.Unsubscribe(this, &MusicController::CleaningArea_OnMiss);
  CleaningArea::OnHit.Unsubscribe(this, &MusicController::CleaningArea_OnHit);
  TouchNHoldDetector::OnPowerUpSwitch.Unsubscribe(
      this, &MusicController::TouchNHoldDetector_OnPowerUpSwitch);
}

void MusicController::StartMusic(Phase phase) {
  currentMusic = phase == Phase::TUTORIAL ? 0 : 1;
  PlayMusic();
}

// An index outside the list is logged and nothing is posted, so no callbacks follow. This check
// also guards the cast to size_t here and in CookieFor.
void MusicController::PlayMusic() {
  if (currentMusic < 0 || currentMusic >= static_cast<int>(musicsNames.size())) {
    kLog.Error("MusicController has no piece at index " + std::to_string(currentMusic) + " of " +
               std::to_string(musicsNames.size()) +
               " names; give musicsNames the tutorial piece and at least one game piece");
    return;
  }
  // This copies the shared pointer, so the cached cookie stays in place when the copy is moved
  // into the post.
  platform::sound::Cookie cookie = CookieFor(false);
  CookieFor(true);  // ready for a count-in during this piece, made now while the piece starts
  engine::Handle<MusicController> self(this);
  SoundPort::Current().PostEvent(
      musicsNames[static_cast<size_t>(currentMusic)], object(), kPieceMask,
      [self](CallbackKind kind, const CallbackInfo& info) {
        // The callback may arrive after the controller has gone, so the lambda holds a handle
        // instead of a bare pointer and drops the call if the object is missing or already
        // destroyed.
        if (MusicController* c = self.get(); c && !c->destroyed())
          c->MusicCallback(info.cookie, kind, info);
      },
      std::move(cookie));
}

void MusicController::PauseMusic() {
  SoundPort::Current().PostEvent(kPauseSongs, object());
}

// Starts only the count-in; "Resume_Songs" is left to CountdownCallback. The switch is set first,
// so it already names the current piece when the count-in is posted. The mask is 256 + 2048 =
// 2304, so no entry callback is requested.
void MusicController::ResumeMusic() {
  if (currentMusic < 0 || currentMusic >= static_cast<int>(musicsNames.size())) {
    kLog.Error("MusicController cannot resume: no piece at index " + std::to_string(currentMusic) +
               "; give musicsNames the tutorial piece and at least one game piece");
    return;
  }
  const std::string& name = musicsNames[static_cast<size_t>(currentMusic)];
  SoundPort& sound = SoundPort::Current();
  sound.SetSwitch(kSongSwitch, name, object());
  platform::sound::Cookie cookie = CookieFor(true);
  engine::Handle<MusicController> self(this);
  sound.PostEvent(
      kPlayCountdown, object(), kBeat | kExit,
      [self](CallbackKind kind, const CallbackInfo& info) {
        if (MusicController* c = self.get(); c && !c->destroyed())
          c->CountdownCallback(info.cookie, kind, info);
      },
      std::move(cookie));
}

const platform::sound::Cookie& MusicController::CookieFor(bool countIn) {
  // "<object name><index>" for the piece ("MusicController1"), "...Play_Countdown" after it for
  // its count-in.
  std::vector<platform::sound::Cookie>& cookies = countIn ? countInCookies_ : pieceCookies_;
  const auto index = static_cast<size_t>(currentMusic);  // checked by the callers
  // Grows to the whole list at once: with three names and index 1 the vector gets three slots. The
  // returned reference lasts until the vector next grows, and a filled slot is never rebuilt, even
  // if the object is renamed.
  if (cookies.size() <= index)
    cookies.resize(musicsNames.size() > index ? musicsNames.size() : index + 1);
  platform::sound::Cookie& cookie = cookies[index];
  if (!cookie)
    cookie = std::make_shared<const std::string>(object().name() + std::to_string(currentMusic) +
                                                 (countIn ? kPlayCountdown : ""));
  return cookie;
}

// Both stop events are posted whatever is playing. currentMusic stays as it was, so a later
// PlayMusic starts the same piece again.
void MusicController::StopMusic() {
  SoundPort& sound = SoundPort::Current();
  sound.PostEvent(kStopMenu, object());
  sound.PostEvent(kStopSongs, object());
}

void MusicController::NextMusic(bool reset) {
  // With three names the index runs 0, 1, 2, 1, 2: at 2, 2 + 1 equals the size and it wraps to 1.
  if (reset || currentMusic + 1 == static_cast<int>(musicsNames.size()))
    currentMusic = 1;
  else
    currentMusic = currentMusic + 1;
}

void MusicController::MusicCallback(const Cookie& inCookie, CallbackKind inType,
                                    const CallbackInfo& inInfo) {
  const uint32_t code = static_cast<uint32_t>(inType);
  if (code == kExit) {
    onExit.Raise();
  } else if (code == kEntry) {
    onEntry.Raise();
  } else if (code == kBeat) {
    // Stored before onBeat is raised, so a subscriber calling GetBeat() already gets this beat's
    // duration.
    beat = inInfo.sync.beatDuration;
    onBeat.Raise(MusicData{inCookie, inType, inInfo});
  }
  callback.Raise(MusicData{inCookie, inType, inInfo});
}

// Count-in beats go to their own channel and leave `beat` and `callback` untouched. On exit the
// subscribers run before "Resume_Songs" is posted, so their work is done before the songs are told
// to go on.
void MusicController::CountdownCallback(const Cookie& inCookie, CallbackKind inType,
                                        const CallbackInfo& inInfo) {
  if (static_cast<uint32_t>(inType) == kBeat) {
    onCountdownBeat.Raise(MusicData{inCookie, inType, inInfo});
    return;
  }
  if (static_cast<uint32_t>(inType) != kExit) return;
  onCountdownExit.Raise();
  SoundPort::Current().PostEvent(kResumeSongs, object());
}

const char* MusicController::VolumeParameter(ObjectType obj, bool tutorialPiece) {
  switch (obj) {
    case ObjectType::TABLE:
      return tutorialPiece ? "Tut_Hats_Volume" : "Bass_Volume";
    case ObjectType::SOFA:
      return tutorialPiece ? "Tut_Tamb_Volume" : "Lead_Volume";
    case ObjectType::TRASH:
      return tutorialPiece ? "Tut_Bass_Volume" : "Chords_Volume";
    case ObjectType::DRUNK:
      return tutorialPiece ? "Tut_Snare_Volume" : "Drums_Volume";
    case ObjectType::LIQUID:
    case ObjectType::NONE:
      return nullptr;
  }
  return nullptr;
}

// A kind without an instrument is ignored, so a gesture that nothing wanted, which arrives as a
// miss of NONE, changes no volume. A missed TABLE sets "Tut_Hats_Volume" to 0 at index 0 and
// "Bass_Volume" to 0 at any other index.
void MusicController::SetVolume(ObjectType obj, float value) {
  if (const char* parameter = VolumeParameter(obj, currentMusic == 0))
    SoundPort::Current().SetGameParameter(parameter, value, object());
}

void MusicController::CleaningArea_OnHit(ObjectType obj, InputGrade /*grade*/) {
  SetVolume(obj, kFull);
}

void MusicController::CleaningArea_OnMiss(ObjectType obj, InputType /*inputType*/) {
  SetVolume(obj, kSilent);
}

// Lists the four kinds that have a parameter; a new kind with an instrument must be added here
// too, or it stays silent after a miss.
void MusicController::death() {
  for (ObjectType obj : {ObjectType::DRUNK, ObjectType::TRASH, ObjectType::TABLE, ObjectType::SOFA})
    SetVolume(obj, kFull);
  SoundPort::Current().PostEvent(kPlayDeath, object());
}

// The parameter runs opposite to the switch: 0 while the power-up is on, 100 once it is off.
void MusicController::PlayPowerUp() {
  SoundPort::Current().SetGameParameter(kPowerUp, kSilent, object());
}

void MusicController::TouchNHoldDetector_OnPowerUpSwitch(bool on) {
  if (on)
    PlayPowerUp();
  else
    StopPowerUp();
}

void MusicController::StopPowerUp() {
  SoundPort::Current().SetGameParameter(kPowerUp, kFull, object());
}
