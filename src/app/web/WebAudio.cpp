#include "app/web/WebAudio.h"

#include <emscripten.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "platform/preferences/Preferences.h"
#include "platform/sound/SoundEngine.h"
#include "platform/sound/StemClips.h"

namespace web {

namespace {
constexpr engine::LogTopic kLog{"sound"};
constexpr const char* kSongSwitch = "Song";
WebAudio* g_audio = nullptr;

// clang-format off
// The context's current frame (its currentTime at 48 kHz), or -1 while it is not running.
EM_JS(double, beatsweep_audio_now, (), {
  var a = Module.beatsweepAudio;
  if (!a || !a.ctx || a.ctx.state !== "running" || !a.node) return -1;
  return a.ctx.currentTime * 48000;
});
// How long after its frame a block is heard: the output's latency, in frames.
EM_JS(double, beatsweep_audio_latency, (), {
  var a = Module.beatsweepAudio;
  if (!a || !a.ctx) return 0;
  return ((a.ctx.outputLatency || 0) + (a.ctx.baseLatency || 0)) * 48000;
});
// Posts `frames` interleaved stereo frames at HEAPF32[ptr / 4] to the worklet, to play from
// context frame `at`.
EM_JS(void, beatsweep_audio_post, (const float* ptr, int frames, double at), {
  var a = Module.beatsweepAudio;
  if (!a || !a.node) return;
  var data = HEAPF32.slice(ptr >> 2, (ptr >> 2) + 2 * frames);
  a.node.port.postMessage({at: at, data: data}, [data.buffer]);
  a.blocks++;
});
// Asks the page to decode the stems of `piece` (shell/audio.js queues them, smallest first).
EM_JS(void, beatsweep_audio_want, (int piece), {
  var a = Module.beatsweepAudio;
  if (a && a.want) a.want(piece);
});
// The stems of `piece` are no longer wanted: the page drops those still waiting to decode.
EM_JS(void, beatsweep_audio_drop, (int piece), {
  var a = Module.beatsweepAudio;
  if (a && a.drop) a.drop(piece);
});
// What the clips take now, for the page's figures (and its test): clipBytes, its peak, the songs'
// pool (poolBytes made, of them poolTakenBytes in clips), what the heap's allocator hands out
// (mallocBytes) and the heap's size (which never shrinks: its peak).
EM_JS(void, beatsweep_audio_held, (double bytes, double poolBytes, double poolTaken, double used), {
  var a = Module.beatsweepAudio;
  if (!a) return;
  a.clipBytes = bytes;
  a.peakClipBytes = Math.max(a.peakClipBytes || 0, bytes);
  a.poolBytes = poolBytes;
  a.poolTakenBytes = poolTaken;
  a.mallocBytes = used;
  a.heapBytes = HEAP8.length;
});
// clang-format on

// What the heap's allocator hands out, asked at most once a second (it walks the whole heap).
double AllocatedBytes() {
  static double bytes = 0, askedMs = -1e9;
  const double now = emscripten_get_now();
  if (now - askedMs >= 1000) {
    bytes = static_cast<double>(mallinfo().uordblks);
    askedMs = now;
  }
  return bytes;
}

void TellHeld(const platform::sound::StemPlayback& playback) {
  constexpr double kPageBytes = platform::sound::StemClip::kPageFrames * 2.0;
  const platform::sound::ClipPages* pages = playback.pages();
  beatsweep_audio_held(static_cast<double>(playback.clipBytes()),
                       pages ? kPageBytes * static_cast<double>(pages->made()) : 0,
                       pages ? kPageBytes * static_cast<double>(pages->taken()) : 0,
                       AllocatedBytes());
}
}  // namespace

WebAudio::WebAudio(platform::sound::SoundEngine& engine)
    : engine_(engine), block_(static_cast<size_t>(2 * kMaxBlockFrames), 0.0f) {
  playback_.UsePages(kSongPoolBytes / (platform::sound::StemClip::kPageFrames * 2));
  g_audio = this;
}

WebAudio::~WebAudio() {
  if (running_) Stop();
  if (attached_) engine_.SetRenderer(nullptr);
  g_audio = nullptr;
}

void WebAudio::Start(double contextFrame) {
  if (!attached_) {
    // The renderer joins a run in progress: it picks up what already plays (the menu's loop).
    engine_.SetRenderer(&playback_);
    playback_.Adopt(engine_.sequencer());
    attached_ = true;
  } else {
    playback_.Adopt(engine_.sequencer());
  }
  offset_ = static_cast<int64_t>(contextFrame) + kLeadFrames - engine_.clock();
  engine_.SetReleaseGate(this);
  engine_.SetClockFromDevice(true);
  running_ = true;
  kLog.Info("the music follows the page's audio clock");
}

void WebAudio::Stop() {
  engine_.SetClockFromDevice(false);
  engine_.SetReleaseGate(nullptr);
  running_ = false;
  kLog.Info("the page's audio stopped; the beat keeps time on the frame clock");
}

void WebAudio::RenderAhead() {
  // The stems are fetched and decoded before the sound may start (the menu waits for a first
  // touch with its music ready).
  KeepNeededStems();
  const double now = beatsweep_audio_now();
  if (now < 0) {
    if (running_) Stop();
    return;
  }
  if (!running_) {
    // Re-attached after a stop: a fresh SetBank forgets the old stems' state, so the mixer
    // starts from what the sequencer plays now.
    if (attached_) {
      engine_.SetRenderer(nullptr);
      attached_ = false;
    }
    Start(now);
  }
  const auto current = static_cast<int64_t>(now);
  // Behind what the context already plays (a stall, a tab in the background): skip ahead, the
  // frames in between are silent.
  if (engine_.clock() + offset_ < current) offset_ = current + kLeadFrames - engine_.clock();
  const int64_t frames =
      std::min(kMaxBlockFrames, current + kLeadFrames - (engine_.clock() + offset_));
  if (frames <= 0) return;
  const int64_t first = engine_.clock();
  engine_.Advance(frames, block_.data());
  const int64_t pagesBefore = playback_.pages()->taken();
  playback_.GiveBackPlayed();
  if (playback_.pages()->taken() != pagesBefore) TellHeld(playback_);
  beatsweep_audio_post(block_.data(), static_cast<int>(frames),
                       static_cast<double>(first + offset_));
}

void WebAudio::KeepNeededStems() {
  const platform::sound::SoundBank& bank = engine_.bank();
  if (pieces_.size() != bank.pieces().size()) {
    // The first start (the page's bank never changes): the songs are the pieces the switch
    // "Song" names; they alone are decoded on demand.
    pieces_.assign(bank.pieces().size(), {});
    const int group = bank.FindSwitch(kSongSwitch);
    if (group >= 0)
      for (const std::string& state : bank.switches()[static_cast<size_t>(group)].states) {
        const int p = bank.FindPiece(state);
        if (p >= 0) {
          pieces_[static_cast<size_t>(p)].song = true;
          songOrder_.push_back(p);
          const int ending = bank.pieces()[static_cast<size_t>(p)].ending;
          if (ending >= 0 && static_cast<size_t>(ending) < pieces_.size())
            pieces_[static_cast<size_t>(ending)].endingOf = p;
        }
      }
  }
  // Playing or paused: a voice holds it.
  for (PieceStems& p : pieces_) p.plays = false;
  bool songPlays = false;
  int playingSong = -1;
  const platform::sound::Sequencer& sequencer = engine_.sequencer();
  for (int v = 0; v < platform::sound::Sequencer::kMaxVoices; ++v) {
    const platform::sound::Sequencer::Voice& voice = sequencer.voice(v);
    if (!voice.active || voice.piece < 0 || static_cast<size_t>(voice.piece) >= pieces_.size())
      continue;
    PieceStems& p = pieces_[static_cast<size_t>(voice.piece)];
    p.plays = true;
    if (p.song) {
      songPlays = true;
      playingSong = voice.piece;
    }
  }
  // The switch's song is the next to play until a song plays: the page's first (its default,
  // the tutorial) or the one the game set since. Once a song played, the switch may still name
  // an old one (the game sets it only for a count-in): decoding that again would hold a second
  // song for nothing.
  const int selected = bank.FindPiece(engine_.switchState(kSongSwitch));
  if (selected != selected_) {
    selected_ = selected;
    selectionPending_ = true;
  }
  if (songPlays) selectionPending_ = false;
  // The songs' clips (and their endings') live in one pool of pages (kSongPoolBytes) that a
  // song gives back as it plays: while a song plays, the one after it is made in the pages the
  // song has played (each stem once the pool has room for all of it), so it is ready when it
  // starts. The playing song comes first: while its own clips are not all there (a song started
  // again from its start, whose played pages are gone), the next one is not made, and what was
  // made of it goes. When no song plays, the one that plays next (the switch's until a song
  // played, then the one after the last).
  if (playingSong >= 0) lastSong_ = playingSong;
  bool playingReady = true;
  if (playingSong >= 0) {
    PieceStems& playing = pieces_[static_cast<size_t>(playingSong)];
    if (playing.held == Held::Ready && playback_.LacksPlayed(playingSong)) {
      // Started again: its clips are made again, from the start (it joins late).
      kLog.Info(bank.pieces()[static_cast<size_t>(playingSong)].name +
                " started again without the part it played: its clips are made again");
      playing.held = Held::Asked;
      playing.arrived = 0;
      playing.askedMs = emscripten_get_now();
      beatsweep_audio_want(playingSong);
    }
    playingReady = playing.held == Held::Ready;
  }
  const int upcoming = playingSong >= 0 ? -1 : selectionPending_ ? selected : NextSong(lastSong_);
  const int ahead = playingSong >= 0 && playingReady ? NextSong(playingSong) : -1;
  // A song's ending (it plays when the song is stopped at a stage clear) is held with its song,
  // made once the song is (so the largest song alone fills the pool: its ending takes the first
  // pages it gives back), and while it plays.
  const auto songNeeded = [this, upcoming, ahead](int song) {
    return pieces_[static_cast<size_t>(song)].plays || song == upcoming || song == ahead;
  };
  const auto endingNeeded = [this, &songNeeded](const PieceStems& ending) {
    return ending.plays || ending.held != Held::None ||
           (songNeeded(ending.endingOf) &&
            pieces_[static_cast<size_t>(ending.endingOf)].held == Held::Ready);
  };
  for (size_t i = 0; i < pieces_.size(); ++i) {
    PieceStems& p = pieces_[i];
    const int piece = static_cast<int>(i);
    const bool needed = p.song            ? songNeeded(piece)
                        : p.endingOf >= 0 ? endingNeeded(p) && (p.plays || songNeeded(p.endingOf))
                                          : true;
    if (needed && p.held == Held::None) {
      p.held = Held::Asked;
      p.arrived = 0;
      p.askedMs = emscripten_get_now();
      beatsweep_audio_want(piece);
    } else if (!needed && p.held != Held::None && playback_.FreeClips(piece)) {
      const bool ready = p.held == Held::Ready;
      p.held = Held::None;
      beatsweep_audio_drop(piece);
      const auto bytes = static_cast<double>(playback_.clipBytes());
      TellHeld(playback_);
      char line[160];
      std::snprintf(line, sizeof line, "%s's stems %s; the clips now take %.1f MB",
                    bank.pieces()[i].name.c_str(), ready ? "freed" : "no longer wanted",
                    bytes / 1e6);
      kLog.Info(line);
    }
  }
}

int WebAudio::NextSong(int piece) const {
  // The game plays its songs in the switch's order and then loops over all but the first (the
  // tutorial, played once): Song_Tutorial, Song_1, Song_2, Song_3, Song_1, ...
  const auto at = std::find(songOrder_.begin(), songOrder_.end(), piece);
  if (piece < 0 || at == songOrder_.end() || songOrder_.size() < 2) return -1;
  if (at + 1 != songOrder_.end()) return *(at + 1);
  return songOrder_[1];
}

bool WebAudio::Paged(int piece) const {
  if (piece < 0 || static_cast<size_t>(piece) >= pieces_.size()) return false;
  const PieceStems& p = pieces_[static_cast<size_t>(piece)];
  return (p.song || p.endingOf >= 0) && !engine_.bank().pieces()[static_cast<size_t>(piece)].loop;
}

bool WebAudio::Wants(int piece) const {
  return piece >= 0 && static_cast<size_t>(piece) < pieces_.size() &&
         pieces_[static_cast<size_t>(piece)].held != Held::None;
}

void WebAudio::StemArrived(int piece) {
  TellHeld(playback_);
  if (!Wants(piece)) return;
  PieceStems& p = pieces_[static_cast<size_t>(piece)];
  const platform::sound::SoundBank::Piece& bankPiece =
      engine_.bank().pieces()[static_cast<size_t>(piece)];
  if (++p.arrived < static_cast<int>(bankPiece.stems.size()) || p.held == Held::Ready) return;
  p.held = Held::Ready;
  if (!p.song) return;
  // How far the song already is: it joins there (the engine renders kLead ahead of the ear).
  int64_t position = -1;
  const platform::sound::Sequencer& sequencer = engine_.sequencer();
  for (int v = 0; v < platform::sound::Sequencer::kMaxVoices; ++v) {
    const platform::sound::Sequencer::Voice& voice = sequencer.voice(v);
    if (voice.active && voice.piece == piece && voice.pass == 0) position = voice.position;
  }
  char line[200];
  const double ms = emscripten_get_now() - p.askedMs;
  const double clipsMb = static_cast<double>(playback_.clipBytes()) / 1e6;
  if (position < 0) {
    std::snprintf(line, sizeof line,
                  "%s's %zu stems decoded in %.0f ms, before it plays (the clips take %.1f MB)",
                  bankPiece.name.c_str(), bankPiece.stems.size(), ms, clipsMb);
    kLog.Info(line);
    return;
  }
  // The song started first: the player heard it without its instruments until now (the
  // position less the lead the engine renders ahead of the ear).
  const double late =
      std::max(0.0, static_cast<double>(position - kLeadFrames) / platform::sound::kSampleRate);
  std::snprintf(line, sizeof line,
                "%s joined %.2f s late: its %zu stems took %.0f ms to decode (the clips take "
                "%.1f MB)",
                bankPiece.name.c_str(), late, bankPiece.stems.size(), ms, clipsMb);
  kLog.Warning(line);
}

std::string WebAudio::StemList() const {
  const platform::sound::SoundBank& bank = engine_.bank();
  std::string list;
  for (size_t p = 0; p < bank.pieces().size(); ++p)
    for (size_t s = 0; s < bank.pieces()[p].stems.size(); ++s)
      list += std::to_string(p) + " " + std::to_string(s) + " " +
              platform::sound::StemClip::FileName(bank, static_cast<int>(p), static_cast<int>(s)) +
              "\n";
  return list;
}

int64_t WebAudio::ReleaseSample() const {
  const double now = beatsweep_audio_now();
  if (now < 0) return engine_.clock();
  const int64_t heard = static_cast<int64_t>(now - beatsweep_audio_latency()) - offset_;
  const int64_t audioOffset =
      static_cast<int64_t>(platform::Preferences::Current().values().audioOffsetMs) * 48;
  return heard - playback_.latencyFrames() - audioOffset;
}

}  // namespace web

