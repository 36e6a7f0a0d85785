#include "platform/leaderboard/LocalLeaderboard.h"

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include "engine/Log.h"
#include "platform/ChecksummedLines.h"
#include "platform/SafeFile.h"

namespace platform {
namespace {
constexpr engine::LogTopic kLog{"leaderboard"};

using safe_file::Quoted;
using safe_file::ReadWhole;
using safe_file::WriteAndReplace;

// A board of a few dozen lines; anything near this size is not ours.
constexpr off_t kMaxFileBytes = 1 << 20;

// The most bytes of a player's name on the local board: a login name is at most 32. A name
// comes from $USER or --player-name, either of which can be any size (a 120,000-byte $USER,
// stored whole with every score, filled the board past its reader's 1 MiB cap in nine runs).
constexpr size_t kMaxPlayerBytes = 32;

// The name as the board keeps it: control characters (which would break the one-line-per-entry
// format) and bytes that are not UTF-8 become '_', and it is cut at a character boundary to
// kMaxPlayerBytes.
std::string CleanName(std::string_view name) {
  std::string out;
  size_t i = 0;
  while (i < name.size()) {
    const auto u = static_cast<unsigned char>(name[i]);
    size_t len = u < 0x80           ? 1
                 : (u >> 5) == 0x6  ? 2
                 : (u >> 4) == 0xE  ? 3
                 : (u >> 3) == 0x1E ? 4
                                    : 0;
    bool valid = len != 0 && i + len <= name.size() && !(len == 2 && u < 0xC2);
    for (size_t k = 1; valid && k < len; ++k)
      valid = (static_cast<unsigned char>(name[i + k]) & 0xC0) == 0x80;
    if (!valid) len = 1;
    if (out.size() + len > kMaxPlayerBytes) break;
    if (!valid || u < 0x20 || u == 0x7F)
      out += '_';
    else
      out.append(name.substr(i, len));
    i += len;
  }
  return out;
}

// "YYYYMMDDTHHMMSSZ".
bool IsStamp(std::string_view s) {
  // Checks the shape and not the calendar: 14 digits with 'T' at index 8 and 'Z' at index 15.
  if (s.size() != 16 || s[8] != 'T' || s[15] != 'Z') return false;
  for (size_t i = 0; i < 15; ++i)
    if (i != 8 && (s[i] < '0' || s[i] > '9')) return false;
  return true;
}

using Boards = std::map<std::string, std::vector<LocalLeaderboard::Entry>, std::less<>>;

constexpr checksummed_lines::Format kFormat{LocalLeaderboard::kHeader, "leaderboard file"};

// The map is walked in id order, so equal boards give equal bytes.
std::string Encode(const Boards& boards) {
  checksummed_lines::Encoder file(LocalLeaderboard::kHeader);
  for (const auto& [id, entries] : boards) {
    for (const auto& e : entries)
      file.Add(id + " " + std::to_string(e.score) + " " + e.when + " " + e.player);
  }
  return std::move(file).Finish();
}

// Returns what is wrong with `text`, or "" with `out` filled.
std::string Decode(std::string_view text, Boards& out) {
  // Filled on the side, so a text that fails halfway leaves `out` untouched.
  Boards boards;
  const std::string problem = checksummed_lines::Read(
      text, kFormat, [&boards](std::string_view line, size_t) -> std::string {
        // id score when player
        const size_t a = line.find(' ');
        // A missing space passes npos down the chain, so testing `c` alone covers all three. In
        // "highscores 1200 20240501T101500Z Ada" the spaces are at 10, 15 and 32. The player is
        // all that follows the third, so a name may hold spaces itself.
        const size_t b = a == std::string_view::npos ? a : line.find(' ', a + 1);
        const size_t c = b == std::string_view::npos ? b : line.find(' ', b + 1);
        if (c == std::string_view::npos) return "is not \"<board> <score> <time> <player>\"";
        const std::string_view id = line.substr(0, a);
        const std::string_view scoreText = line.substr(a + 1, b - a - 1);
        const std::string_view when = line.substr(b + 1, c - b - 1);
        const std::string_view player = line.substr(c + 1);
        if (!LeaderboardClient::IdProblem(id).empty()) return "has a bad board id";
        int score = 0;
        const auto [ptr, ec] =
            std::from_chars(scoreText.data(), scoreText.data() + scoreText.size(), score);
        // An overflowing number shows in `ec`. The `ptr` test catches trailing characters: "12x"
        // parses as 12 but stops before the x.
        if (ec != std::errc{} || ptr != scoreText.data() + scoreText.size() || score < 0)
          return "has a score that is not a whole number from 0 up";
        if (!IsStamp(when)) return "has a time that is not YYYYMMDDTHHMMSSZ";
        boards[std::string(id)].push_back({score, std::string(when), std::string(player)});
        return {};
      });
  if (problem.empty()) {
    for (auto& [id, entries] : boards) {
      // Entries are added to what `out` already holds for a board, so pass an empty map to get
      // just the file's contents.
      auto& into = out[id];
      into.insert(into.end(), entries.begin(), entries.end());
    }
  }
  return problem;
}

// Entries returns a reference, so the empty answer needs an object that outlives the call.
const std::vector<LocalLeaderboard::Entry> kNoEntries;

}  // namespace

std::string LocalLeaderboard::EncodeText(const Boards& boards) {
  return Encode(boards);
}

std::string LocalLeaderboard::DecodeText(std::string_view text, Boards& out) {
  return Decode(text, out);
}

std::string LocalLeaderboard::UtcNow() {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  return stamp;
}

LocalLeaderboard::LocalLeaderboard(std::filesystem::path file, std::string player)
    : path_(std::move(file)) {
  if (player.empty()) {
    const char* user = std::getenv("USER");
    player = user && *user ? user : "Player";
  }
  player_ = CleanName(player);
  if (!path_.empty()) Load();
  // The best runs' replays sit beside the board, in the data folder.
  if (!path_.empty()) bestRunFolder_ = path_.parent_path();
}

LocalLeaderboard::~LocalLeaderboard() = default;

// Sorts the outcomes of reading into three: a file that may not be read blocks saving, a missing
// one is an empty board, and one with any other problem is moved aside. Where loading goes on, the
// folder is tested last, so a board in a read-only folder is still shown.
void LocalLeaderboard::Load() {
  std::string text;
  const int err = ReadWhole(path_, text, kMaxFileBytes);
  if (safe_file::IsUnreadable(err)) {
    // Perhaps a good board we may not read (owned by root after a run under sudo): keep it
    // where it is, and do not write over it.
    saveBlocked_ = true;
    kLog.Error("Leaderboard file " + Quoted(path_) + " " +
               safe_file::ReadProblem(err, kMaxFileBytes) +
               "; left it in place, keeping scores in memory only this session. Give the "
               "file back to your user (chown) or fix its permissions.");
    return;
  }
  Boards boards;
  const std::string problem = err == ENOENT ? std::string()
                              : err != 0    ? "it " + safe_file::ReadProblem(err, kMaxFileBytes)
                                            : Decode(text, boards);
  if (problem.empty()) {
    for (auto& [id, entries] : boards) {
      // The checksum says nothing about order, and SubmitScore's binary search needs highest
      // first. A stable sort keeps equal scores in file order, which is their rank order.
      std::stable_sort(entries.begin(), entries.end(),
                       [](const Entry& x, const Entry& y) { return x.score > y.score; });
      if (entries.size() > kMaxEntries) entries.resize(kMaxEntries);
    }
    boards_ = std::move(boards);
  } else {
    std::string moveError;
    movedAside_ = safe_file::MoveAside(path_, moveError);
    if (movedAside_.empty()) {
      // The damaged file is still at path_, and a save would replace it.
      saveBlocked_ = true;
      kLog.Error("Leaderboard file " + Quoted(path_) + " is damaged (" + problem +
                 ") and could not be moved aside (" + moveError +
                 "); scores are kept in memory this session. Move the file away by "
                 "hand.");
      return;
    }
    kLog.Warning("Leaderboard file " + Quoted(path_) + " is damaged (" + problem +
                 "); moved it to " + Quoted(movedAside_) + " and started an empty board.");
  }
  std::filesystem::path folder = path_.parent_path();
  // A bare file name has no parent path; its folder is the current one.
  if (folder.empty()) folder = ".";
  if (const std::string why = safe_file::FolderNotWritable(folder); !why.empty()) {
    saveBlocked_ = true;
    safe_file::WarnReadOnlyOnce(folder, why);
    return;
  }
  // Reached only when saving is possible, since the blocked cases have returned.
  safe_file::RemoveStaleTemps(path_);
}

bool LocalLeaderboard::Save() {
  // With no file there is nothing to fail, so a memory-only board counts as saved.
  if (path_.empty()) return true;
  if (saveBlocked_) return false;  // said once, at load
  const std::string failure = WriteAndReplace(path_, Encode(boards_));
  if (failure.empty()) {
    lastFailure_.clear();
    return true;
  }
  const std::string line = "Leaderboard not saved to " + Quoted(path_) + ": " + failure +
                           ". The scores stay in memory and the next submission tries again; "
                           "free disk space or make the folder writable.";
  // The whole line is compared, so a new cause is logged even right after another. A successful
  // save clears lastFailure_, and the same failure is then reported afresh.
  if (line != lastFailure_) kLog.Error(line);
  lastFailure_ = line;
  return false;
}

void LocalLeaderboard::Initialise(const InitOptions& options) {
  // The local board has no cloud to save to or load from; with sign-in automatic the local
  // player is signed in when the notice comes. Without it nobody signs in, and submissions
  // still land (there is nothing to refuse them on this computer).
  signedIn_ = signedIn_ || options.autoSignIn;
  // Each call gets its own countdown, so two calls lead to two notices.
  pendingNotices_.push_back(kNoticeDelay);
}

void LocalLeaderboard::Pump(double realDelta) {
  // Answers and notices wait only a frame or two after a request: most frames have neither.
  if (answersWaiting()) DeliverAnswers();
  if (pendingNotices_.empty()) return;
  size_t due = 0;
  for (double& left : pendingNotices_) {
    left -= realDelta;
    if (left <= 1e-9) ++due;
  }
  if (due == 0) return;
  // Notices fall due in the order they were asked for (same delay for each).
  pendingNotices_.erase(pendingNotices_.begin(),
                        pendingNotices_.begin() + static_cast<std::ptrdiff_t>(due));
  initialised_ = true;
  for (size_t i = 0; i < due; ++i) NotifyInitialised();
}

void LocalLeaderboard::SubmitScore(int score, std::string_view leaderboardId) {
  if (const std::string problem = IdProblem(leaderboardId); !problem.empty()) {
    kLog.Error("score " + std::to_string(score) + " not submitted: the leaderboard id \"" +
               CleanName(leaderboardId) + "\" is not usable (" + problem +
               "); set leaderboardId in " + "assets/config.json or on the command line.");
    return;
  }
  if (score < 0) {
    kLog.Error("score " + std::to_string(score) + " not submitted: scores start at 0.");
    return;
  }
  auto& entries = boards_[std::string(leaderboardId)];
  // Finds the first entry lower than the new score. With 1200, 840, 840 on the board, 900 goes to
  // index 1 and another 840 to index 3. On a full board, a score equal to the tenth gets index 10
  // and is turned away below.
  const auto at = std::upper_bound(entries.begin(), entries.end(), score,
                                   [](int s, const Entry& e) { return s > e.score; });
  if (static_cast<size_t>(at - entries.begin()) >= kMaxEntries) return;  // not in the best ten
  std::string when = clock ? clock() : UtcNow();
  if (!IsStamp(when)) when = UtcNow();  // a bad stamp would make the file unreadable
  entries.insert(at, Entry{score, std::move(when), player_});
  if (entries.size() > kMaxEntries) entries.resize(kMaxEntries);
  // The result is not needed: Save logs its own failure, and the entry stays in memory for the
  // next attempt.
  Save();
}

int LocalLeaderboard::RequestTop(std::string_view leaderboardId, int count,
                                 BoardCallback callback) {
  const int id = BeginRequest(std::move(callback));
  BoardAnswer answer{true, {}, 0, {}, {}, false};
  const auto& entries = Entries(leaderboardId);
  // The board's size is its players, not its runs: one player's six runs are "1 PLAYER".
  std::vector<std::string_view> players;
  for (const Entry& e : entries)
    if (std::find(players.begin(), players.end(), e.player) == players.end())
      players.push_back(e.player);
  answer.size = static_cast<int>(players.size());
  for (size_t i = 0; i < entries.size() && static_cast<int>(i) < count; ++i)
    answer.lines.push_back(
        {static_cast<int>(i) + 1, entries[i].player, entries[i].score, true, {}});
  AnswerLater(id, std::move(answer));
  return id;
}

int LocalLeaderboard::RequestAroundMe(std::string_view leaderboardId, int /*around*/,
                                      BoardCallback callback) {
  const int id = BeginRequest(std::move(callback));
  BoardAnswer answer{true, {}, 0, {}, {}, false};
  const auto& entries = Entries(leaderboardId);
  answer.size = entries.empty() ? 0 : 1;  // one player on a local board
  if (!entries.empty()) answer.lines.push_back({1, entries[0].player, entries[0].score, true, {}});
  AnswerLater(id, std::move(answer));
  return id;
}

// Looks up without creating a board. The reference is to the live list, so a later submission to
// that board changes what it shows.
const std::vector<LocalLeaderboard::Entry>& LocalLeaderboard::Entries(
    std::string_view leaderboardId) const {
  const auto it = boards_.find(leaderboardId);
  return it == boards_.end() ? kNoEntries : it->second;
}

std::string LocalLeaderboard::Describe(std::string_view leaderboardId) const {
  const auto& entries = Entries(leaderboardId);
  std::string out = "Leaderboard \"" + std::string(leaderboardId) + "\"";
  if (entries.empty()) return out + ": no scores yet.\n";
  out += ", best first:\n";
  int rank = 1;
  for (const auto& e : entries) {
    // 20240501T101500Z -> 2024-05-01 10:15 UTC
    const std::string date = !IsStamp(e.when)
                                 ? e.when
                                 : e.when.substr(0, 4) + "-" + e.when.substr(4, 2) + "-" +
                                       e.when.substr(6, 2) + " " + e.when.substr(9, 2) + ":" +
                                       e.when.substr(11, 2) + " UTC";
    char line[96];
    // A dated line takes 39 characters: 5 for the rank, 12 for the score with its gap, 22 for the
    // date with its gap. The name is appended outside the buffer, so its length does not matter.
    std::snprintf(line, sizeof line, "%3d. %10d  %s  ", rank++, e.score, date.c_str());
    out += line + e.player + "\n";
  }
  return out;
}

}  // namespace platform
