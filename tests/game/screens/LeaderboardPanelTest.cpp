// The menu's Leaderboard screen through its real scene and buttons, with a scripted
// leaderboard: what it asks when opened, the lines and the player's own, its states, and that
// closing (or opening again) drops answers meant for the screen as it was.
#include <algorithm>
#include <string>
#include <vector>

#include "MenuSceneFixture.h"
#include "ScriptedLeaderboard.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiControl.h"
#include "game/screens/LeaderboardPanel.h"
#include "game/screens/MenuScript.h"
#include "platform/GameConfig.h"
#include "platform/leaderboard/LeaderboardService.h"

namespace {

using Kind = ScriptedLeaderboard::Kind;
using Line = platform::LeaderboardClient::BoardLine;
using BoardAnswer = platform::LeaderboardClient::BoardAnswer;

constexpr engine::Color kGold = engine::Color::Hex(0xFFD23F);

// `n` lines best first, 1000 down by 50 each; the line ranked `self` is the player's, Ada's,
// marked as such by the client when `marked`.
std::vector<Line> Top(int n, int self, bool marked = true) {
  std::vector<Line> lines;
  for (int i = 1; i <= n; ++i)
    lines.push_back(
        {i, i == self ? "Ada" : "P" + std::to_string(i), 1050 - 50 * i, marked && i == self, {}});
  return lines;
}

class LeaderboardPanelTest : public MenuSceneFixture {
 protected:
  void SetUp() override {
    MenuSceneFixture::SetUp();
    GameManager::started = true;  // the intro was seen this launch
    platform::LeaderboardService::SetClient(&board);
    LoadMenu();
  }
  void TearDown() override {
    MenuSceneFixture::TearDown();
    platform::LeaderboardService::Reset();
  }

  // A tap that must land on the named control itself, not on a shield above it.
  void Press(const std::string& name) {
    const engine::Vec2 at = CentreOf(name);
    router->PointerDown(0, at);
    ASSERT_EQ(router->heldControl(0), Obj(name)->GetComponent<engine::UiControl>()) << name;
    Step();
    router->PointerUp(0, at);
    Step();
  }

  engine::Text* TextIn(const std::string& name) {
    engine::SceneObject* o = Obj(name);
    return o ? o->GetComponent<engine::Text>() : nullptr;
  }
  std::string TextOf(const std::string& name) {
    engine::Text* t = TextIn(name);
    return t ? t->text : "<no text " + name + ">";
  }
  // What a shown row reads, "#3 Ada 900", with a * when drawn as the player's own; "" when
  // hidden.
  std::string RowOf(const std::string& row) {
    if (!Active(row)) return "";
    const bool lit = Obj(row)->GetComponent<engine::Image>()->enabled();
    const bool gold = TextIn(row + " Name")->color == kGold;
    EXPECT_EQ(lit, gold) << row << ": band and text agree";
    return TextOf(row + " Rank") + " " + TextOf(row + " Name") + " " + TextOf(row + " Score") +
           (lit ? " *" : "");
  }
  std::vector<std::string> Rows() {
    std::vector<std::string> out;
    for (int i = 1; i <= LeaderboardPanel::kTopCount; ++i)
      out.push_back(RowOf("LeaderboardRow " + std::to_string(i)));
    return out;
  }
  std::string Status() { return TextOf("LeaderboardStatus"); }
  std::string OwnLine() { return RowOf("LeaderboardOwnRow"); }
  bool OwnHint() { return Active("LeaderboardOwnHint"); }

