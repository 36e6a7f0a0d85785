// The count-in on screen, in step with the count-in the player hears.
#include <string>
#include <vector>

#include "ScreensFixture.h"
#include "engine/animation/Animator.h"
#include "game/screens/CountInDisplay.h"

namespace {

using CountInDisplayTest = ScreensFixture;

// Pausing and resuming starts a count-in whose four beats the test fires by hand, reading the text
// after each and running one beat's length before the next.
TEST_F(CountInDisplayTest, ShowsThreeTwoOneGoOnTheCountInsBeatsAndHidesAtItsEnd) {
  StartRun();
  EXPECT_FALSE(Shown("CountInText"));
  Press("PauseButton");
  Press("ResumeButton");
  EXPECT_FALSE(Shown("CountInText")) << "nothing before the first beat is heard";

  // The text is still hidden here, so the lookup has to include inactive objects.
  auto* pop = world().FindIncludingInactive("CountInText")->GetComponent<engine::Animator>();
  ASSERT_NE(pop, nullptr);
  std::vector<std::string> shown;
  const int beats = 4;
  for (int i = 0; i < beats; ++i) {
    // Times go in as whole milliseconds: beat i falls i beat lengths in, so "GO!" (i = 3) comes
    // one beat before the end.
    ASSERT_TRUE(sound.Fire("Play_Countdown", MusicController::kBeat, kCountInBeat,
                           static_cast<int>(static_cast<float>(i) * kCountInBeat * 1000.0f),
                           static_cast<int>(beats * kCountInBeat * 1000.0f)));
    EXPECT_TRUE(Shown("CountInText"));
    shown.push_back(TextOf("CountInText"));
    Run(kCountInBeat);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"3", "2", "1", "GO!"}));
  EXPECT_EQ(pop->TriggerCount(CountInDisplay::kBeatTrigger), beats) << "a pop on every beat";

  CountInEnds();
  EXPECT_FALSE(Shown("CountInText"));
  EXPECT_TRUE(Running());
}

}  // namespace
