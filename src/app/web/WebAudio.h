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
// Sound starts on the page's first touch, click or key (browsers allow no sound before one):
// until then, and whenever the context stops running (a phone's call, a closed device), the
// engine keeps its beat on the frame clock as a silent page would, and takes the context's
// clock (again) once it runs. The stems arrive as the page decodes them, the short ones first;
// a piece whose stems are not there yet plays on silently and joins in where it is.
class WebAudio final : public platform::sound::ReleaseGate {
 public:
  static constexpr int64_t kLeadFrames = 6000;  // 125 ms: two animation frames and a stall
  // At most this much is rendered in one frame (after a stall the rest is skipped).
  static constexpr int64_t kMaxBlockFrames = 2 * kLeadFrames;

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

 private:
  void Start(double contextFrame);
  void Stop();

  platform::sound::SoundEngine& engine_;
  platform::sound::StemPlayback playback_;
  bool attached_ = false;
  bool running_ = false;
  int64_t offset_ = 0;  // clock sample s plays at context frame s + offset_
  std::vector<float> block_;
};

}  // namespace web
