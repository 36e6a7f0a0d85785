// The Leaderboard screen's Watch in a headless game driven through the UI router: the top run
// (here the device's own best, the board being local) plays in place of the game, the live
// input is held back but for the way out, the game comes back with its Leaderboard screen open,
// and nothing the watched run did reaches the player's files. A replay that cannot be watched
// is one line on the screen and the game stays as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "app/run/GameSession.h"
#include "app/run/HeadlessRunner.h"
#include "app/run/Replay.h"
#include "app/run/ReplayCheck.h"
#include "app/run/ReplayPlayer.h"
#include "app/run/ReplayWatch.h"
#include "engine/Camera.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiInputRouter.h"
#include "game/run/GameManager.h"
#include "game/screens/LeaderboardPanel.h"
#include "platform/leaderboard/BestRun.h"
#include "support/RunFolderFixture.h"

namespace fs = std::filesystem;

namespace {

class WatchRunTest : public RunFolderFixture {
 protected:
  WatchRunTest() : RunFolderFixture("watch") {}

  void SetUp() override {
    RunFolderFixture::SetUp();
    // The device's best run: a sloppy player's whole run (about 5.5 minutes, 19,652 frames).
    AppOptions o = Options();
    o.autoplay = "sloppy";
    o.seed = 5;
    o.runs = 1;
    ReplayCheck::ResetProcess();
    const RunSummary made = HeadlessRunner(o).Run();
    ASSERT_EQ(made.ending, "game over") << made.ToText();
    best = platform::BestRun::File(dir / "data", "beatsweep.highscores");
    ASSERT_TRUE(fs::exists(best));
    ASSERT_EQ(ReplayPlayer::Load(best.string(), recorded), "");
    ASSERT_EQ(recorded.result.best, made.bestScore);
    ASSERT_GT(recorded.result.best, 1000);
    ReplayCheck::ResetProcess();
  }
  void TearDown() override {
    runner.reset();
    ReplayCheck::ResetProcess();
    RunFolderFixture::TearDown();
  }

  AppOptions Options() const {
    AppOptions o;
    o.headless = true;
    o.noIntro = true;
    o.dataDir = (dir / "data").string();
    o.configDir = (dir / "config").string();
    return o;
  }
  // The live game: an idle player, whose presses at the menu the open screens swallow.
  void StartLive() {
    AppOptions o = Options();
    o.autoplay = "idle";
    o.minutes = 60;
    runner = std::make_unique<HeadlessRunner>(o);
    runner->Begin();
    Frames(2);
  }
  engine::World& world() { return runner->session().world(); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) ASSERT_TRUE(runner->StepFrame());
  }
  // A press and release at `name`'s centre, through the router, as a finger does.
  void Tap(const char* name) {
    engine::SceneObject* obj = world().Find(name);
    ASSERT_TRUE(obj && obj->activeInHierarchy()) << name << " is not on screen";
    const std::optional<engine::Vec2> centre = engine::Canvas::ScreenCentreOf(*obj);
    ASSERT_TRUE(centre) << name;
    const engine::Vec2 at = *centre;
    runner->router()->PointerDown(3, at);
    Frames(2);
    runner->router()->PointerUp(3, at);
    Frames(2);
  }
  LeaderboardPanel* Panel() {
    engine::SceneObject* canvas = world().Find("Leaderboard");
    return canvas ? canvas->GetComponent<LeaderboardPanel>() : nullptr;
  }
  // Opens the Leaderboard screen, waits for its list, presses WATCH and lets the answer come.
  void PressWatch() {
    Tap("LeaderboardButton");
    ASSERT_TRUE(Panel() && Panel()->isOpen());
    for (int i = 0; i < 30 && Panel()->loading(); ++i) Frames(1);
    Tap("LeaderboardWatchButton");
    for (int i = 0; i < 5 && !runner->watch()->watching(); ++i) Frames(1);
  }
  std::string WatchNote() {
    engine::SceneObject* note = world().Find("LeaderboardWatchNote");
    const auto* text = note ? note->GetComponent<engine::Text>() : nullptr;
    std::string line = text ? text->text : "<no note>";
    for (char& c : line)
      if (c == '\n') c = ' ';  // wrapped on the screen
    return line;
  }

  // Every file of the player's: the progress, the board, the best run, the preferences.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const char* folder : {"data", "config"}) {
      if (!fs::exists(dir / folder)) continue;
      for (const auto& e : fs::recursive_directory_iterator(dir / folder)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        files[fs::relative(e.path(), dir).string()] = s.str();
      }
    }
    return files;
  }

  fs::path best;
  Replay recorded;
  std::unique_ptr<HeadlessRunner> runner;
};

