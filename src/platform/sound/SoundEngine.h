#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/SceneObject.h"
#include "engine/World.h"
#include "platform/sound/CallbackQueue.h"
#include "platform/sound/NullOutput.h"
#include "platform/sound/Sequencer.h"
#include "platform/sound/SequencerListener.h"
#include "platform/sound/SoundBank.h"
#include "platform/sound/SoundRenderer.h"
#include "platform/sound/SoundTypes.h"

namespace platform::sound {

// The interactive music engine the game talks to: events posted by name, game parameters,
// switches, and the music-sync callbacks of the pieces it plays.
//
// Time: the sequencer's sample clock (48 kHz). With no device, the engine is its own output
// (NullOutput): each frame's pump moves the clock by the frame's real delta. A device instead
// calls Advance from its audio thread with the buffers it wants filled, after
// SetClockFromDevice(true); the rest stays as it is.
//
// Callbacks: each cue a posting asked for is queued with its sample time and delivered by the
// pump at the start of the next frame, on the main thread, in sample order. A callback whose
// game object has been destroyed is dropped, never called. A callback may post events; what
// those produce is delivered at the next pump.
//
// Failures never throw: a missing or damaged bank is logged and leaves an engine that runs
// silently and knows no events; an unknown event, parameter, group or state is logged and
// changes nothing.
class SoundEngine : public engine::FramePump, private SequencerListener {
 public:
  static constexpr size_t kPostLogSize = 64;
  static constexpr int kChannels = 2;  // Advance's output is interleaved stereo

  struct PostRecord {
    int event = -1;  // index in the bank
    PlayingId id = 0;
    int64_t sample = 0;  // the clock when it was posted
  };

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
  // assets/sound/bank.json of this source tree.
  static std::string DefaultBankPath();
  // Replaces the bank (stopping everything). On failure logs each problem and keeps no bank.
  bool LoadBank(const std::string& path);
  bool LoadBankText(std::string_view json, std::string_view source);
  bool hasBank() const { return bank_.has_value(); }
  // The loaded bank; an empty one when none is loaded.
  const SoundBank& bank() const;

  // ---- the frame loop
  // Registers the pump with `world`, so each frame moves the clock and delivers callbacks.
  // Detach (or destroy the engine) before the World goes.
  void AttachTo(engine::World& world);
  void Detach();

  // Advances the clock by the frame's real time (unless a device drives it), then delivers
  // the callbacks that are due.
  void Pump(double realDelta) override;
  // Moves the clock on by `frames`. With `out`, also renders that many interleaved stereo
  // frames into it (silence without a renderer). Tests and devices call it directly.
  void Advance(int64_t frames, float* out = nullptr);
  // Calls the queued callbacks, oldest first. The pump does this at the start of each frame.
  void DeliverCallbacks();
  void SetClockFromDevice(bool fromDevice);
  bool clockFromDevice() const { return clockFromDevice_; }
  // Null detaches. The renderer then receives notes and every span of the clock.
  void SetRenderer(SoundRenderer* renderer);

  // ---- what the game calls
  // Posts an event on a game object. The object's handle decides whether callbacks may still
  // be delivered: none after it is destroyed. Returns 0 when nothing was posted.
  PlayingId Post(std::string_view event, engine::ObjectHandle gameObject);
  // As above, and reports the kinds in `callbackMask` (CallbackKind bits) of the pieces the
  // event starts to `callback`, with `cookie`.
  PlayingId Post(std::string_view event, engine::ObjectHandle gameObject, uint32_t callbackMask,
                 SoundCallback callback, std::string cookie);
  // As above with a cookie already shared (no copy of its text).
  PlayingId Post(std::string_view event, engine::ObjectHandle gameObject, uint32_t callbackMask,
                 SoundCallback callback, Cookie cookie);
  // Values are clamped to the parameter's range (0..100 in our bank). Returns false when nothing
  // changed because the name is unknown or the value is not a number.
  bool SetParameter(std::string_view name, float value);
  bool SetSwitch(std::string_view group, std::string_view state);

  // ---- read access (tests, renderer, tools)
  int64_t clock() const;
  std::optional<float> parameter(std::string_view name) const;
  // In the bank's order of parameters.
  std::span<const float> parameterValues() const { return parameters_; }
  // The current state of the group; empty for an unknown group.
  std::string_view switchState(std::string_view group) const;
  // The newest piece on the bus, playing or paused.
  std::optional<PlayingPiece> playing(std::string_view bus) const;
  // Posts of the event since the bank was loaded.
  uint64_t postCount(std::string_view event) const;
  // The last posts, newest first: back = 0 is the latest. Null past the log.
  const PostRecord* recentPost(size_t back) const;
  uint64_t totalPosts() const { return totalPosts_; }
  size_t pendingCallbacks() const { return queue_.size(); }
  uint64_t droppedCallbacks() const { return queue_.dropped(); }
  const Sequencer& sequencer() const { return sequencer_; }

 private:
  void OnCue(const SequencerCue& cue) override;
  void OnSpan(int64_t firstSample, int64_t frames) override;
  bool InstallBank(std::optional<SoundBank> bank, const std::string& source,
                   const std::vector<std::string>& errors);
  void StartPiece(int piece, PlayingId id, const std::shared_ptr<const EventPosting>& posting);

  mutable std::mutex mutex_;  // the clock and the state it reads; held by Advance and by posts
  std::optional<SoundBank> bank_;
  std::string bankSource_;
  Sequencer sequencer_;
  NullOutput nullOutput_;
  CallbackQueue queue_;
  SoundRenderer* renderer_ = nullptr;
  bool clockFromDevice_ = false;
  float* out_ = nullptr;  // the block Advance is rendering, if any
  int64_t outFirstSample_ = 0;

  std::vector<float> parameters_;
  std::vector<int> switchStates_;
  std::array<std::shared_ptr<const EventPosting>, Sequencer::kMaxVoices> voicePostings_{};
  PlayingId nextId_ = 1;

  std::vector<uint64_t> postCounts_;
  std::array<PostRecord, kPostLogSize> postLog_{};
  uint64_t totalPosts_ = 0;

  engine::World* world_ = nullptr;
};

}  // namespace platform::sound
