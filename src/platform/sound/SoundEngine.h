#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/SceneObject.h"
#include "engine/World.h"
#include "platform/sound/EngineCommand.h"
#include "platform/sound/FrameSink.h"
#include "platform/sound/LatestValue.h"
#include "platform/sound/NullOutput.h"
#include "platform/sound/PostLog.h"
#include "platform/sound/PostingSlots.h"
#include "platform/sound/QueuedCallback.h"
#include "platform/sound/ReleaseGate.h"
#include "platform/sound/Sequencer.h"
#include "platform/sound/SequencerListener.h"
#include "platform/sound/SoundBank.h"
#include "platform/sound/SoundRenderer.h"
#include "platform/sound/SoundTypes.h"
#include "platform/sound/SpscRing.h"

namespace platform::sound {

// The interactive music engine the game talks to: events posted by name, game parameters,
// switches, and the music-sync callbacks of the pieces it plays.
//
// Time: the sequencer's sample clock (48 kHz). With no device, the engine is its own output
// (NullOutput): each frame's pump moves the clock by the frame's real delta, and with a frame
// sink (a WAV file) it also renders that stretch on the main thread, so the file is the same
// on every run. A device instead calls Advance from its audio thread with the buffers it wants
// filled, after SetClockFromDevice(true).
//
// Threads: the game's calls (Post, SetParameter, SetSwitch, the read access) belong to the
// main thread. What they change on the timeline travels as plain commands through a fixed ring
// to whoever advances the clock; with the null output that is the main thread itself and the
// commands take effect before the call returns, with a device they take effect at the start of
// the next buffer. The path of Advance takes no lock and allocates nothing (given a renderer
// that does neither): commands in, cues out to the renderer, callbacks out through a second
// ring, and a published copy of the voices for playing() and clock().
//
// Callbacks: each cue a posting asked for is queued with its sample time and delivered by the
// pump at the start of a frame, on the main thread, in sample order. With a device and a
// release gate, a callback waits until the gate says its sample is being heard. A callback
// whose game object has been destroyed is dropped, never called. A callback may post events;
// what those produce is delivered at a later pump.
//
// Failures never throw: a missing or damaged bank is logged and leaves an engine that runs
// silently and knows no events; an unknown event, parameter, group or state is logged and
// changes nothing.
class SoundEngine : public engine::FramePump, private SequencerListener {
 public:
  static constexpr size_t kPostLogSize = PostLog::kSize;
  static constexpr int kChannels = 2;  // Advance's output is interleaved stereo
  // Posts with callbacks that can be alive at once (a piece, its count-in, and room to spare).
  static constexpr int kMaxPostings = PostingSlots::kMaxPostings;
  // A frame sink is fed in blocks of at most this many frames.
  static constexpr int64_t kSinkBlockFrames = 1024;

  using PostRecord = PostLog::Record;

  struct PlayingPiece {
    int piece = -1;
    std::string_view name;
    PlayingId id = 0;
    int64_t position = 0;           // samples from the piece's start
    int64_t positionFromEntry = 0;  // samples from the entry cue (negative before it)
    int32_t pass = 0;
    bool paused = false;
  };

  SoundEngine();
  ~SoundEngine() override;
  SoundEngine(const SoundEngine&) = delete;
  SoundEngine& operator=(const SoundEngine&) = delete;

  // ---- bank
  // The assets folder's sound/bank.json (see AssetPath: BEATSWEEP_ASSET_DIR moves it).
  static std::string DefaultBankPath();
  // Replaces the bank (stopping everything). On failure logs each problem and keeps no bank.
  // Refused (logged) while a device drives the clock: stop the device first.
  bool LoadBank(const std::string& path);
  // As above; when the file cannot be used, logs why and loads `fallbackJson` instead (the
  // game's FallbackBank: the shipped bank compiled in), so the beat goes on. Returns whether the
  // file itself was loaded.
  bool LoadBank(const std::string& path, std::string_view fallbackJson);
  bool LoadBankText(std::string_view json, std::string_view source);
  bool hasBank() const { return bank_.has_value(); }
  // The loaded bank; an empty one when none is loaded.
  const SoundBank& bank() const;

