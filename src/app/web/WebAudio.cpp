#include "app/web/WebAudio.h"

#include <emscripten.h>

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
// Fetches the files of `piece`'s stems without decoding them (the browser's caches keep them for
// when the piece is wanted).
EM_JS(void, beatsweep_audio_fetch_ahead, (int piece), {
  var a = Module.beatsweepAudio;
  if (a && a.fetchAhead) a.fetchAhead(piece);
});
// The stems of `piece` are no longer wanted: the page drops those still waiting to decode.
EM_JS(void, beatsweep_audio_drop, (int piece), {
  var a = Module.beatsweepAudio;
  if (a && a.drop) a.drop(piece);
});
// What the clips take now, for the page's figures (and its test): clipBytes, its peak, and the
// heap's size (which never shrinks: its peak).
EM_JS(void, beatsweep_audio_held, (double bytes), {
  var a = Module.beatsweepAudio;
  if (!a) return;
  a.clipBytes = bytes;
  a.peakClipBytes = Math.max(a.peakClipBytes || 0, bytes);
  a.heapBytes = HEAP8.length;
});
// clang-format on
}  // namespace

WebAudio::WebAudio(platform::sound::SoundEngine& engine)
    : engine_(engine), block_(static_cast<size_t>(2 * kMaxBlockFrames), 0.0f) {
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
  // One song in the heap at a time (a song's clips are 40 to 90 MB; two at once took the page
  // past 150 MB): while a song plays, only it; when none plays, the one that plays next (the
  // switch's until a song played, then the one after the last). The next song's files are
  // fetched while the one before plays, and decoded in the gap between the two: the stage-clear
  // sequence stops the song (its ending rings on) several seconds before the next one starts,
  // and a song's stems decode in about a second (a start without that gap, a restart after a
  // loss, joins late and the console says how late).
  if (playingSong >= 0) lastSong_ = playingSong;
  const int upcoming = playingSong >= 0 ? -1 : selectionPending_ ? selected : NextSong(lastSong_);
  const int ahead = playingSong >= 0 ? NextSong(playingSong) : -1;
  // A song's ending (it plays when the song is stopped at a stage clear) is held with its song,
  // and while it plays: the next song decodes while the ending rings.
  const auto songNeeded = [this, upcoming](int song) {
    return pieces_[static_cast<size_t>(song)].plays || song == upcoming;
  };
  for (size_t i = 0; i < pieces_.size(); ++i) {
    PieceStems& p = pieces_[i];
    const int piece = static_cast<int>(i);
    const bool needed = p.song            ? songNeeded(piece)
                        : p.endingOf >= 0 ? p.plays || songNeeded(p.endingOf)
                                          : true;
    if (piece == ahead && !p.fetched) {
      p.fetched = true;
      beatsweep_audio_fetch_ahead(piece);
    }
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
      beatsweep_audio_held(bytes);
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

bool WebAudio::RoomFor(int piece) const {
  if (!Wants(piece) || !pieces_[static_cast<size_t>(piece)].song) return true;
  for (size_t i = 0; i < pieces_.size(); ++i)
    if (static_cast<int>(i) != piece && pieces_[i].song && pieces_[i].held != Held::None)
      return false;
  return true;
}

bool WebAudio::Wants(int piece) const {
  return piece >= 0 && static_cast<size_t>(piece) < pieces_.size() &&
         pieces_[static_cast<size_t>(piece)].held != Held::None;
}

void WebAudio::StemArrived(int piece) {
  beatsweep_audio_held(static_cast<double>(playback_.clipBytes()));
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

// Room for a decoded stem of `frames` frames, 16-bit, one channel when `mono`: the left (or
// only) channel's samples; beatsweep_audio_clip_right gives the right's. Null when the stem
// is unknown or no longer wanted (a song freed while it decoded), or, for a song, while another
// song's clips are still held (RoomFor: audio.js asks again). Then, once filled,
// beatsweep_audio_arrived.
extern "C" EMSCRIPTEN_KEEPALIVE int16_t* beatsweep_audio_clip(int piece, int stem, int frames,
                                                              int mono) {
  if (!web::g_audio || !web::g_audio->Wants(piece) || !web::g_audio->RoomFor(piece)) return nullptr;
  platform::sound::StemClip* clip =
      web::g_audio->playback().PrepareClip(piece, stem, frames, mono != 0);
  return clip ? clip->left.data() : nullptr;
}
// Where channel 0 (left or only) or 1 (right) of the clip of (piece, stem) is now, or null when
// the clip no longer has `frames` frames there (freed meanwhile). audio.js fills the clip in
// slices and asks before each one.
extern "C" EMSCRIPTEN_KEEPALIVE int16_t* beatsweep_audio_clip_data(int piece, int stem, int channel,
                                                                   int frames) {
  if (!web::g_audio || !web::g_audio->Wants(piece)) return nullptr;
  platform::sound::StemClip* clip = web::g_audio->playback().FindClip(piece, stem);
  if (!clip) return nullptr;
  std::vector<int16_t>& samples = channel == 0 ? clip->left : clip->right;
  return samples.size() == static_cast<size_t>(frames) ? samples.data() : nullptr;
}
extern "C" EMSCRIPTEN_KEEPALIVE int beatsweep_audio_wants(int piece) {
  return web::g_audio && web::g_audio->Wants(piece) ? 1 : 0;
}
extern "C" EMSCRIPTEN_KEEPALIVE void beatsweep_audio_arrived(int piece) {
  if (web::g_audio) web::g_audio->StemArrived(piece);
}
