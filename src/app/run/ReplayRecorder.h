#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/run/Replay.h"
#include "engine/Vec2.h"
#include "engine/ui/RouterEvent.h"
#include "game/music/SoundPort.h"

class GameSession;
namespace engine {
class UiInputRouter;
}

// Records a session as a Replay while it plays: the start state when it is made, then every
// event the UI router is handed (it is the router's tap) and every music callback the game
// receives (it stands in the SoundPort, passing everything through to the one it replaced).
// The front end calls BeginFrame right before each World::Frame.
//
// The frames are kept as the file's bytes (Replay::FrameBytes, about 10 a frame in the window
// and the page), appended as each frame closes; the frame being played and its events and
// callbacks are the only lists.
//
// Made after the session and before its first frame; goes before the session and the router.
class ReplayRecorder final : public engine::RouterTap, public SoundPort {
 public:
  struct Start {
    std::string recordedBy;  // "headless", "window", "page"
    std::string player;      // the autoplay skill, "" for a person
    uint32_t seed = 1;
    bool developmentMode = false;
    // Room made at the start for the frames' bytes, so that recording allocates nothing frame
    // by frame: an hour at 60 frames a second (12 bytes a frame, a window's) by default; the
    // page, short of memory, makes less and grows when it must.
    size_t reserveBytes = 60 * 3600 * 12;
    // The recording stops once its frames take this much (or at Replay::kMaxFrames) and says
    // so once: later best runs are not kept. By default what a replay's body may hold, less
    // room for the rest of it.
    size_t maxBytes = Replay::kMaxBodyBytes - (1u << 20);
  };
  ReplayRecorder(GameSession& session, engine::UiInputRouter& router, Start start);
  ~ReplayRecorder() override;
  ReplayRecorder(const ReplayRecorder&) = delete;
  ReplayRecorder& operator=(const ReplayRecorder&) = delete;

  // The events handed over since the last call belong to this frame, and so do the callbacks
  // until the next call.
  void BeginFrame(double delta);
  // The recording so far, closed with `result`, as a file's bytes.
  std::string Encode(const Replay::Result& result);
  size_t frames() const { return frames_.frames() + (inFrame_ ? 1 : 0); }
  // Whether the recording reached its bound and stopped.
  bool full() const { return full_; }

  // Keeps the player's best run of each board beside the progress: from now on, each new best
  // score writes the recording so far to BestRunFile(folder, board) (safely: a temporary file
  // renamed over the old one), before the score goes to the leaderboard.
  void KeepBestRuns(const std::filesystem::path& dataFolder);
  // The last new best score submitted while recording (0 when none): what a replay claims.
  int64_t lastBest() const { return lastBest_; }
  // "best-<board>.replay", the board id with every byte but letters, digits, '.', '-' and '_'
  // as %XX.
  static std::filesystem::path BestRunFile(const std::filesystem::path& dataFolder,
                                           std::string_view board);
  // Writes the recording so far, closed with `result`, to `file` safely; "" or the reason it
  // failed.
  std::string Write(const std::filesystem::path& file, const Replay::Result& result);

  // engine::RouterTap
  bool Pass(const engine::RouterEvent& event) override;

  // SoundPort: through to the port it replaced, callbacks noted on their way to the game.
  platform::sound::PlayingId PostEvent(std::string_view eventName,
                                       engine::SceneObject& on) override;
  platform::sound::PlayingId PostEvent(std::string_view eventName, engine::SceneObject& on,
                                       uint32_t mask, platform::sound::SoundCallback callback,
                                       platform::sound::Cookie cookie) override;
  void SetGameParameter(std::string_view parameter, float value, engine::SceneObject& on) override;
  void SetSwitch(std::string_view group, std::string_view state, engine::SceneObject& on) override;
  int64_t ReleaseSample() const override;

 private:
  void Note(uint32_t posting, platform::sound::CallbackKind kind,
            const platform::sound::CallbackInfo& info);
  void NoteScreen();
  uint32_t TextIndex(std::string_view text);

  engine::UiInputRouter& router_;
  SoundPort& inner_;
  void CloseFrame();

  Replay replay_;  // the start, the texts; the frames are in frames_
  Replay::FrameBytes frames_;
  Replay::Frame current_;  // the frame being played (when inFrame_)
  std::vector<Replay::Event> currentEvents_;
  std::vector<Replay::Callback> currentCallbacks_;
  std::vector<Replay::Event> pending_;  // handed over since the last frame began
  std::map<std::string, uint32_t, std::less<>> textIndex_;
  engine::Vec2 screen_;
  uint32_t postings_ = 0;
  int64_t lastBest_ = 0;
  std::filesystem::path dataFolder_;  // where best runs are kept; empty: nowhere
  size_t maxBytes_;
  bool inFrame_ = false;
  bool full_ = false;
};
