#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/ui/RouterEvent.h"

// A recorded run: everything that decides it beyond the game's own code, so that the same
// build plays it again to the same frames, grades and score. That is the starting state (the
// seed, the progress and the few settings the rules read), then frame by frame the real delta,
// the input events the front end handed the UI router before the frame, and the music
// callbacks released to the game during it (the audio clock in the window and the page decides
// when a beat reaches the game; headless, the frame clock does).
//
// On disk (docs/replays.md has the byte layout): a 12-byte header "BSRP", the format version,
// the body's length, then the body compressed with zlib. Encode and Decode are the only writer
// and reader; Decode refuses anything damaged or foreign with one line that says what is wrong,
// never crashes, and never allocates more than kMaxBodyBytes for the body, however the file
// lies about its size.
struct Replay {
  // Written: 2 (1 and the player's id). Read: 1 and 2; a format-1 replay has no player id.
  static constexpr uint8_t kFormatVersion = 2;
  static constexpr uint8_t kOldestFormatVersion = 1;
  // Moves whenever a change to the game makes an old replay play differently (the judge, the
  // spawner, the score): the service refuses a replay recorded by a simulation it is not.
  static constexpr uint32_t kSimulationVersion = 1;
  static constexpr size_t kMaxBodyBytes = 16u << 20;
  // 19 hours at 60 frames a second; what the frames take in memory stays under 100 MB.
  static constexpr size_t kMaxFrames = size_t{1} << 22;
  static constexpr size_t kMaxText = 4096;

  // One music callback as the game received it: the n-th posting that asked for callbacks
  // (counted from the session's start), the callback's kind and what it carried.
  struct Callback {
    uint32_t posting = 0;
    uint32_t kind = 0;
    int64_t sample = 0;
    float beatDuration = 0;
    float barDuration = 0;
    int32_t positionMs = 0;
    int32_t activeDurationMs = 0;
    int64_t positionSamples = 0;
    int32_t beat = 0;
    int32_t bar = 0;
    int32_t pass = 0;
    int32_t piece = -1;
    bool operator==(const Callback&) const = default;
  };
  // An input event; `text` indexes `texts` for KeyName and Text.
  struct Event {
    engine::RouterEvent::Type type = engine::RouterEvent::Type::Down;
    uint8_t finger = 0;
    engine::Key key = engine::Key::Count;
    float x = 0, y = 0;  // pixels (or the screen's size for Screen)
    float notches = 0;
    uint32_t text = 0;
    // Down, Move, Up, Cancel, CancelAll, Key: the event's time on the input clock (the bits as
    // recorded: Input::kNow is a NaN); 0 for the others.
    double time = 0;
    bool operator==(const Event& o) const;
  };
  // One frame: its delta, then its events and callbacks as ranges of `events` and `callbacks`.
  struct Frame {
    double delta = 0;
    uint32_t firstEvent = 0, eventCount = 0;
    uint32_t firstCallback = 0, callbackCount = 0;
    bool operator==(const Frame&) const = default;
  };
  // What the recording said of itself at its end; the re-play is checked against it.
  struct Result {
    int64_t score = 0;  // the last new best score the recording submitted (0 when none)
    int64_t best = 0;   // the best score when the recording ended
    uint32_t runs = 0;  // runs that reached their game-over screen
    std::string ending;
    uint64_t gestures = 0;  // gestures the autoplay player started
    bool operator==(const Result&) const = default;
  };

  // ---- the start
  std::string gameVersion;  // "0.1.0": the build that recorded it
  uint32_t simulationVersion = kSimulationVersion;
  std::string recordedBy;  // "headless", "window" or "page"
  std::string player;      // the autoplay skill, or "" for a person
  // The public id on the shared board of whoever played it (PlayerIdentity::publicId()), ""
  // where the board is kept on the device: the service ranks a replay only for its own player.
  std::string playerId;
  uint32_t seed = 1;
  std::string board;  // the leaderboard the run counts for
  std::string skin;   // the selected skin's name at the start
  bool pauseOnFocusLoss = true;
  bool developmentMode = false;  // the menu's intro is skipped
  // The screen had fingers only (a phone's page): its buttons and options rows are laid out
  // larger there, so a touch lands on what it landed on only in that layout.
  bool forFingers = false;
  std::string adMode = "ok";
  double adReadySeconds = 1.5;
  float screenWidth = 1080, screenHeight = 1920;
  std::vector<std::pair<std::string, int32_t>> progress;  // the settings store, by key
  // ---- the frames
  std::vector<Frame> frames;
  std::vector<Event> events;
  std::vector<Callback> callbacks;
  std::vector<std::string> texts;
  // ---- the end
  Result result;

  double Seconds() const;  // the frames' deltas added up
  bool operator==(const Replay&) const = default;

  // Frames as the file holds them, appended one at a time: what Encode writes for `frames`,
  // `events` and `callbacks`, kept as those bytes (a few a frame, and 8 more for a delta that
  // changed) rather than as the lists (24 bytes a frame, 32 an event, 56 a callback). What a
  // recorder keeps while the game plays.
  class FrameBytes {
   public:
    // `events` and `callbacks` hold the frame's eventCount and callbackCount (its first* are
    // not read).
    void Append(const Frame& f, const Event* events, const Callback* callbacks);
    size_t frames() const { return frames_; }
    const std::string& bytes() const { return bytes_; }
    void Reserve(size_t bytes) { bytes_.reserve(bytes); }
    // Where the bytes end now: frames appended after it are taken away again by Rewind.
    struct Mark {
      size_t bytes = 0, frames = 0;
      double delta = 0;
      int64_t sample = 0;
    };
    Mark mark() const { return {bytes_.size(), frames_, delta_, sample_}; }
    void Rewind(const Mark& m);

   private:
    std::string bytes_;
    size_t frames_ = 0;
    double delta_ = 0;    // the last frame's
    int64_t sample_ = 0;  // the last callback's
  };

  std::string Encode() const;
  // The start, the texts and the result from here, the frames from `recorded`.
  std::string Encode(const FrameBytes& recorded) const;
  // Empty on success; otherwise one line saying what is wrong ("not a Beat Sweep replay ...",
  // "damaged: ..."), and `out` is unspecified.
  static std::string Decode(std::string_view bytes, Replay& out);
  // Only the header: the format version the bytes claim, or an error line.
  static std::string Peek(std::string_view bytes, uint8_t& formatVersion);
};
