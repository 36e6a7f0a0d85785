#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "game/run/GameManager.h"
#include "game/state/CurrencyTracker.h"
#include "platform/Services.h"
#include "platform/settings/DataFolder.h"
#include "platform/settings/FileSettingsStore.h"
#include "scenes/Scenes.h"
#include "support/EngineFixture.h"
#include "support/TempFolder.h"

namespace {

// Launches of the game over one data folder on disk: each launch is a new process (every static
// reset) with its own file-backed store; quitting destroys the store, which flushes what is
// left.
class ProgressOnDiskTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    folder_ = test_support::NewTempFolder("progress");
    ASSERT_FALSE(folder_.empty());
  }
  void TearDown() override {
    Quit();
    EngineFixture::TearDown();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  std::filesystem::path File() const { return platform::DataFolder::SettingsFile(folder_); }

  platform::FileSettingsStore& Launch() {
    Quit();
    ProcessState::ResetAll();
    store_ = std::make_unique<platform::FileSettingsStore>(File());
    platform::Services::SetSettings(store_.get());
    return *store_;
  }
  void Quit() {
    platform::Services::SetSettings(&settings());
    store_.reset();
  }
  // What a crash right now would leave: the file as it is on disk.
  int OnDisk(const char* key) const {
    platform::FileSettingsStore disk(File());
    return disk.GetInt(key, -1);
  }

  std::filesystem::path folder_;
  std::unique_ptr<platform::FileSettingsStore> store_;
};

TEST_F(ProgressOnDiskTest, BestScoreAndCoinsSurviveARestartAndUnflushedKeysRideTheNextFlush) {
  platform::FileSettingsStore& first = Launch();
  first.SetInt("TutorialDone", 1);  // the controller writes flags without a flush
  EXPECT_EQ(OnDisk("TutorialDone"), -1);

  CurrencyTracker::IncreaseCurrency(30);  // flushed at once, and the flag with it
  EXPECT_EQ(OnDisk("Currency"), 30);
  EXPECT_EQ(OnDisk("TutorialDone"), 1);

  first.SetInt("SkipBeatDone", 1);
  EXPECT_TRUE(GameManager::UpdateMaxScore(1200));
  EXPECT_EQ(OnDisk("MaxScore"), 1200);
  EXPECT_EQ(OnDisk("SkipBeatDone"), 1);

  first.SetInt("Music2", 1);
  EXPECT_EQ(OnDisk("Music2"), -1);
  Quit();  // the store's own flush at the end of the application
  EXPECT_EQ(OnDisk("Music2"), 1);

  Launch();
  EXPECT_EQ(CurrencyTracker::Currency, 0);        // a new process...
  EXPECT_EQ(CurrencyTracker::GetCurrency(), 30);  // ...that loads the saved coins on first use
  GameManager::LoadMaxScorePersistent();
  EXPECT_EQ(GameManager::GetMaxScore(), 1200);
  EXPECT_FALSE(GameManager::UpdateMaxScore(1200));
}

TEST_F(ProgressOnDiskTest, AFreshDataFolderGivesTheFirstLaunchValues) {
  Launch();
  auto* gm = Make("GameManager")->AddComponent<GameManager>();
  EXPECT_EQ(GameManager::GetMaxScore(), 0);
  EXPECT_EQ(CurrencyTracker::GetCurrency(), 0);
  EXPECT_FALSE(gm->GetSettingsTutorial());
  EXPECT_FALSE(gm->GetSettingsSkipBeatPhase());
  EXPECT_FALSE(std::filesystem::exists(File()));  // nothing was worth writing yet
}

TEST_F(ProgressOnDiskTest, ADamagedSettingsFileIsReportedAndTheGameStillPlays) {
  {
    std::ofstream out(File(), std::ios::binary);
    out << "beatsweep-settings 1\nCurrency=99999\nend 1 00000000\n";  // the checksum is wrong
  }
  platform::FileSettingsStore& store = Launch();
  EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Warning, "is damaged"));
  EXPECT_FALSE(store.movedAsidePath().empty());

  // Defaults, and the wallet and best score work and save again.
  EXPECT_EQ(CurrencyTracker::GetCurrency(), 0);
  CurrencyTracker::IncreaseCurrency(5);
  EXPECT_EQ(OnDisk("Currency"), 5);

  scenes::RegisterAll(world());
  world().LoadSceneNow("MainMenuScene");
  StepSeconds(1.0);
  EXPECT_NE(GameManager::gameManager.get(), nullptr);
  EXPECT_EQ(GameManager::GetMaxScore(), 0);
}

// Numbers a hand-edited settings file may hold that no play could: held to what the game can
// count, with one warning line each, and the held value is what the next save writes.
TEST_F(ProgressOnDiskTest, ACoinCountOrBestScoreNoPlayCouldReachIsHeldWithOneLine) {
  struct Case {
    const char* line;
    int coinsAfterFive;  // the wallet after a run earns 5 coins
    int best;
  };
  const Case cases[] = {
      // 2147483647 + 5 used to wrap to -2147483644 and be saved.
      {"Currency=2147483647", CurrencyTracker::kMaxCoins, 0},
      {"Currency=-2147483648", 5, 0},
      {"MaxScore=-7", 5, 0},
      {"MaxScore=2147483647", 5, 2147483647},  // a best no run beats, but no wrap either
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    {
      platform::FileSettingsStore seed(File());
      seed.DeleteAll();
      const std::string line = c.line;
      seed.SetInt(line.substr(0, line.find('=')), std::stoi(line.substr(line.find('=') + 1)));
    }
    Launch();
    engine::Log::ClearCaptured();
    GameManager::LoadMaxScorePersistent();
    CurrencyTracker::IncreaseCurrency(5);
    EXPECT_EQ(CurrencyTracker::GetCurrency(), c.coinsAfterFive);
    EXPECT_EQ(OnDisk("Currency"), c.coinsAfterFive);
    EXPECT_EQ(GameManager::GetMaxScore(), c.best);
    int warnings = 0;
    for (const auto& l : engine::Log::Captured()) warnings += l.level != engine::LogLevel::Info;
    EXPECT_EQ(warnings, c.best == 2147483647 ? 0 : 1);
    Quit();
    EXPECT_GE(OnDisk("MaxScore") == -1 ? 0 : OnDisk("MaxScore"), 0);
  }
}

}  // namespace
