#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/Enums.h"
#include "common/EventChannel.h"
#include "engine/Component.h"
#include "engine/Handle.h"
#include "game/music/MusicData.h"
#include "platform/sound/SoundTypes.h"

// The game's only link to the interactive music engine. It plays the run's pieces from a fixed
// list, pauses, resumes through a count-in, stops and advances them, and turns the engine's
// music-sync callbacks into the game's beat clock (the five channels below). It also makes the
// music follow the player: a hit raises, a miss cuts the volume of the kind's instrument.
//
// One controller lives in "SampleScene" and is made again at every entry into it; the channels
// and `beat` are static and outlive it. Every sound call goes to the controller's own scene
// object through SoundPort, which tests replace with a recording fake.
class MusicController : public engine::Component {
 public:
  // Beat duration in seconds of the last beat callback; 0 until the first beat.
  static float beat;
  static engine::Handle<MusicController> musicController;

  // Scene-set. Each name is both the event that plays the piece and a state of the switch
  // "Song". Index 0 is the tutorial piece, 1 and up the pieces of the game phases. The scene
  // builder refuses a list of fewer than two names.
  std::vector<std::string> musicsNames;
  // Index into musicsNames of the current piece: 0 -> 1 -> ... -> last -> 1 -> ...
  int currentMusic = 0;

  // Every callback of a played piece, raised after the kind's own channel.
  static EventChannel<const MusicData&> callback;
  static EventChannel<const MusicData&> onBeat;
  static EventChannel<> onEntry;
  static EventChannel<> onExit;
  // The resume count-in has ended. Subscribers attach just before ResumeMusic and detach in
  // their handler.
  static EventChannel<> onCountdownExit;
  // Each beat of the resume count-in, as it is heard (the screens show the count in step).
  static EventChannel<const MusicData&> onCountdownBeat;

  // The engine's callback-kind codes the controller asks for.
  static constexpr uint32_t kBeat = 256;
  static constexpr uint32_t kEntry = 1024;
  static constexpr uint32_t kExit = 2048;
  // Beat + entry + exit.
  static constexpr uint32_t kPieceMask = 3328;

  void Created() override;
  void Started() override;
  void Destroyed() override;

  // Index 0 for TUTORIAL, 1 for any other phase; then PlayMusic.
  void StartMusic(Phase phase);
  // Posts musicsNames[currentMusic] for beat, entry and exit callbacks, with the cookie
  // "<object name><currentMusic>" ("MusicController1").
  void PlayMusic();
  void PauseMusic();
  // Sets the switch "Song" to the current piece and posts the count-in "Play_Countdown"; at its
  // exit onCountdownExit is raised and "Resume_Songs" posted.
  void ResumeMusic();
  void StopMusic();
  // reset, or the last index: back to 1 (the tutorial piece is never chosen again); else +1.
  void NextMusic(bool reset);
  int GetCurrentMusicIndex() const { return currentMusic; }
  // Loss: every instrument of the current column back to 100, then "Play_Death".
  void death();
  // "Power_Up" to 0 / 100.
  void PlayPowerUp();
  void StopPowerUp();
  static float GetBeat() { return beat; }

  void CleaningArea_OnHit(ObjectType obj, InputGrade grade);
  void CleaningArea_OnMiss(ObjectType obj, InputType inputType);
  // OnPowerUpSwitch of the tap and hold detector: PlayPowerUp when `on`, else StopPowerUp.
  void TouchNHoldDetector_OnPowerUpSwitch(bool on);

  // The music engine's callbacks, delivered on the main thread between frames.
  void MusicCallback(const platform::sound::Cookie& inCookie, platform::sound::CallbackKind inType,
                     const platform::sound::CallbackInfo& inInfo);
  void CountdownCallback(const platform::sound::Cookie& inCookie,
                         platform::sound::CallbackKind inType,
                         const platform::sound::CallbackInfo& inInfo);

  // The instrument game parameter of a kind, in the game pieces' column or the tutorial
  // piece's; nullptr for LIQUID and NONE.
  static const char* VolumeParameter(ObjectType obj, bool tutorialPiece);

 private:
  void SetVolume(ObjectType obj, float value);
  // The cookie of the piece's event, or of its count-in: built the first time each piece index
  // plays and kept, so once every piece has played (the run loops over the game pieces) a
  // piece or a count-in starts without allocating.
  const platform::sound::Cookie& CookieFor(bool countIn);
  std::vector<platform::sound::Cookie> pieceCookies_, countInCookies_;
};
