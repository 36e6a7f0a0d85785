/*
 * Runs the leaderboard screen from the button press to the painted rows. Open swaps the canvases
 * and sends two independent requests, for the top list and for the player's own line; OnTop and
 * OnOwn take the answers in either order, and whichever succeeds second repaints the list with
 * what both brought. Watch adds a third request, for a replay. Each request has an id field in
 * which 0 means nothing is out: its handler zeroes it on arrival, and CancelRequests zeroes all
 * three.
 */
#include "game/screens/LeaderboardPanel.h"

#include <string>

#include "engine/Color.h"
#include "engine/Log.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/screens/MenuScript.h"
#include "platform/GameConfig.h"
#include "platform/leaderboard/LeaderboardService.h"

namespace {
constexpr engine::LogTopic kLog{"screens"};

constexpr engine::Color kLineColor = engine::Color::White();
constexpr engine::Color kSelfColor = engine::Color::Hex(0xFFD23F);  // the menu's gold

// The colour is written on every call, so a text that was gold turns white again unless the caller
// asks for gold. An unset handle is skipped.
void SetText(const engine::Handle<engine::Text>& handle, const std::string& line,
             engine::Color color = kLineColor) {
  if (engine::Text* t = handle.get()) {
    t->text = line;
    t->color = color;
  }
}

void SetShown(const engine::ObjectHandle& handle, bool shown) {
  if (engine::SceneObject* o = handle.get()) o->SetActive(shown);
}

void SetShown(const engine::Handle<engine::Text>& handle, bool shown) {
  if (engine::Text* t = handle.get()) t->object().SetActive(shown);
}

}  // namespace

// Greedy wrap: a word joins the current line if it fits together with the space before it,
// otherwise it starts the next one. Runs of spaces collapse because empty words are dropped. At
// width 10, "the board cannot be reached" becomes "the board" (9), "cannot be" (9) and "reached".
// Lengths are counted in bytes.
std::string LeaderboardPanel::WrapWords(std::string_view text, size_t width) {
  std::string out;
  size_t lineLength = 0;
  size_t at = 0;
  while (at < text.size()) {
    const size_t space = text.find(' ', at);
    const std::string_view word =
        text.substr(at, space == std::string_view::npos ? std::string_view::npos : space - at);
    at = space == std::string_view::npos ? text.size() : space + 1;
    if (word.empty()) continue;
    if (lineLength > 0 && lineLength + 1 + word.size() > width) {
      out += '\n';
      lineLength = 0;
    } else if (lineLength > 0) {
      out += ' ';
      ++lineLength;
    }
    out += word;
    lineLength += word.size();
  }
  return out;
}

void LeaderboardPanel::Started() {
  // A warning is enough, because ShowTop walks the rows rather than the lines and so never indexes
  // a row that does not exist.
  if (rows.size() != static_cast<size_t>(kTopCount))
    kLog.Warning("LeaderboardPanel has " + std::to_string(rows.size()) + " rows for the best " +
                 std::to_string(kTopCount) +
                 " lines; lines beyond its rows are not shown. Build one row per line.");
  if (!mainMenu)
    kLog.Warning(
        "LeaderboardPanel has no main menu canvas to send behind it; set mainMenu to the menu's "
        "canvas object.");
}

void LeaderboardPanel::Destroyed() {
  CancelRequests();
}

// ---------------------------------------------------------------- opening and closing

void LeaderboardPanel::Open() {
  SetLayer(mainMenu.get(), MenuScript::kDefaultLayer);
  SetLayer(&object(), MenuScript::kOnDisplayLayer);
  // Watch does nothing until this is set, and the menu's Escape handling closes the board only
  // while it is.
  open_ = true;
  Refresh();
}

void LeaderboardPanel::Close() {
  // This drops a replay still being fetched as well, so it cannot start playing after the player
  // has left the screen.
  CancelRequests();
  open_ = false;
  SetLayer(mainMenu.get(), MenuScript::kOnDisplayLayer);
  SetLayer(&object(), MenuScript::kDefaultLayer);
}

void LeaderboardPanel::SetLayer(engine::SceneObject* panel, const char* layer) {
  if (!panel) return;
  if (auto* canvas = panel->GetComponent<engine::Canvas>()) canvas->sortingLayer = layer;
}

// ---------------------------------------------------------------- asking

void LeaderboardPanel::CancelRequests() {
  platform::LeaderboardClient& client = platform::LeaderboardService::Client();
  // Ids are unique in the process: cancelling on the client in use never hits a stranger's.
  if (topRequest_ != 0) client.CancelRequest(topRequest_);
  if (ownRequest_ != 0) client.CancelRequest(ownRequest_);
  if (replayRequest_ != 0) client.CancelRequest(replayRequest_);
  topRequest_ = ownRequest_ = replayRequest_ = 0;
}

void LeaderboardPanel::Refresh() {
  // Cancel before clearing, or an answer to the previous opening could refill the fields emptied
  // below.
  CancelRequests();
  top_.clear();
  own_.reset();
  for (Row& row : rows) ShowRow(row, nullptr);
  ShowOwn(nullptr);
  SetShown(ownHint, false);
  SetText(status, kLoading);
  SetText(detail, "");
  SetText(watchNote, "");
  SetText(players, "");

  platform::LeaderboardClient& client = platform::LeaderboardService::Client();
  const std::string& board = platform::GameConfig::Current().leaderboardId;
  // Handles, not `this`: cancelling is the contract, the handle the seat belt.
  const engine::Handle<LeaderboardPanel> self(this);
  topRequest_ = client.RequestTop(board, kTopCount, [self](const BoardAnswer& answer) {
    if (LeaderboardPanel* me = self.get()) me->OnTop(answer);
  });
  ownRequest_ = client.RequestAroundMe(board, 0, [self](const BoardAnswer& answer) {
    if (LeaderboardPanel* me = self.get()) me->OnOwn(answer);
  });
}

