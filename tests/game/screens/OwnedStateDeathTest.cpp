// A purchase and a game over, each killed at every point where the settings file's safe write
// can be stopped: the next launch finds everything the player owned before, or everything after,
// never the coins paid without the skin or the best score without the run's coins.
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "ScreensFixture.h"
#include "platform/Services.h"
#include "platform/settings/FileSettingsStore.h"

namespace {

namespace fs = std::filesystem;
using platform::FileSettingsStore;
using Owned = std::map<std::string, int>;

// Stops that come after the last one the action reaches exit with this code instead.
constexpr int kNotReached = 3;

class OwnedStateDeathTest : public ScreensFixture {
 protected:
  void SetUp() override {
    ScreensFixture::SetUp();
    std::string dir = (fs::path(::testing::TempDir()) / "beatsweep-owned-XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    folder_ = dir;
  }
  void TearDown() override {
    ScreensFixture::TearDown();
    fs::remove_all(folder_);
  }
  fs::path file() const { return folder_ / "settings.dat"; }

  void WriteFile(const Owned& values) {
    fs::remove(file());
    FileSettingsStore store(file());
    store.SetInt("TutorialDone", 1);
    store.SetInt("SkipBeatDone", 1);
    for (const auto& [key, value] : values) store.SetInt(key, value);
    ASSERT_TRUE(store.Flush());
  }
  Owned ReadBack(const Owned& like) {
    FileSettingsStore store(file());
    Owned out;
    for (const auto& entry : like) out[entry.first] = store.GetInt(entry.first, -1);
    return out;
  }

  // Kills the change at each of its stop points in turn, counted from the moment `prepare` has
  // brought the game to, in a child process on the real file (SIGKILL: no clean-up at all),
  // and reads the file back after each. Returns how many stop points the change has.
  template <class Prepare, class Act>
  int KillAtEveryStop(const Owned& before, const Owned& after, Prepare prepare, Act act) {
    bool sawBefore = false;
    bool sawAfter = false;
    for (int stop = 0; stop < 12; ++stop) {
      WriteFile(before);
      bool killed = false;
      EXPECT_EXIT(
          {
            FileSettingsStore store(file());
            platform::Services::SetSettings(&store);
            prepare();
            int reached = 0;
            store.SetFaultHook([&](FileSettingsStore::FlushStep) {
              if (reached++ == stop) std::raise(SIGKILL);
              return true;
            });
            act();
            std::_Exit(kNotReached);  // fewer stop points than `stop`: the change is whole
          },
          [&](int status) {
            killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            return killed || (WIFEXITED(status) && WEXITSTATUS(status) == kNotReached);
          },
          "");
      const Owned found = ReadBack(before);
      if (!killed) {
        EXPECT_EQ(found, after) << "the change ran to its end";
        EXPECT_TRUE(sawBefore && sawAfter) << "a kill early keeps the old state, late the new";
        return stop;
      }
      EXPECT_TRUE(found == before || found == after)
          << "killed at stop point " << stop << " the file holds a mix";
      sawBefore = sawBefore || found == before;
      sawAfter = sawAfter || found == after;
    }
    ADD_FAILURE() << "the change never ended";
    return -1;
  }

  fs::path folder_;
};

TEST_F(OwnedStateDeathTest, APurchaseKilledAnywhereKeepsTheCoinsAndTheSkinTogether) {
  const Owned before{{"Currency", 200}, {"ItemFlags", 1}, {"SelectedItem", 1}};
  const Owned after{{"Currency", 50}, {"ItemFlags", 3}, {"SelectedItem", 2}};
  auto prepare = [&] {
    EnterMenu();
    Press("ShopButton");
    Press("Skin beach");
    ASSERT_TRUE(Shown("ConfirmWindow"));
  };
  auto act = [&] { Press("ConfirmButton"); };
  // One flush: half written, synced, renamed.
  EXPECT_EQ(KillAtEveryStop(before, after, prepare, act), 3);
}

TEST_F(OwnedStateDeathTest, AGameOverKilledAnywhereKeepsTheCoinsAndTheBestScoreTogether) {
  // 450 points: a new best over 100, and 450 / 100 + 1 = 5 coins.
  const Owned before{{"Currency", 30}, {"MaxScore", 100}};
  const Owned after{{"Currency", 35}, {"MaxScore", 450}};
  auto prepare = [&] {
    StartRun();
    score()->currentScore = 450;
    Lose();
    Run(ContinueScreen::kOfferDelay);
    ASSERT_TRUE(PanelShown());
  };
  auto act = [&] { Press("NoThanksButton"); };
  // One flush: half written, synced, renamed.
  EXPECT_EQ(KillAtEveryStop(before, after, prepare, act), 3);
}

}  // namespace
