#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sound/ReleaseGate.h"
#include "platform/sound/StemPlayback.h"

namespace platform::sound {
class SoundEngine;
}

namespace web {

// The page's music: the bank's stems (rendered at build time, packed at /stems) mixed by
// StemPlayback, on the clock of the page's AudioContext (48 kHz).
//
// A page has no audio thread of ours (Emscripten 3.1.6 has no audio worklets in wasm, and the
// page has no threads), so the main thread renders: each animation frame, before the world's
// frame, it runs the engine (in device mode) ahead of the context's current frame by kLead and
// posts the mixed block to a small AudioWorklet (shell/audio.js) that plays blocks at the
// context frames they are stamped with. Clock sample s thus plays at context frame s + offset;
// a callback is released when its sound is heard (the context's time less its output latency,
// the renderer's latency and the player's audio offset), as on the desktop.
//
// Sound starts on the page's first finger lift, click or key (browsers allow no sound before one; a
// finger going down is not enough): until then, and whenever the context stops running (a phone's
// call, a closed device), the engine keeps its beat on the frame clock as a silent page would, and
// takes the context's clock (again) once it runs. The stems arrive as the page decodes them, the
// short ones first; a piece whose stems are not there yet plays on silently and joins in where it
// is. They are fetched and decoded from the page's first frame on, before any touch.
//
// Memory: decoded, the bank's stems take ~216 MB (16-bit), the songs ~200 MB of it, far too much
// for a phone's tab. The compressed files are fetched from the page's stems/ when needed (again
// from the browser's cache after the first time) and the heap keeps only what the music needs:
// every short piece (the count-ins, the menu's loop, the clicks and stings) always, and the
// songs (the pieces the switch "Song" names, 40 to 90 MB each) with their endings in one pool of
// pages (kSongPoolBytes, made once and reused): the song that plays or is paused, and the one
// that comes next (the switch's until a song plays, then the one after the last), made while the
// song before it plays, in the pages that song has played and given back (GiveBackPlayed). A song
// not needed has its clips freed once its stems are no longer read (the renderer's FreeClips), at
// the top of a frame, on this thread, between two renders. A song that starts before its stems
// are decoded (~0.5 s a stem) plays on silently and joins where it is; one console line says how
// late.
class WebAudio final : public platform::sound::ReleaseGate {
 public:
  static constexpr int64_t kLeadFrames = 6000;  // 125 ms: two animation frames and a stall
  // At most this much is rendered in one frame (after a stall the rest is skipped).
  static constexpr int64_t kMaxBlockFrames = 2 * kLeadFrames;
  // The songs' pool: the largest song (the tutorial, 91.6 MB in pages) and a little room.
  static constexpr int64_t kSongPoolBytes = 93'000'000;

  explicit WebAudio(platform::sound::SoundEngine& engine);
  ~WebAudio() override;
  WebAudio(const WebAudio&) = delete;
  WebAudio& operator=(const WebAudio&) = delete;

  // Each frame, before the world's: follows the context (starting or stopping the device
  // mode) and renders ahead of it.
  void RenderAhead();
  int64_t ReleaseSample() const override;

  platform::sound::StemPlayback& playback() { return playback_; }
  // "<piece> <stem> <file name>" a line, every stem of the bank.
  std::string StemList() const;
  // Whether the music follows the page's audio clock now.
  bool running() const { return running_; }
  // Whether a decoded stem of `piece` is still wanted (a late one for a freed song is not).
  bool Wants(int piece) const;
  // Whether the clips of `piece` go in the songs' pool (a song's or an ending's).
  bool Paged(int piece) const;
  // A stem of `piece` arrived: the last one of a piece that plays tells how late it joined.
  void StemArrived(int piece);

 private:
  void Start(double contextFrame);
  void Stop();
  // Asks the page for the songs the music needs now and frees the others' clips.
  void KeepNeededStems();

  // Per piece of the bank, what the heap holds of it.
  enum class Held : uint8_t { None, Asked, Ready };
  struct PieceStems {
    bool song = false;   // decoded on demand; the rest always, but endings
    int endingOf = -1;   // the song whose ending this is: held with it (or while it plays)
    bool plays = false;  // a voice plays it or holds it paused (this frame)
    Held held = Held::None;
    int arrived = 0;     // stems decoded since asked
    double askedMs = 0;  // when the page was asked for them
  };

  platform::sound::SoundEngine& engine_;
  platform::sound::StemPlayback playback_;
  bool attached_ = false;
  bool running_ = false;
  int64_t offset_ = 0;  // clock sample s plays at context frame s + offset_
  std::vector<float> block_;
  std::vector<PieceStems> pieces_;  // sized once, on the first start
  std::vector<int> songOrder_;      // the switch's songs in its order: the order they play in
  int lastSong_ = -1;               // the song that played last (still, or until the next one)
  // The song that plays after `piece` (a song), or -1.
  int NextSong(int piece) const;
  int selected_ = -1;             // the piece the switch "Song" names
  bool selectionPending_ = true;  // and no song played since it was set
};

}  // namespace web
