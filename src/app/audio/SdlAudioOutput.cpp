/*
 * Plays the game's music through an SDL audio device and hands the device's timing to the stream.
 * Opening checks that the engine has a renderer, starts SDL audio if needed, refuses drivers that
 * keep no steady time, then tries two buffer sizes before starting the stream and unpausing the
 * device. From then on SDL's callback pulls samples from the stream on its own thread, while
 * opening, closing and offset changes come from outside it. Closing runs in the reverse order, and
 * a lost device goes through the same close and open path again.
 */
#include "app/audio/SdlAudioOutput.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "engine/Log.h"
#include "platform/preferences/Preferences.h"
#include "platform/sound/SoundEngine.h"

namespace {
constexpr engine::LogTopic kLog{"sound"};

constexpr const char* kSilent = ": the game runs without sound, its beat kept on the frame clock.";
}  // namespace

SdlAudioOutput::SdlAudioOutput(platform::sound::SoundEngine& engine)
    : engine_(engine), stream_(engine) {
  stream_.SetLostHandler([this] { OnDeviceLost(); });
}

void SdlAudioOutput::Say(engine::LogLevel level, const std::string& text) {
  // Kept even while quiet, because OnDeviceLost quotes it when the reopen fails.
  lastProblem_ = text;
  if (!quiet_) engine::Log::Write(level, kLog.name, text);
}

void SdlAudioOutput::OnDeviceLost() {
  // Close first: SDL_CloseAudioDevice returns once the callback has finished for good, so the
  // engine is the main thread's alone again before the stream stops. The subsystem is started
  // afresh so that the device list, and the default device, are new.
  const std::string was = driver_;
  Close();
  // Open's own messages are held back so that a lost device yields a single warning, whichever way
  // the reopen ends.
  quiet_ = true;
  Options again = options_;
  again.device = nullptr;  // the system's default output now
  const bool reopened = Open(again);
  quiet_ = false;
  if (reopened)
    kLog.Warning(
        "The sound device stopped playing (unplugged?); the music goes on on "
        "the default device of \"" +
        driver_ + "\".");
  else
    kLog.Warning(
        "The sound device stopped playing (unplugged?) and no other could be "
        "opened (" +
        lastProblem_ + ")" + kSilent);
}

// The callback uses stream_, so the device must be closed before the members are destroyed.
SdlAudioOutput::~SdlAudioOutput() {
  Close();
}

bool SdlAudioOutput::Open(const Options& options) {
  // Makes a second Open a clean restart: an earlier device and a subsystem started here are
  // released first.
  Close();
  options_ = options;
  // Checked before SDL is touched, so this failure leaves nothing to undo.
  if (!engine_.renderer()) {
    Say(engine::LogLevel::Warning,
        std::string("No sound device opened: nothing renders the music (see "
                    "the SoundFont or sound bank message above)") +
            kSilent);
    return false;
  }
  if (!SDL_WasInit(SDL_INIT_AUDIO)) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      Say(engine::LogLevel::Error,
          std::string("No sound: SDL's audio could not start (") + SDL_GetError() +
              "); check the sound system, or set SDL_AUDIODRIVER" + kSilent);
      return false;
    }
    // Set only when the subsystem was started here; audio that was already running is left up by
    // Close.
    ownsSubsystem_ = true;
  }
  const char* driver = SDL_GetCurrentAudioDriver();
  driver_ = driver ? driver : "";
  if (!options.acceptUnclockedDrivers && (driver_ == "dummy" || driver_ == "disk")) {
    Say(engine::LogLevel::Warning, "Sound driver \"" + driver_ +
                                       "\" is not a clock (it paces by millisecond sleeps): no "
                                       "sound device opened" +
                                       kSilent);
    Close();
    return false;
  }

  SDL_AudioSpec want{};
  want.freq = kSampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.callback = &SdlAudioOutput::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the hardware takes, so the callback always
  // sees 48 kHz float stereo in buffers of exactly the size asked for.
  for (int frames : {kPreferredFrames, kFallbackFrames}) {
    want.samples = static_cast<Uint16>(frames);
    device_ = SDL_OpenAudioDevice(options.device, 0, &want, &have, 0);
    if (device_ != 0) break;
    Say(engine::LogLevel::Warning, "Sound device refused " + std::to_string(frames) +
                                       "-frame buffers (" + SDL_GetError() + ")");
  }
  if (device_ == 0) {
    Say(engine::LogLevel::Error,
        std::string("No sound device could be opened (") + SDL_GetError() + ")" + kSilent);
    Close();
    return false;
  }

  SetOffsetMs(platform::Preferences::Current().values().audioOffsetMs);
  // The latency is in frames: 2 * 512 = 1024, about 21.3 ms at 48 kHz, or 2 * 1024 = 2048 with the
  // fallback size.
  stream_.Start(have.samples, static_cast<int64_t>(kLatencyBuffers) * have.samples);
  kLog.Info("Sound on \"" + driver_ + "\": " + std::to_string(have.freq) + " Hz, " +
            std::to_string(have.samples) + "-frame buffers, audio offset " +
            std::to_string(stream_.offsetMs()) + " ms.");
  // SDL opens devices paused, so no callback can reach the stream before Start has set it up.
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlAudioOutput::Close() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);  // returns once the callback has finished for good
    device_ = 0;
  }
  // Reached even when no device was opened, since Open's failure paths and repeated calls come
  // through here too.
  stream_.Stop();
  if (ownsSubsystem_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    ownsSubsystem_ = false;
  }
}

void SdlAudioOutput::SetOffsetMs(int ms) {
  // A preference of 700 becomes 500 and -620 becomes -500; the stream gets only the clamped value.
  const int clamped = std::clamp(ms, -kMaxOffsetMs, kMaxOffsetMs);
  if (clamped != ms)
    kLog.Warning("Audio offset " + std::to_string(ms) + " ms is outside +-" +
                 std::to_string(kMaxOffsetMs) + " ms: using " + std::to_string(clamped) +
                 " ms; fix \"audioOffsetMs\" in the preferences (or calibrate it in the options).");
  stream_.SetOffsetMs(clamped);
}

void SdlAudioOutput::Callback(void* self, unsigned char* bytes, int length) {
  auto* output = static_cast<SdlAudioOutput*>(self);
  // length is in bytes and a stereo float frame takes 8, so 4096 bytes are 512 frames.
  const int frames = length / static_cast<int>(2 * sizeof(float));
  output->stream_.Fill(reinterpret_cast<float*>(bytes), frames);
}