// ---------------------------------------------------------------- answers

void LeaderboardPanel::OnTop(const BoardAnswer& answer) {
  // Zeroed ahead of the early returns, so a failed or empty answer also stops counting as loading.
  topRequest_ = 0;
  if (!answer.ok) {
    SetText(status, kOffline);
    SetText(detail, WrapWords(answer.problem, kDetailWidth));
    return;
  }
  if (answer.lines.empty()) {
    SetText(status, kEmpty);
    return;
  }
  SetText(status, "");
  // The count is the size the answer reports, not the number of lines received: ten lines of a
  // board of 340 read "340 PLAYERS".
  SetText(players, std::to_string(answer.size) + (answer.size == 1 ? " PLAYER" : " PLAYERS"));
  top_ = answer.lines;
  ShowTop();
}

void LeaderboardPanel::ShowTop() {
  for (size_t i = 0; i < rows.size(); ++i) {
    // Rows past the end of the list are hidden: with 4 lines and 10 rows, those at indexes 4 to 9.
    if (i >= top_.size()) {
      ShowRow(rows[i], nullptr);
      continue;
    }
    // A copy, so the mark set below stays out of top_.
    BoardLine line = top_[i];
    // A client may know who the player is only once it has read the player's own line, which
    // can arrive after the list: the list's line equal to the own line is the player's too.
    if (own_ && line.rank == own_->rank && line.name == own_->name && line.score == own_->score)
      line.self = true;
    ShowRow(rows[i], &line);
  }
}

void LeaderboardPanel::OnOwn(const BoardAnswer& answer) {
  ownRequest_ = 0;
  // A failed answer and a missing line both give null here; answer.ok tells them apart when the
  // hint is decided.
  const BoardLine* mine = answer.ok ? answer.Self() : nullptr;
  if (mine) own_ = *mine;
  ShowOwn(mine);
  // If the list came first, it was painted without own_ and needs another pass; if it is still
  // out, OnTop will paint it with own_ already set.
  if (mine && !top_.empty()) ShowTop();
  // A board that cannot be read says so over the list; the hint is for a player with no score.
  SetShown(ownHint, answer.ok && !mine);
  if (ownHint && answer.ok && !mine) SetText(ownHint, kNoOwnLine);
}

// A null line hides the row and leaves its old texts alone. Otherwise the highlight is switched
// both on and off, because rows are reused from one answer to the next.
void LeaderboardPanel::ShowRow(Row& row, const BoardLine* line) {
  SetShown(row.object, line != nullptr);
  if (!line) return;
  const engine::Color color = line->self ? kSelfColor : kLineColor;
  if (engine::Image* h = row.highlight.get()) h->SetEnabled(line->self);
  SetText(row.rank, "#" + std::to_string(line->rank), color);
  SetText(row.name, line->name, color);
  SetText(row.score, std::to_string(line->score), color);
}

void LeaderboardPanel::ShowOwn(const BoardLine* line) {
  if (!line) {
    SetShown(ownRow.object, false);
    return;
  }
  BoardLine own = *line;
  own.self = true;  // the own line is always the player's, highlighted as such
  ShowRow(ownRow, &own);
}

// ---------------------------------------------------------------- watching

void LeaderboardPanel::Watch() {
  if (!open_ || replayRequest_ != 0) return;  // one fetch at a time
  // The top line's run; with no list (offline, still loading) the client falls back to this
  // device's own best run.
  std::string player, who;
  // The name is captured by value with the request, so OnReplay can still say whose run was asked
  // for.
  if (!top_.empty()) {
    player = top_.front().player;
    who = top_.front().name;
  }
  SetText(watchNote, kFetchingRun);
  const engine::Handle<LeaderboardPanel> self(this);
  replayRequest_ = platform::LeaderboardService::Client().RequestReplay(
      platform::GameConfig::Current().leaderboardId, player,
      [self, who](const BoardAnswer& answer) {
        if (LeaderboardPanel* me = self.get()) me->OnReplay(answer, who);
      });
}

void LeaderboardPanel::OnReplay(const BoardAnswer& answer, const std::string& who) {
  replayRequest_ = 0;
  if (!answer.ok) return CannotWatch(answer.problem);
  if (!watchHook) return CannotWatch("this version of the game cannot show replays");
  // A name "ANNA" gives "ANNA's run"; ownReplay wins over a captured name, since the client may
  // have fallen back to the player's own run.
  const std::string whose = answer.ownReplay || who.empty() ? "your best run" : who + "'s run";
  if (std::string why = watchHook(answer.replay, whose); !why.empty()) return CannotWatch(why);
  // A successful answer can still carry a problem; it goes to the log and does not stop the
  // watching.
  if (!answer.problem.empty()) kLog.Info(answer.problem + "; watching " + whose);
  SetText(watchNote, "");
}

void LeaderboardPanel::CannotWatch(const std::string& why) {
  kLog.Warning(std::string(kCannotWatch) + why);
  // The 14-character prefix is wrapped together with the reason, which leaves 32 of the first
  // line's 46 characters for it.
  SetText(watchNote, WrapWords(std::string(kCannotWatch) + why, kNoteWidth), kSelfColor);
}