  // ---- the frame loop
  // Registers the pump with `world`, so each frame moves the clock and delivers callbacks.
  // Detach (or destroy the engine) before the World goes.
  void AttachTo(engine::World& world);
  void Detach();

  // Advances the clock by the frame's real time (unless a device drives it), rendering into
  // the frame sink if there is one, then delivers the callbacks that are due.
  void Pump(double realDelta) override;
  // Moves the clock on by `frames`. With `out`, also renders that many interleaved stereo
  // frames into it (silence without a renderer). Tests and devices call it directly; with a
  // device, only the device's thread may.
  void Advance(int64_t frames, float* out = nullptr);
  // Calls the queued callbacks that are due, oldest first: all of them, or with a device and a
  // release gate those up to the gate's sample. The pump does this at the start of each frame.
  void DeliverCallbacks();
  // As above, up to and including clock sample `lastSample`.
  void DeliverCallbacksUpTo(int64_t lastSample);

  // Main thread, while no device is calling Advance: who moves the clock from now on.
  void SetClockFromDevice(bool fromDevice);
  bool clockFromDevice() const { return clockFromDevice_; }
  // With a device: what decides when callbacks are due (null: as soon as they are queued).
  void SetReleaseGate(const ReleaseGate* gate) { releaseGate_ = gate; }
  // Asked at the start of every Pump (main thread); null for none. May be changed from inside
  // its own CheckDevice.
  void SetDeviceWatch(DeviceWatch* watch) { deviceWatch_ = watch; }
  // Null detaches. The renderer then receives notes and every span of the clock. Refused
  // (logged) while a device drives the clock.
  void SetRenderer(SoundRenderer* renderer);
  SoundRenderer* renderer() const { return renderer_; }
  // With the null output: each pump renders its frames and hands them to `sink` (null: the
  // pump only keeps time). Needs a renderer to make sound; without one the sink gets silence.
  void SetFrameSink(FrameSink* sink);

  // ---- what the game calls
  // Posts an event on a game object. The object's handle decides whether callbacks may still
  // be delivered: none after it is destroyed. Returns 0 when nothing was posted.
  PlayingId Post(std::string_view event, engine::ObjectHandle owner);
  // As above, and reports the kinds in `callbackMask` (CallbackKind bits) of the pieces the
  // event starts to `callback`, with `cookie`.
  PlayingId Post(std::string_view event, engine::ObjectHandle owner, uint32_t callbackMask,
                 SoundCallback callback, std::string cookie);
  // As above with a cookie already shared (no copy of its text).
  PlayingId Post(std::string_view event, engine::ObjectHandle owner, uint32_t callbackMask,
                 SoundCallback callback, Cookie cookie);
  // Values are clamped to the parameter's range (0..100 in our bank). Returns false when nothing
  // changed because the name is unknown or the value is not a number.
  bool SetParameter(std::string_view name, float value);
  bool SetSwitch(std::string_view group, std::string_view state);

