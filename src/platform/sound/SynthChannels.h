#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sound/OwnedSound.h"
#include "platform/sound/SoundFontSubset.h"

struct _fluid_synth_t;
struct _fluid_hashtable_t;
struct _fluid_voice_t;

namespace platform::sound {

// Sample-exact note starts on FluidSynth's channels: the synthesizer, its SoundFont, and its
// 32 MIDI channels, each writing to an output group of its own that is read back through a
// delay of 64 to 128 frames.
//
// FluidSynth starts a note at the first 64-frame block it renders after the note-on, so a note
// due mid-block would sound up to 63 frames (1.3 ms) late. A note due at mix time m goes to a
// channel whose delay is
//
//   delay = (m + 64) - (start of the synthesizer's next block)
//
// so its first frame comes out exactly at m + 64. Channels are lent per (owner, delay), an
// owner being one stem of one played piece, and taken back once their last voice has ended. A
// melodic note stops at the block nearest its end (at most 32 frames, 0.7 ms, off); drums ring
// out, and a new stroke of the same drum (or a closed hi-hat over an open one) cuts the last.
//
// Threads: Load on the main thread; everything else on the thread that renders, where nothing
// allocates and nothing locks (the synthesizer's thread-safe API is off: one thread owns it).
class SynthChannels final : public OwnedSound {
 public:
  static constexpr int64_t kBlockFrames = 64;  // one FluidSynth block: the fixed latency
  // MIDI channels, each its own output group. The synthesizer clears every group's buffers
  // before each call, used or not: with 64 groups that was a third of a render's instructions
  // (a 3-minute --render-audio: 6.6 of 19.2 G). The bank's busiest moment holds 27 at once
  // ("Song_3" at 132 beats per minute; a 25-minute perfect or sloppy run never holds more), so
  // 32 leave room; past them a note plays a few frames off on its owner's nearest channel.
  static constexpr int kGroups = 32;
  static constexpr int kPolyphony = 128;
  static constexpr int kMaxOwners = 64;
  static constexpr int kHistoryFrames = 1024;  // per group: 64 + 128 + a mixer chunk, rounded up

  enum class Start { Played, Shifted, Dropped };

  SynthChannels();
  ~SynthChannels() override;
  SynthChannels(const SynthChannels&) = delete;
  SynthChannels& operator=(const SynthChannels&) = delete;

  // Makes the synthesizer and reads `soundFont`'s presets. On failure logs one line that ends
  // in `fix` and returns false; the channels then stay silent. The font's samples are loaded by
  // UsePresets, except from a file SoundFontSubset cannot cut, which is loaded whole here.
  bool Load(const std::string& soundFont, const std::string& fix);
  bool loaded() const { return synth_ != nullptr; }
  // Loads only these presets of the font (bank 128: drum kits), with the zones their notes
  // play and those zones' instruments and samples (SoundFontSubset), in place of those loaded
  // before; none, or a font that cannot be cut: the whole font. The same set again loads
  // nothing. Silences every channel when it loads. On failure logs one line ending in Load's
  // `fix` and returns false, and the channels stay silent. Main thread, nothing rendering.
  bool UsePresets(std::vector<SoundFontSubset::Preset> presets);
  // Whether the SoundFont has the program (bank 128 for drum kits). True when none is loaded.
  bool HasProgram(bool drums, int program) const;

  // Frames taken from the synthesizer so far: its time.
  int64_t synthTime() const { return synthPos_; }
  // Starts a note of `owner` due at mix time `mixTime` (where synthesizer time t comes out at
  // t + the channel's delay). Shifted: no free channel had the delay, so it plays on the
  // owner's channel with the nearest one, a few frames off. Dropped: no channel at all.
  Start StartNote(int owner, bool drums, int program, int64_t mixTime, int key, int velocity,
                  int64_t lengthSamples);
  // Runs the synthesizer up to its time `until`, note-offs in on their blocks.
  void AdvanceTo(int64_t until);
  // Takes back every channel with no voice left sounding.
  void Reclaim();
  // Cuts every sound of `owner` and takes back its channels; SilenceAll does so for all.
  void Silence(int owner) override;
  void SilenceAll();

  // Channels `owner` holds now.
  int channelsOf(int owner) const override { return ownerGroups_[static_cast<size_t>(owner)]; }
  // Adds `owner`'s sound for mix times mix0 .. mix0 + frames into `left` and `right`.
  void AddOwned(int owner, int64_t mix0, int64_t frames, float* left, float* right) const override;

  int maxVoices() const { return maxVoices_; }
  int maxChannels() const { return maxGroups_; }

 private:
  static constexpr int kMaxNoteOffs = 1024;

  struct Group {
    int32_t owner = -1;
    int32_t delay = 0;  // frames between the synthesizer and the output
    float* left = nullptr;
    float* right = nullptr;
  };
  struct NoteOff {
    int64_t synthTime;  // a block start
    int32_t group;
    uint32_t serial;
    uint8_t key;
  };

  int FindGroup(int owner, int delay) const;
  void AssignGroup(int group, int owner, int delay, bool drums, int program);
  void FreeGroup(int group);

  void Unload();

  _fluid_hashtable_t* settings_ = nullptr;
  _fluid_synth_t* synth_ = nullptr;
  int soundFontId_ = -1;
  std::string soundFont_;
  std::string fix_;
  SoundFontSubset directory_;                     // open while the font is loaded in cuts
  std::vector<SoundFontSubset::Preset> presets_;  // of the cut loaded
  int cuts_ = 0;                                  // cuts loaded so far: each its own name
  int64_t synthPos_ = 0;

  std::array<Group, kGroups> groups_{};
  std::array<int, kMaxOwners> ownerGroups_{};
  std::vector<float> history_;       // kGroups x (left, right) x kHistoryFrames
  std::vector<NoteOff> noteOffs_;    // capacity kMaxNoteOffs, unordered
  std::vector<uint32_t> keySerial_;  // kGroups x 128: the newest note per channel and key
  uint32_t nextSerial_ = 1;
  std::vector<_fluid_voice_t*> voiceList_;
  std::array<bool, kGroups> channelBusy_{};
  std::vector<float*> fluidOut_;  // 2 x kGroups pointers for one synthesizer call
  int maxVoices_ = 0;
  int maxGroups_ = 0;
};

}  // namespace platform::sound