TEST_F(WatchRunTest, EscapeLeavesTheWatchedRunForTheLeaderboardWithTheFilesUntouched) {
  const auto before = Files();
  StartLive();
  ASSERT_NO_FATAL_FAILURE(PressWatch());
  ASSERT_TRUE(runner->watch()->watching()) << WatchNote();
  EXPECT_NE(world().Find("WatchBand"), nullptr);
  ASSERT_NE(Panel(), nullptr);
  EXPECT_FALSE(Panel()->isOpen()) << "the watched run starts at its own menu";

  // The watched run plays its own start (the menu, Play, the first piece); live presses and
  // keys in between are held back: a tap where Play is and a P change nothing of it.
  Frames(600);
  runner->router()->PointerDown(3, {540, 960});
  runner->router()->KeyPressed(engine::Key::P);
  Frames(1);
  runner->router()->PointerUp(3, {540, 960});
  Frames(1200);
  ASSERT_TRUE(runner->watch()->watching());
  ASSERT_NE(GameManager::gameManager, nullptr);
  EXPECT_GT(world().time().realTime, 29.0);

  runner->router()->KeyPressed(engine::Key::Escape);
  Frames(2);
  EXPECT_FALSE(runner->watch()->watching());
  ASSERT_NE(Panel(), nullptr);
  EXPECT_TRUE(Panel()->isOpen()) << "back where the watch began";
  EXPECT_EQ(world().Find("WatchBand"), nullptr);
  // The live game plays on as before.
  Tap("LeaderboardCloseButton");
  EXPECT_FALSE(Panel()->isOpen());
  runner->Finish();
  EXPECT_EQ(Files(), before) << "a watched run changed the player's files";
}

TEST_F(WatchRunTest, AWatchedRunPlaysToItsOwnScoreAndATapOnTheBandAlsoLeaves) {
  const auto before = Files();
  StartLive();
  ASSERT_NO_FATAL_FAILURE(PressWatch());
  ASSERT_TRUE(runner->watch()->watching());
  // To its end, under the band: the watched game's best score comes to what was recorded.
  int64_t watchedBest = -1;
  for (int i = 0; i < 30000 && runner->watch()->watching(); ++i) {
    Frames(1);
    if (runner->watch()->watching()) watchedBest = GameManager::GetMaxScore();
  }
  EXPECT_EQ(watchedBest, recorded.result.best);
  ASSERT_FALSE(runner->watch()->watching());
  Frames(1);  // the menu's first frame, then the screen opens
  EXPECT_TRUE(Panel() && Panel()->isOpen());

  // Again, and out by a tap on the band at the bottom of the screen.
  Tap("LeaderboardWatchButton");
  for (int i = 0; i < 5 && !runner->watch()->watching(); ++i) Frames(1);
  ASSERT_TRUE(runner->watch()->watching());
  Frames(60);
  const engine::Vec2 band{engine::Camera::screenSize().x / 2, 20};
  runner->router()->PointerDown(3, band);
  Frames(1);
  runner->router()->PointerUp(3, band);
  Frames(2);
  EXPECT_FALSE(runner->watch()->watching());
  runner->Finish();
  EXPECT_EQ(Files(), before);
}

struct Unwatchable {
  const char* name;
  // Makes the best run unwatchable.
  void (*spoil)(const fs::path& best, const Replay& recorded);
  const char* says;  // in the screen's note
};

TEST_F(WatchRunTest, AReplayThatCannotBeWatchedIsOneLineAndTheGameStaysAsItWas) {
  const Unwatchable cases[] = {
      {"no best run", [](const fs::path& f, const Replay&) { fs::remove(f); },
       "no run of yours is kept here yet"},
      {"not a replay",
       [](const fs::path& f, const Replay&) { std::ofstream(f, std::ios::binary) << "hello"; },
       "not a Beat Sweep replay"},
      {"cut short",
       [](const fs::path& f, const Replay& r) {
         const std::string bytes = r.Encode();
         std::ofstream(f, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
       },
       "damaged"},
      {"a later format",
       [](const fs::path& f, const Replay& r) {
         std::string bytes = r.Encode();
         bytes[4] = 9;
         std::ofstream(f, std::ios::binary) << bytes;
       },
       "format version 9"},
      {"another simulation",
       [](const fs::path& f, const Replay& r) {
         Replay other = r;
         other.simulationVersion = 99;
         std::ofstream(f, std::ios::binary) << other.Encode();
       },
       "simulation version 99"},
  };
  for (const Unwatchable& c : cases) {
    SCOPED_TRACE(c.name);
    c.spoil(best, recorded);
    StartLive();
    engine::Log::ClearCaptured();
    ASSERT_NO_FATAL_FAILURE(PressWatch());
    EXPECT_FALSE(runner->watch()->watching());
    EXPECT_NE(WatchNote().find(c.says), std::string::npos) << WatchNote();
    EXPECT_EQ(WatchNote().rfind(LeaderboardPanel::kCannotWatch, 0), 0u) << WatchNote();
    EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Warning, c.says));
    EXPECT_TRUE(Panel()->isOpen());
    Frames(10);  // and the game goes on
    runner.reset();
    ReplayCheck::ResetProcess();
  }
}

}  // namespace
