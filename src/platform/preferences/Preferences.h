#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/preferences/KeyBindings.h"

namespace platform {

class SettingsStore;

// The player's preferences: volumes, the audio and visual offsets, the gesture keys, the
// display and the pause on focus loss. Not progress: they live in a hand-editable JSON file in
// the config folder (ConfigFolder), never in the checksummed settings store, so a player who
// edits one by hand can never cost themselves their progress.
//
// The file, exactly as Save writes it (every key, in this order, two spaces, a final newline):
//
//   {
//     "version": 1,
//     "musicVolume": 100,
//     "effectsVolume": 100,
//     "muted": false,
//     "audioOffsetMs": 0,
//     "visualOffsetMs": 0,
//     "keys": {
//       "swipeUp": "W",
//       ...
//     },
//     "fullscreen": false,
//     "frameRateCap": 60,
//     "pauseOnFocusLoss": true
//   }
//
// Reading: a missing file is a first start (defaults, no message). A missing key takes its
// default quietly. A key whose value is of the wrong kind or out of range takes its default with
// one warning line naming the file and the key ("musicVolume" is 140, not a whole number from 0
// to 100: using 100); so does a key the game does not know (a typo would otherwise be silently
// lost). A file that is not a JSON object is moved aside ("<file>.damaged-<UTC time>"), with
// one warning, and every preference starts at its default.
//
// Who applies what: the sound (volumes, mute: the "Music_Volume" and "Effects_Volume" bus
// parameters; the audio offset: the device output), the window (fullscreen, frame-rate cap,
// the visual offset in the renderer, the keys in the input) and the pause screen. Each reads
// Current() and re-reads when version() moves, so a change on the options screen is heard and
// seen at once.
class Preferences {
 public:
  static constexpr int kFormatVersion = 1;
  static constexpr int kMaxAudioOffsetMs = 500;
  static constexpr int kMaxVisualOffsetMs = 500;
  // The frame-rate caps on offer; 0 is "unlimited": as fast as the display's vsync allows.
  static constexpr std::array<int, 4> kFrameRateCaps = {60, 120, 144, 0};
  // The settings-store key of the audio offset before it moved here.
  static constexpr const char* kOldAudioOffsetKey = "AudioOffsetMs";
  // The sound bank's bus parameters (0..100; the mixer's gain is (value / 100) squared).
  static constexpr const char* kMusicParameter = "Music_Volume";
  static constexpr const char* kEffectsParameter = "Effects_Volume";

  struct Values {
    int musicVolume = 100;  // percent
    int effectsVolume = 100;
    bool muted = false;
    int audioOffsetMs = 0;   // positive: the game hears the beat later
    int visualOffsetMs = 0;  // positive: obstacles are drawn this much ahead of their judging
    KeyBindings keys;
    bool fullscreen = false;
    int frameRateCap = 60;
    bool pauseOnFocusLoss = true;

    bool operator==(const Values& other) const = default;
    // What the sound bank's parameters get: the volumes, or 0 while muted.
    float musicParameter() const { return muted ? 0.0f : static_cast<float>(musicVolume); }
    float effectsParameter() const { return muted ? 0.0f : static_cast<float>(effectsVolume); }
  };

  // The process's preferences: defaults until Load.
  static Preferences& Current();
  // Back to defaults and no file (tests, a new process start).
  static void Reset();

  // Reads `file` (see the class comment). An empty path keeps the preferences in memory.
  void Load(const std::filesystem::path& file);
  // Writes the file whole and safely (temp file, sync, rename). True when written, or when
  // there is no file to write; false, with one error line, when the write failed.
  bool Save();
  // Saves only when something changed since the load or the last save.
  bool SaveIfChanged() { return dirty_ ? Save() : true; }
  const std::filesystem::path& path() const { return path_; }
  bool dirty() const { return dirty_; }

  const Values& values() const { return values_; }
  // Replaces the values, each clamped into its range (a frame-rate cap not on offer becomes
  // 60); the version moves when anything changed.
  void Apply(Values values);
  // Moves on at every change: readers compare it with the one they last applied.
  uint64_t version() const { return version_; }

  // The old settings store's "AudioOffsetMs": taken over once (unless the file already gave
  // an audio offset of its own) and then deleted from the store, which is flushed. Returns
  // whether the key was there.
  bool MigrateFrom(SettingsStore& store);

  // The file's bytes for `values` (tests pin them).
  static std::string Encode(const Values& values);
  // Reads `text` over the defaults into `out`, logging one warning per bad key with `file` in
  // it. Returns false when the text is not a JSON object at all (`out` is then the defaults).
  // `gaveAudioOffset` tells whether the text had a usable "audioOffsetMs".
  static bool Decode(std::string_view text, const std::string& file, Values& out,
                     bool* gaveAudioOffset = nullptr);

 private:
  static Values Sanitized(Values v);

  Values values_;
  std::filesystem::path path_;
  bool dirty_ = false;
  bool fileGaveAudioOffset_ = false;
  uint64_t version_ = 1;
  std::string lastFailure_;
};

}  // namespace platform
