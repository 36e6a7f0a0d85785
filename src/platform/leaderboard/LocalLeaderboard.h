#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/World.h"
#include "platform/leaderboard/LeaderboardClient.h"

namespace platform {

// The leaderboard stand-in: a real local board kept on disk beside the settings, so a player
// can look at their best runs. The sign-in is automatic and always succeeds as the local
// player; the notice comes kNoticeDelay seconds of real time after Initialise, on the main
// thread, through the frame pump (add it with World::AddPump).
//
// Each leaderboard keeps its best kMaxEntries scores, highest first; an equal score ranks
// below the ones already there. A submission is saved at once.
//
// File format (one entry per line, every line ending in '\n'):
//
//   beatsweep-leaderboard 1
//   highscores 1200 20240501T101500Z Ada
//   highscores 840 20240430T193000Z Ada
//   end 2 6c1b3a9e
//
// Each entry gives the leaderboard id, the score, the UTC time of the submission and the
// player's name (the rest of the line). The end line counts the entries and carries the CRC-32
// of every byte before it, as the settings file does; it is always the last line, so a board
// named "end" is just a board. Saving writes a fresh temporary file beside it (as the settings
// store does), syncs it and renames it over the file, so no crash leaves half a board. A file
// that does not decode is moved to "<file>.damaged-<UTC time>" with one warning line and the
// board starts empty; one the game may not read is left in place and nothing is saved this
// session; in a folder that cannot be written the board loads and saving is off.
//
// An empty path keeps the board in memory only. Main thread only.
class LocalLeaderboard : public LeaderboardClient, public engine::FramePump {
 public:
  static constexpr std::string_view kHeader = "beatsweep-leaderboard 1";
  static constexpr const char* kFileName = "leaderboard.dat";
  static constexpr size_t kMaxEntries = 10;
  static constexpr double kNoticeDelay = 0.25;

  struct Entry {
    int score = 0;
    std::string when;  // UTC, "YYYYMMDDTHHMMSSZ"
    std::string player;
    bool operator==(const Entry&) const = default;
  };

  // Loads `file` at once (a missing file is an empty board). `player` is the signed-in name;
  // empty takes $USER, else "Player".
  explicit LocalLeaderboard(std::filesystem::path file = {}, std::string player = {});
  ~LocalLeaderboard() override;

  void Initialise(const InitOptions& options) override;
  // Refused with one error line when the id cannot name a board or the score is below 0.
  void SubmitScore(int score, std::string_view leaderboardId) override;
  bool initialised() const override { return initialised_; }
  // From the board on disk: every line is the local player's, so the best is rank 1 and
  // RequestAroundMe answers with that one line (none for an empty board).
  int RequestTop(std::string_view leaderboardId, int count, BoardCallback callback) override;
  int RequestAroundMe(std::string_view leaderboardId, int around, BoardCallback callback) override;

  void Pump(double realDelta) override;

  // Best first; empty for a board nobody submitted to.
  const std::vector<Entry>& Entries(std::string_view leaderboardId) const;
  // A few lines for a player to read: rank, score, date and name, or a line saying it is
  // empty.
  std::string Describe(std::string_view leaderboardId) const;

  const std::filesystem::path& path() const { return path_; }
  const std::filesystem::path& movedAsidePath() const { return movedAside_; }
  const std::string& player() const { return player_; }
  // The file's bytes for a set of boards, and back: DecodeText returns "" with `out` filled,
  // or what is wrong with the text. DecodeText(EncodeText(b)) gives b.
  using Boards = std::map<std::string, std::vector<Entry>, std::less<>>;
  static std::string EncodeText(const Boards& boards);
  static std::string DecodeText(std::string_view text, Boards& out);

  // Time stamp source, UTC "YYYYMMDDTHHMMSSZ"; tests replace it for fixed files.
  std::string (*clock)() = &UtcNow;
  static std::string UtcNow();

 private:
  void Load();
  bool Save();

  std::filesystem::path path_;
  std::filesystem::path movedAside_;
  std::string player_;
  std::map<std::string, std::vector<Entry>, std::less<>> boards_;
  bool initialised_ = false;
  bool signedIn_ = false;
  // Real seconds left until each pending notice, in the order Initialise was called.
  std::vector<double> pendingNotices_;
  bool saveBlocked_ = false;
  std::string lastFailure_;  // the same failure at every submission is logged once
};

}  // namespace platform