// ---- what shell/audio.js calls

// The stems the page should decode, one a line: "<piece> <stem> <file name>" (free it).
extern "C" EMSCRIPTEN_KEEPALIVE char* beatsweep_audio_stems() {
  std::string list;
  if (web::g_audio) list = web::g_audio->StemList();
  return strdup(list.c_str());
}

// Room for a stem of `frames` frames, 16-bit, one channel when `mono`, for shell/audio.js to
// fill (beatsweep_audio_clip_data), cleared. Null when the stem is unknown or no longer wanted
// (a song freed meanwhile), or, for a song, while the songs' pool has too few pages free
// (audio.js asks again). Asked before a stem is decoded (its size read from its file) and again
// after, with the decoded size when that differs. Then, once filled, beatsweep_audio_arrived.
extern "C" EMSCRIPTEN_KEEPALIVE int beatsweep_audio_clip(int piece, int stem, int frames,
                                                         int mono) {
  if (!web::g_audio || !web::g_audio->Wants(piece)) return 0;
  return web::g_audio->playback().PrepareClip(piece, stem, frames, mono != 0,
                                              web::g_audio->Paged(piece))
             ? 1
             : 0;
}
namespace {
int64_t g_run = 0;
}  // namespace
// Where frame `at` of channel 0 (left or only) or 1 (right) of the clip of (piece, stem) is
// now, beatsweep_audio_clip_run() frames of it in a row; null with a run of 0 when the clip no
// longer has `frames` frames (freed or made again meanwhile), null with a run to skip where its
// song played on past pages while they arrived (and gave them back). audio.js fills the clip in
// slices and asks before each run.
extern "C" EMSCRIPTEN_KEEPALIVE int16_t* beatsweep_audio_clip_data(int piece, int stem, int channel,
                                                                   int frames, int at) {
  g_run = 0;
  if (!web::g_audio || !web::g_audio->Wants(piece)) return nullptr;
  platform::sound::StemClip* clip = web::g_audio->playback().FindClip(piece, stem);
  if (!clip || clip->frames() != frames) return nullptr;
  return clip->Samples(channel, at, g_run);
}
extern "C" EMSCRIPTEN_KEEPALIVE int beatsweep_audio_clip_run() {
  return static_cast<int>(g_run);
}
extern "C" EMSCRIPTEN_KEEPALIVE int beatsweep_audio_wants(int piece) {
  return web::g_audio && web::g_audio->Wants(piece) ? 1 : 0;
}
extern "C" EMSCRIPTEN_KEEPALIVE void beatsweep_audio_arrived(int piece) {
  if (web::g_audio) web::g_audio->StemArrived(piece);
}
