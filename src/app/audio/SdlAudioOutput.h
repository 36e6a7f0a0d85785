#pragma once

#include <cstdint>
#include <string>

#include "engine/Log.h"
#include "platform/sound/DeviceStream.h"

namespace platform::sound {
class SoundEngine;
}

// The music on the computer's sound device, through SDL2's audio callback: 48 kHz, stereo,
// 32-bit float, an explicit buffer of 512 frames (10.7 ms), 1024 if the device refuses 512,
// never SDL's default size (4096 frames, 85 ms, when asked for 0). The callback renders the
// mix through the engine, so the device's clock drives the music; callbacks reach the game
// when their sample is heard (DeviceStream), two buffers after it was handed over plus the
// player's audio offset ("audioOffsetMs" in the preferences, which the window keeps applied).
//
// SDL's "dummy" and "disk" drivers call back on whole-millisecond sleeps, drifting up to 4%
// from real time: they are no clock, so Open refuses them (the game keeps its beat on the null
// output) unless a test asks for them. No device, no driver, no renderer: one log line, Open
// returns false and the engine stays on the null output, silent but keeping time.
//
// A device that goes away while the game plays (headphones unplugged) stops calling back; the
// stream notices within half a second (DeviceStream), and the output then closes it and opens
// the system's default device instead. When there is none the game goes on silent on the frame
// clock. Either way: one warning line, and the beat and the run go on.
//
//   SdlAudioOutput audio(session.sound());
//   audio.Open();          // after the renderer is attached
//   ...                    // the game loop
//   audio.Close();         // before the sound engine goes
class SdlAudioOutput {
 public:
  static constexpr int kSampleRate = 48000;
  static constexpr int kPreferredFrames = 512;
  static constexpr int kFallbackFrames = 1024;
  // ALSA double-buffers: a frame handed over is heard about two buffers later.
  static constexpr int kLatencyBuffers = 2;
  static constexpr int kMaxOffsetMs = 500;

  struct Options {
    const char* device = nullptr;         // null: the system's default output
    bool acceptUnclockedDrivers = false;  // tests: let "dummy" and "disk" run the callback
  };

  explicit SdlAudioOutput(platform::sound::SoundEngine& engine);
  ~SdlAudioOutput();
  SdlAudioOutput(const SdlAudioOutput&) = delete;
  SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

  bool Open() { return Open(Options{}); }
  bool Open(const Options& options);
  // Stops the callback (waits for it to return) and gives the clock back to the null output.
  void Close();
  bool isOpen() const { return device_ != 0; }

  int bufferFrames() const { return stream_.bufferFrames(); }
  const std::string& driver() const { return driver_; }
  // Positive: the game hears the beat later (hardware with latency of its own).
  void SetOffsetMs(int ms);
  int offsetMs() const { return stream_.offsetMs(); }
  platform::sound::DeviceStream& stream() { return stream_; }

 private:
  static void Callback(void* self, unsigned char* bytes, int length);
  // Logs unless a reopen after a lost device is trying quietly; keeps the text either way.
  void Say(engine::LogLevel level, const std::string& text);
  void OnDeviceLost();

  platform::sound::SoundEngine& engine_;
  platform::sound::DeviceStream stream_;
  uint32_t device_ = 0;
  bool ownsSubsystem_ = false;
  std::string driver_;
  Options options_;
  bool quiet_ = false;
  std::string lastProblem_;
};