  // ---- read access (main thread: tests, tools)
  // The clock as last published by whoever advances it.
  int64_t clock() const { return clock_.load(std::memory_order_acquire); }
  // The newest clock sample whose callbacks may reach the game now: the release gate's while a
  // device drives the clock (the sample being heard, less the renderer's latency and the
  // player's audio offset), else the clock itself. A tap timed by it and a beat by its
  // callback's sample are on one clock (the audio-offset calibration compares the two).
  int64_t releaseSample() const {
    return clockFromDevice_ && releaseGate_ ? releaseGate_->ReleaseSample() : clock();
  }
  std::optional<float> parameter(std::string_view name) const;
  // The current state of the group; empty for an unknown group.
  std::string_view switchState(std::string_view group) const;
  // The newest piece on the bus, playing or paused, as last published; its position is the one
  // it has at clock().
  std::optional<PlayingPiece> playing(std::string_view bus) const;
  // Posts of the event since the bank was loaded.
  uint64_t postCount(std::string_view event) const;
  // The last posts, newest first: back = 0 is the latest. Null past the log.
  const PostRecord* recentPost(size_t back) const;
  uint64_t totalPosts() const { return postLog_.total(); }
  size_t pendingCallbacks() const { return queue_.size(); }
  uint64_t droppedCallbacks() const { return queue_.dropped(); }
  // The timeline itself: only with the null output (a device's thread is changing it).
  const Sequencer& sequencer() const { return sequencer_; }

 private:
  struct VoiceView {
    bool active = false;
    bool paused = false;
    int32_t piece = -1;
    PlayingId id = 0;
    uint64_t serial = 0;
    int64_t position = 0;
    int32_t pass = 0;
  };
  // The voices as of clock sample `clock`, the last time they changed (see Publish).
  struct Published {
    int64_t clock = 0;
    std::array<VoiceView, Sequencer::kMaxVoices> voices{};
  };

  // ---- main thread
  bool InstallBank(std::optional<SoundBank> bank, const std::string& source,
                   const std::vector<std::string>& errors);
  void ResetPieceParameters(int piece, std::vector<float>& values) const;
  // Pushes `commands` all or none; false (logged) when the ring has no room for them.
  bool Send(std::span<const EngineCommand> commands);
  void RenderToSink(int64_t frames);

  // ---- whoever advances the clock
  void OnCue(const SequencerCue& cue) override;
  void OnSpan(int64_t firstSample, int64_t frames) override;
  void ApplyCommands();
  void DropSlotRef(int32_t slot);
  void StopBusWithEndings(int bus, PlayingId id);
  void RetryReleases();
  void Publish();

  // Main thread.
  std::optional<SoundBank> bank_;
  std::string bankSource_;
  std::vector<float> parameters_;
  std::vector<int> switchStates_;
  PostingSlots postings_;
  PlayingId nextId_ = 1;
  PostLog postLog_;
  engine::World* world_ = nullptr;
  uint64_t worldSerial_ = 0;  // world_'s serial: a later World at the same address is not it
  NullOutput nullOutput_;
  bool clockFromDevice_ = false;
  const ReleaseGate* releaseGate_ = nullptr;
  DeviceWatch* deviceWatch_ = nullptr;
  FrameSink* frameSink_ = nullptr;
  std::vector<float> sinkBuffer_;
  mutable LatestValue<Published> published_;  // reader side

  // Between the two. The main thread pushes a handful of commands a frame and a device drains
  // them every buffer, so the 512 command slots only fill when the device has stopped calling
  // back. Callbacks: a beat, a bar and a few cues per piece and buffer, far below 1024.
  SpscRing<EngineCommand> commands_{512};
  SpscRing<QueuedCallback> queue_{1024};
  std::atomic<int64_t> clock_{0};

  // Whoever advances the clock.
  Sequencer sequencer_;
  SoundRenderer* renderer_ = nullptr;
  std::vector<float> renderParameters_;
  std::array<int32_t, Sequencer::kMaxVoices> voiceSlot_{};
  int publishSpan_ = 0;                       // voices Publish copies (see there)
  uint64_t publishedChanges_ = ~uint64_t{0};  // sequencer_.changes() at the last copy
  std::array<int32_t, kMaxPostings> slotRefs_{};
  std::array<uint32_t, kMaxPostings> slotMask_{};
  uint64_t pendingReleases_ = 0;  // slots whose release did not fit in the ring yet
  float* out_ = nullptr;          // the block Advance is rendering, if any
  int64_t outFirstSample_ = 0;
};

}  // namespace platform::sound