  ScriptedLeaderboard board;
};

TEST_F(LeaderboardPanelTest, TheMenuButtonBringsItInFrontAskingForTheTopTenAndThePlayersLine) {
  EXPECT_EQ(Layer("Leaderboard"), MenuScript::kDefaultLayer) << "behind the menu until asked for";
  EXPECT_TRUE(board.asked.empty()) << "nothing asked before it is opened";
  Press("LeaderboardButton");
  EXPECT_EQ(Layer("Leaderboard"), MenuScript::kOnDisplayLayer);
  EXPECT_EQ(Layer("MainMenu"), MenuScript::kDefaultLayer);

  ASSERT_EQ(board.asked.size(), 2u);
  const std::string& id = platform::GameConfig::Current().leaderboardId;
  EXPECT_EQ(board.asked[0].kind, Kind::Top);
  EXPECT_EQ(board.asked[0].board, id);
  EXPECT_EQ(board.asked[0].count, LeaderboardPanel::kTopCount);
  EXPECT_EQ(board.asked[1].kind, Kind::AroundMe);
  EXPECT_EQ(board.asked[1].board, id);
  EXPECT_EQ(board.asked[1].count, 0);
  EXPECT_EQ(Status(), LeaderboardPanel::kLoading);
  EXPECT_EQ(Rows(), std::vector<std::string>(10, ""));
  EXPECT_EQ(OwnLine(), "");

  // The shield stops a press meant for the menu behind it.
  const engine::Vec2 play = CentreOf("StartButton");
  router->PointerDown(0, play);
  EXPECT_NE(router->heldControl(0), Obj("StartButton")->GetComponent<engine::UiControl>());
  router->PointerUp(0, play);
  Step();

  Press("LeaderboardCloseButton");
  EXPECT_EQ(Layer("Leaderboard"), MenuScript::kDefaultLayer);
  EXPECT_EQ(Layer("MainMenu"), MenuScript::kOnDisplayLayer);
}

struct StateCase {
  const char* name;
  BoardAnswer top;
  BoardAnswer own;
  std::string status;
  std::string players;
  std::vector<std::string> rows;  // the first rows; the rest are hidden
  std::string ownLine;
  bool hint;
};
class LeaderboardPanelStateTest : public LeaderboardPanelTest,
                                  public ::testing::WithParamInterface<StateCase> {};

TEST_P(LeaderboardPanelStateTest, ShowsTheAnswers) {
  const StateCase& c = GetParam();
  Press("LeaderboardButton");
  // The player's line may come first: the list's answer still decides the state line.
  ASSERT_TRUE(board.AnswerNext(Kind::AroundMe, c.own));
  EXPECT_EQ(Status(), LeaderboardPanel::kLoading);
  ASSERT_TRUE(board.AnswerNext(Kind::Top, c.top));
  EXPECT_EQ(Status(), c.status);
  EXPECT_EQ(TextOf("LeaderboardPlayers"), c.players);
  std::vector<std::string> rows = c.rows;
  rows.resize(LeaderboardPanel::kTopCount);
  EXPECT_EQ(Rows(), rows);
  EXPECT_EQ(OwnLine(), c.ownLine);
  EXPECT_EQ(OwnHint(), c.hint);
  if (c.hint) {
    EXPECT_EQ(TextOf("LeaderboardOwnHint"), LeaderboardPanel::kNoOwnLine);
  }
}

const std::vector<std::string> kTenWithAdaThird = {
    "#1 P1 1000", "#2 P2 950", "#3 Ada 900 *", "#4 P4 850", "#5 P5 800",
    "#6 P6 750",  "#7 P7 700", "#8 P8 650",    "#9 P9 600", "#10 P10 550"};

INSTANTIATE_TEST_SUITE_P(
    States, LeaderboardPanelStateTest,
    ::testing::Values(StateCase{"PlayerInTheTopTen", ScriptedLeaderboard::Lines(340, Top(10, 3)),
                                ScriptedLeaderboard::Lines(340, {{3, "Ada", 900, true, {}}}), "",
                                "340 PLAYERS", kTenWithAdaThird, "#3 Ada 900 *", false},
                      StateCase{"PlayerBelowTheTopTen",
                                ScriptedLeaderboard::Lines(340, Top(10, 0)),
                                ScriptedLeaderboard::Lines(340, {{57, "Ada", 120, true, {}}}),
                                "",
                                "340 PLAYERS",
                                {"#1 P1 1000", "#2 P2 950", "#3 P3 900", "#4 P4 850", "#5 P5 800",
                                 "#6 P6 750", "#7 P7 700", "#8 P8 650", "#9 P9 600", "#10 P10 550"},
                                "#57 Ada 120 *",
                                false},
                      StateCase{"ABoardOfTwoWithoutThePlayer",
                                ScriptedLeaderboard::Lines(2, Top(2, 0)),
                                ScriptedLeaderboard::Lines(2, {}),
                                "",
                                "2 PLAYERS",
                                {"#1 P1 1000", "#2 P2 950"},
                                "",
                                true},
                      StateCase{"OnePlayer",
                                ScriptedLeaderboard::Lines(1, Top(1, 1)),
                                ScriptedLeaderboard::Lines(1, {{1, "Ada", 1000, true, {}}}),
                                "",
                                "1 PLAYER",
                                {"#1 Ada 1000 *"},
                                "#1 Ada 1000 *",
                                false},
                      StateCase{"NoScoresYet",
                                ScriptedLeaderboard::Lines(0, {}),
                                ScriptedLeaderboard::Lines(0, {}),
                                LeaderboardPanel::kEmpty,
                                "",
                                {},
                                "",
                                true},
                      StateCase{"Offline",
                                ScriptedLeaderboard::Failed("the leaderboard cannot be reached"),
                                ScriptedLeaderboard::Failed("the leaderboard cannot be reached"),
                                LeaderboardPanel::kOffline,
                                "",
                                {},
                                "",
                                false}),
    [](const ::testing::TestParamInfo<StateCase>& c) { return std::string(c.param.name); });

// A client learns who the player is from the player's own line, which may come after the
// list: the list's line equal to it is lit either way.
TEST_F(LeaderboardPanelTest, TheListLineEqualToTheOwnLineIsLitWhicheverComesFirst) {
  for (const bool ownFirst : {true, false}) {
    SCOPED_TRACE(ownFirst ? "own line first" : "list first");
    Press("LeaderboardButton");
    std::vector<Line> top = Top(10, 3, /*marked=*/false);
    top[4].name = "Ada";  // a namesake further down is somebody else
    const BoardAnswer own = ScriptedLeaderboard::Lines(340, {{3, "Ada", 900, true, {}}});
    if (ownFirst) board.AnswerNext(Kind::AroundMe, own);
    board.AnswerNext(Kind::Top, ScriptedLeaderboard::Lines(340, top));
    if (!ownFirst) board.AnswerNext(Kind::AroundMe, own);
    std::vector<std::string> rows = kTenWithAdaThird;
    rows[4] = "#5 Ada 800";
    EXPECT_EQ(Rows(), rows);
    Press("LeaderboardCloseButton");
  }
}

TEST_F(LeaderboardPanelTest, OfflineSaysWhyUnderTheStateLineInLinesThatFitThePanel) {
  Press("LeaderboardButton");
  board.AnswerNext(Kind::Top,
                   ScriptedLeaderboard::Failed(
                       "the leaderboard cannot be reached (Couldn't connect to server)"));
  EXPECT_EQ(Status(), LeaderboardPanel::kOffline);
  EXPECT_EQ(TextOf("LeaderboardDetail"),
            "the leaderboard cannot be reached\n(Couldn't connect to server)");
}

TEST(LeaderboardPanelWrap, BreaksAtSpacesBeforeTheWidth) {
  struct Case {
    const char* text;
    size_t width;
    const char* wrapped;
  };
  for (const Case& c : {
           Case{"", 10, ""},
           Case{"short", 10, "short"},
           Case{"exactly ten", 11, "exactly ten"},  // a line may fill the width
           Case{"exactly ten", 10, "exactly\nten"},
           Case{"a b c d e f", 3, "a b\nc d\ne f"},
           Case{"unbreakableword here", 5, "unbreakableword\nhere"},  // never cut inside a word
           Case{"  doubled   spaces  ", 40, "doubled spaces"},
       }) {
    EXPECT_EQ(LeaderboardPanel::WrapWords(c.text, c.width), c.wrapped) << c.text;
  }
}

TEST_F(LeaderboardPanelTest, ClosingDropsWhatIsStillOutAndOpeningAgainAsksAfresh) {
  Press("LeaderboardButton");
  Press("LeaderboardCloseButton");
  ASSERT_TRUE(board.AnswerNext(Kind::Top, ScriptedLeaderboard::Lines(1, Top(1, 1))));
  ASSERT_TRUE(board.AnswerNext(Kind::AroundMe, ScriptedLeaderboard::Lines(1, Top(1, 1))));
  EXPECT_EQ(board.delivered, 0) << "a closed screen cancelled its requests";

  // Opened again: a new pair, and the lines of this opening.
  Press("LeaderboardButton");
  ASSERT_EQ(board.asked.size(), 4u);
  board.AnswerNext(Kind::Top, ScriptedLeaderboard::Lines(340, Top(10, 3)));
  board.AnswerNext(Kind::AroundMe, ScriptedLeaderboard::Lines(340, {{3, "Ada", 900, true, {}}}));
  EXPECT_EQ(Rows(), kTenWithAdaThird);
  Press("LeaderboardCloseButton");

  // A third opening shows "Loading..." again, not the last lines, and a second press while
  // still loading replaces the pair instead of adding to it.
  Press("LeaderboardButton");
  EXPECT_EQ(Status(), LeaderboardPanel::kLoading);
  EXPECT_EQ(Rows(), std::vector<std::string>(10, ""));
  EXPECT_EQ(OwnLine(), "");
  auto* panel = Obj("Leaderboard")->GetComponent<LeaderboardPanel>();
  panel->Open();
  ASSERT_EQ(board.asked.size(), 8u);
  board.delivered = 0;
  board.AnswerNext(Kind::Top, ScriptedLeaderboard::Lines(1, Top(1, 1)));
  board.AnswerNext(Kind::AroundMe, ScriptedLeaderboard::Lines(1, Top(1, 1)));
  EXPECT_EQ(board.delivered, 0) << "the replaced pair was cancelled";
  board.AnswerNext(Kind::Top, ScriptedLeaderboard::Lines(1, Top(1, 1)));
  EXPECT_EQ(board.delivered, 1);
  EXPECT_EQ(Rows()[0], "#1 Ada 1000 *");
}

TEST_F(LeaderboardPanelTest, LeavingTheMenuWhileLoadingCancels) {
  Press("LeaderboardButton");
  world().LoadSceneNow(scenes::kGameScene);
  Step();
  board.AnswerNext(Kind::Top, ScriptedLeaderboard::Lines(1, Top(1, 1)));
  board.AnswerNext(Kind::AroundMe, ScriptedLeaderboard::Lines(1, Top(1, 1)));
  EXPECT_EQ(board.delivered, 0);
}

// WATCH asks for the replay of the top line's player and hands its bytes to the front end's
// hook with whose run it is; whatever stops the watch is one line in the note, never a change
// of screen.
TEST_F(LeaderboardPanelTest, WatchFetchesTheTopLinesReplayAndSaysWhyWhenItCannotPlayIt) {
  std::vector<std::pair<std::string, std::string>> offered;
  std::string refusal;
  LeaderboardPanel::watchHook = [&](std::string_view bytes, std::string_view who) {
    offered.emplace_back(bytes, who);
    return refusal;
  };
  Press("LeaderboardButton");
  std::vector<Line> lines = Top(3, 2);
  lines[0].player = "0123456789abcdef";
  ASSERT_TRUE(board.AnswerNext(Kind::Top, ScriptedLeaderboard::Lines(3, lines)));

  struct Case {
    const char* name;
    BoardAnswer answer;
    const char* refusal;
    const char* note;  // "" when the watch began
    const char* who;   // what the hook was told, "" when it was not called
  };
  BoardAnswer theirs = ScriptedLeaderboard::Lines(0, {});
  theirs.replay = std::string("BSRP\0\x01", 6);
  BoardAnswer own = theirs;
  own.ownReplay = true;
  own.problem = "the leaderboard answered 503: busy";
  const Case cases[] = {
      {"the board's copy", theirs, "", "", "P1's run"},
      {"the own best run in its place", own, "", "", "your best run"},
      {"the hook refuses it", theirs, "damaged: it ends early",
       "Cannot watch: damaged: it ends early", "P1's run"},
      {"none to be had", ScriptedLeaderboard::Failed("no run of yours is kept here yet"), "",
       "Cannot watch: no run of yours is kept here yet", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    offered.clear();
    refusal = c.refusal;
    Press("LeaderboardWatchButton");
    EXPECT_EQ(TextOf("LeaderboardWatchNote"), LeaderboardPanel::kFetchingRun);
    Press("LeaderboardWatchButton");  // one fetch at a time
    ASSERT_EQ(board.Count(Kind::Replay), 1u);
    EXPECT_EQ(board.asked.back().player, "0123456789abcdef");
    ASSERT_TRUE(board.AnswerNext(Kind::Replay, c.answer));
    std::string note = TextOf("LeaderboardWatchNote");
    std::replace(note.begin(), note.end(), '\n', ' ');
    EXPECT_EQ(note, c.note);
    if (*c.who) {
      ASSERT_EQ(offered.size(), 1u);
      EXPECT_EQ(offered[0].first, c.answer.replay);
      EXPECT_EQ(offered[0].second, c.who);
    } else {
      EXPECT_TRUE(offered.empty());
    }
    EXPECT_EQ(Layer("Leaderboard"), MenuScript::kOnDisplayLayer) << "the screen stays";
    board.asked.erase(board.asked.end() - 1);
  }
  // Closing drops a fetch still out: its answer plays nothing.
  Press("LeaderboardWatchButton");
  Press("LeaderboardCloseButton");
  offered.clear();
  const int delivered = board.delivered;
  board.AnswerNext(Kind::Replay, theirs);
  EXPECT_EQ(board.delivered, delivered);
  EXPECT_TRUE(offered.empty());
  LeaderboardPanel::watchHook = nullptr;
}

}  // namespace
