#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What the game asks of a games-service leaderboard: initialise (signing the player in
// automatically), tell when that is done, and take an integer score for a named leaderboard.
//
// The initialisation-complete notice is always delivered on the main thread, some time after
// Initialise returns (never inside it), like a real service answering over the network.
// Listeners are called in the order they were added, over a snapshot, so a listener may remove
// itself (or others) while being called. Main thread only.
class LeaderboardClient {
 public:
  struct InitOptions {
    bool cloudSaving = false;
    bool autoSignIn = true;
    bool autoCloudLoad = true;
  };
  using Listener = std::function<void()>;

  // One line of a board as the screens show it.
  struct BoardLine {
    int rank = 0;  // from 1
    std::string name;
    int score = 0;
    bool self = false;   // the player of this copy of the game
    std::string player;  // the player's public id on the shared board ("" on a local one)
    bool operator==(const BoardLine&) const = default;
  };
  // The answer to a board request. When `ok` is false, `problem` says why in words a screen
  // can show ("the leaderboard cannot be reached") and `lines` is empty.
  struct BoardAnswer {
    bool ok = false;
    std::string problem;
    int size = 0;  // players on the board
    std::vector<BoardLine> lines;
    // RequestReplay's answer: the replay file's bytes, and whether they are this copy's own
    // best run (kept beside the progress) rather than the board's.
    std::string replay;
    bool ownReplay = false;
    // The self line among `lines`, or nullptr.
    const BoardLine* Self() const {
      for (const BoardLine& l : lines)
        if (l.self) return &l;
      return nullptr;
    }
  };
  using BoardCallback = std::function<void(const BoardAnswer&)>;

  LeaderboardClient() = default;
  LeaderboardClient(const LeaderboardClient&) = delete;
  LeaderboardClient& operator=(const LeaderboardClient&) = delete;
  virtual ~LeaderboardClient() = default;

  // Starts initialisation; every call is answered by one notice later.
  virtual void Initialise(const InitOptions& options) = 0;
  // Submits without waiting for a result.
  virtual void SubmitScore(int score, std::string_view leaderboardId) = 0;
  virtual bool initialised() const = 0;

  // Reading the boards, for the game-over screen's rank and the Leaderboard screen. Each call
  // returns a request id (never 0) and is answered exactly once, on the main thread, later
  // (never inside the call), through `callback`, unless CancelRequest(id) came first. A screen
  // that goes away cancels its requests; an answer never calls a cancelled callback.
  //
  // The best `count` lines of the board (1 to 100), best first.
  virtual int RequestTop(std::string_view leaderboardId, int count, BoardCallback callback);
  // The player's line and up to `around` lines (0 to 10) on either side. Answered after every
  // score this client already took for the board was sent (or failed to be). When the player
  // has no score there yet, ok is true and lines is empty.
  virtual int RequestAroundMe(std::string_view leaderboardId, int around, BoardCallback callback);
  // The replay of `player`'s best line on the board (a player id from a BoardLine; "" when
  // the board could not be listed), in `replay`. Where the board keeps no replays or cannot be
  // reached, the replay of this copy's own best run on the board, kept beside the progress
  // (ownReplay, with `problem` saying why the board's was not had); not ok when there is none.
  virtual int RequestReplay(std::string_view leaderboardId, std::string_view player,
                            BoardCallback callback);
  void CancelRequest(int requestId);

  // Returns an id for RemoveInitialisedListener; ids are unique in the process, so an id kept
  // from another client never removes a stranger's listener.
  int AddInitialisedListener(Listener listener);
  void RemoveInitialisedListener(int id);
  size_t initialisedListenerCount() const;

  // Why `id` cannot name a leaderboard, or "" when it can: 1 to kMaxIdLength bytes of
  // printable ASCII without spaces (the form the games services use, e.g. "CgkIabc_EAIQAQ").
  static constexpr size_t kMaxIdLength = 128;
  static std::string IdProblem(std::string_view id);

 protected:
  // Calls every listener once (on the main thread).
  void NotifyInitialised();

  // Requests answered by the client itself: queued now, called by DeliverAnswers() from the
  // client's frame pump. BeginRequest registers a callback under a new id; Answer calls it
  // (if still wanted) and forgets it.
  int BeginRequest(BoardCallback callback);
  void Answer(int requestId, const BoardAnswer& answer);
  void AnswerLater(int requestId, BoardAnswer answer);
  void DeliverAnswers();
  bool answersWaiting() const { return !later_.empty(); }
  // Where this copy keeps its best runs (the data folder); empty: nowhere.
  std::filesystem::path bestRunFolder_;
  // The own best run's replay on `board`, as RequestReplay answers it; `why` the reason the
  // board's own was not had, "" when the board keeps none.
  BoardAnswer OwnReplay(std::string_view board, const std::string& why) const;

 private:
  struct Entry {
    int id = 0;
    Listener listener;
    bool removed = false;
  };
  std::vector<Entry> listeners_;
  int notifyDepth_ = 0;
  struct Pending {
    int id = 0;
    BoardCallback callback;
  };
  std::vector<Pending> requests_;
  std::vector<std::pair<int, BoardAnswer>> later_;
};

}  // namespace platform
