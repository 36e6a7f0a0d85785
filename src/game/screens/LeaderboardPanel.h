#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/SceneObject.h"
#include "platform/leaderboard/LeaderboardClient.h"

namespace engine {
class Image;
class Text;
}  // namespace engine

// The menu's Leaderboard screen: the best kTopCount lines of the shared board (rank, name,
// score), the player's own line under them, and a close button.
//
// Like the shop and the ad menu it sits on a canvas of its own (the object carrying this
// component) that is never deactivated: Open puts that canvas on "OnDisplay" and the main
// menu's on "Default", Close puts them back.
//
// Every Open asks afresh: RequestTop(board, kTopCount) for the list and RequestAroundMe(board,
// 0) for the player's line, and shows "Loading..." until the list is answered. Then:
//   - the list could not be read:   "Offline", with the client's reason under it;
//   - the board is empty:           "No scores yet";
//   - otherwise the lines, the player's own highlighted wherever it shows (in the list and on
//     the own line; a list line equal to the own line counts as the player's even when the
//     client, not yet knowing who the player is, did not mark it). The own line shows once
//     its answer came and the player has a score on the board; until then, or without one, a
//     hint says how to get there.
// Close, a second Open and the panel going away cancel what is still out, so an answer never
// lands on a screen that asked for something else. The scene builds the rows hidden.
//
// Watch (the WATCH button) plays the board's top run in place of the game: it asks the client
// for the replay of the first line's player (RequestReplay: the shared board's copy, or this
// device's own best run when the board cannot be read or keeps none) and hands the bytes to
// watchHook, which the front end sets. A replay that cannot be had or played is one line in
// watchNote (and in the log); the menu stays as it was.
class LeaderboardPanel : public engine::Component {
 public:
  using BoardAnswer = platform::LeaderboardClient::BoardAnswer;
  using BoardLine = platform::LeaderboardClient::BoardLine;

  static constexpr int kTopCount = 10;
  static constexpr const char* kLoading = "Loading...";
  static constexpr const char* kOffline = "Offline";
  static constexpr const char* kEmpty = "No scores yet";
  static constexpr const char* kNoOwnLine = "Play a run to get on the board";
  // Characters a line of the reason under "Offline" may hold: the client's reasons run to
  // about 200 bytes ("the leaderboard cannot be reached (Couldn't connect to server)" is 1162
  // px wide at the 32 px the screen uses, twice its 840 px), and mixed-case text averages
  // about 19 px a character at that size.
  static constexpr size_t kDetailWidth = 42;
  // The note's lines: 840 px at 30 px.
  static constexpr size_t kNoteWidth = 46;
  static constexpr const char* kFetchingRun = "Fetching the run...";
  static constexpr const char* kCannotWatch = "Cannot watch: ";

  // Set by a front end that can play a replay in place of the game: it takes a replay file's
  // bytes and whose run it is, and returns "" when the watching begins (at the end of this
  // frame) or one line saying why it cannot ("damaged: ...", "a replay of format version 9").
  using WatchHook = std::function<std::string(std::string_view replay, std::string_view who)>;
  static inline WatchHook watchHook;

  // `text` with its spaces turned into line breaks wherever a line would pass `width`
  // characters; a longer word stands on a line of its own, unbroken.
  static std::string WrapWords(std::string_view text, size_t width);

  // One line of the screen: its object (shown or hidden), the highlight behind it and its
  // three columns.
  struct Row {
    engine::ObjectHandle object;
    engine::Handle<engine::Image> highlight;
    engine::Handle<engine::Text> rank;
    engine::Handle<engine::Text> name;
    engine::Handle<engine::Text> score;
  };

  // ---- scene-set
  // Carries the main menu's canvas, sent behind while this screen is open.
  engine::ObjectHandle mainMenu;
  // kTopCount rows, best first, and the player's own row.
  std::vector<Row> rows;
  Row ownRow;
  // The state line over the list ("Loading...", "Offline", "No scores yet"), the reason under
  // it when offline, the count of players, and the hint in place of a missing own line.
  engine::Handle<engine::Text> status;
  engine::Handle<engine::Text> detail;
  engine::Handle<engine::Text> players;
  engine::Handle<engine::Text> ownHint;
  // Under the own line: why a Watch did not start, or that it is fetching.
  engine::Handle<engine::Text> watchNote;

  void Started() override;
  void Destroyed() override;

  // Bound to the menu's Leaderboard button and the screen's close button.
  void Open();
  void Close();
  void Watch();

  bool isOpen() const { return open_; }
  // Requests out and not yet answered.
  bool loading() const { return topRequest_ != 0 || ownRequest_ != 0; }

 private:
  void Refresh();
  void CancelRequests();
  void OnTop(const BoardAnswer& answer);
  void OnOwn(const BoardAnswer& answer);
  void ShowTop();
  void ShowRow(Row& row, const BoardLine* line);
  void ShowOwn(const BoardLine* line);
  void SetLayer(engine::SceneObject* panel, const char* layer);
  void OnReplay(const BoardAnswer& answer, const std::string& who);
  void CannotWatch(const std::string& why);

  // The answers of this opening: the list, and the player's line once known.
  std::vector<BoardLine> top_;
  std::optional<BoardLine> own_;
  bool open_ = false;
  int topRequest_ = 0;
  int ownRequest_ = 0;
  int replayRequest_ = 0;
};
