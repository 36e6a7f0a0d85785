#include "app/web/WebAudio.h"

#include <emscripten.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/Log.h"
#include "platform/preferences/Preferences.h"
#include "platform/sound/SoundEngine.h"
#include "platform/sound/StemClips.h"

namespace web {

namespace {
constexpr engine::LogTopic kLog{"sound"};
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
// clang-format on
}  // namespace

WebAudio::WebAudio(platform::sound::SoundEngine& engine)
    : engine_(engine), block_(static_cast<size_t>(2 * kMaxBlockFrames), 0.0f) {
  g_audio = this;
  // audio.js starts the sound on a touch from now on (one before this finds no bank to play).
  EM_ASM({
    if (Module.beatsweepAudio) Module.beatsweepAudio.gameReady = true;
  });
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
// is unknown.
extern "C" EMSCRIPTEN_KEEPALIVE int16_t* beatsweep_audio_clip(int piece, int stem, int frames,
                                                              int mono) {
  if (!web::g_audio) return nullptr;
  platform::sound::StemClip* clip =
      web::g_audio->playback().PrepareClip(piece, stem, frames, mono != 0);
  return clip ? clip->left.data() : nullptr;
}
extern "C" EMSCRIPTEN_KEEPALIVE int16_t* beatsweep_audio_clip_right(int piece, int stem) {
  if (!web::g_audio) return nullptr;
  platform::sound::StemClip* clip = web::g_audio->playback().FindClip(piece, stem);
  return clip && !clip->right.empty() ? clip->right.data() : nullptr;
}
