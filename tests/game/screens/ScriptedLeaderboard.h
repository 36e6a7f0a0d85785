#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/leaderboard/LeaderboardClient.h"

// A leaderboard client whose answers the test hands out. Every request is kept in `asked` with
// how many scores had been submitted before it; AnswerNext delivers an answer through the
// client's own bookkeeping, so a cancelled request's callback is not called, and `delivered`
// counts the callbacks that did run.
class ScriptedLeaderboard : public platform::LeaderboardClient {
 public:
  enum class Kind { Top, AroundMe, Replay };
  struct Asked {
    int id = 0;
    Kind kind = Kind::Top;
    std::string board;
    int count = 0;       // lines for RequestTop, lines around for RequestAroundMe
    std::string player;  // RequestReplay's
    size_t submittedBefore = 0;
    bool answered = false;
  };

  void Initialise(const InitOptions&) override {}
  void SubmitScore(int score, std::string_view board) override {
    submitted.emplace_back(score, std::string(board));
  }
  bool initialised() const override { return true; }
  int RequestTop(std::string_view board, int count, BoardCallback callback) override {
    return Ask(Kind::Top, board, count, std::move(callback));
  }
  int RequestAroundMe(std::string_view board, int around, BoardCallback callback) override {
    return Ask(Kind::AroundMe, board, around, std::move(callback));
  }
  int RequestReplay(std::string_view board, std::string_view player,
                    BoardCallback callback) override {
    const int id = Ask(Kind::Replay, board, 0, std::move(callback));
    asked.back().player = player;
    return id;
  }

  // Answers the oldest unanswered request of `kind`; false when there is none.
  bool AnswerNext(Kind kind, const BoardAnswer& answer) {
    for (Asked& a : asked) {
      if (a.kind != kind || a.answered) continue;
      a.answered = true;
      Answer(a.id, answer);
      return true;
    }
    return false;
  }
  size_t Count(Kind kind) const {
    size_t n = 0;
    for (const Asked& a : asked) n += a.kind == kind ? 1 : 0;
    return n;
  }

  // Answers as the screens see them.
  static BoardAnswer Lines(int size, std::vector<BoardLine> lines) {
    return {true, {}, size, std::move(lines), {}, false};
  }
  static BoardAnswer Failed(std::string problem) {
    return {false, std::move(problem), 0, {}, {}, false};
  }

  std::vector<Asked> asked;
  std::vector<std::pair<int, std::string>> submitted;
  int delivered = 0;

 private:
  int Ask(Kind kind, std::string_view board, int count, BoardCallback callback) {
    const int id = BeginRequest([this, callback = std::move(callback)](const BoardAnswer& a) {
      ++delivered;
      callback(a);
    });
    asked.push_back({id, kind, std::string(board), count, {}, submitted.size(), false});
    return id;
  }
};
