/*
 * Checks how life drains, refills, stays within its limits and ends the run. Life is one static
 * value shared by all bars; tests set it directly or through PastIntro, then change it with grade
 * events or with physics steps that each take 0.02. A listener on the no-life event notes life and
 * highlight at the moment of the raise, which shows the order of work inside a step. The slider is
 * a separate display that catches up when a step drains, so life and slider are checked apart.
 */
#include "engine/animation/Animator.h"
#include "game/music/MusicController.h"
#include "game/music/RecordingSoundPort.h"
#include "game/run/GameManager.h"
#include "game/scoring/ScoringFixture.h"
#include "game/screens/GameOver.h"

namespace {

// Globals, because the subscriber is a plain function with no object to write to. The two AtRaise
// values are not reset by SetUp, so they mean something only once the count is above 0. An alpha
// of -1 stands for no highlight.
int g_noHP = 0;
float g_hpAtRaise = 0.0f;
float g_alphaAtRaise = -1.0f;
engine::SpriteRenderer* g_highlight = nullptr;
void CountNoHP() {
  ++g_noHP;
  g_hpAtRaise = Lifebar_Script::HP;
  g_alphaAtRaise = g_highlight ? g_highlight->color.a : -1.0f;
}

class LifebarTest : public ScoringFixture {
 protected:
  void SetUp() override {
    ScoringFixture::SetUp();
    g_noHP = 0;
    g_highlight = highlight;
    Lifebar_Script::OnNoHPLeft.Subscribe(&CountNoHP);
  }
};

TEST_F(LifebarTest, TheHighlightComesOnAtExactly25AfterADrainButNotAt25Point01) {
  // One step takes 0.02: 25.02 becomes 25.00, which lights the highlight, and 25.03 becomes 25.01,
  // which does not. The limit itself belongs to the low side.
  const std::pair<float, bool> cases[] = {{25.02f, true}, {25.03f, false}};
  for (const auto& [before, lit] : cases) {
    SCOPED_TRACE(before);
    PastIntro(before);
    // Cleared for each case, so the alpha of 0.25 from the lit case cannot carry over into the
    // unlit one.
    highlight->color.a = 0.0f;
    PhysicsSteps(1);
    EXPECT_EQ(highlight->color.a, lit ? 0.25f : 0.0f);
    if (lit) {
      EXPECT_EQ(Lifebar_Script::HP, 25.0f);
    }
  }
}

TEST_F(LifebarTest, AMissThatClampsLifeTo0EndsTheRunAtTheNextDrainingStep) {
  PastIntro(5.0f);
  // 5 - 7 = -2 is held at 0 and raises nothing. The end of life is noticed by the draining step,
  // which is not clamped and so leaves -0.02.
  Lifebar_Script::ReceiveGradeEvent(-7);
  EXPECT_EQ(Lifebar_Script::HP, 0.0f);
  EXPECT_EQ(g_noHP, 0);
  PhysicsSteps(1);
  EXPECT_EQ(g_noHP, 1);
  EXPECT_FLOAT_EQ(Lifebar_Script::HP, -0.02f);
}

TEST_F(LifebarTest, ADrainFrom0Point01EndsTheRunInThatStepAfterLightingTheHighlight) {
  PastIntro(0.01f);
  PhysicsSteps(1);
  EXPECT_EQ(g_noHP, 1);
  EXPECT_FLOAT_EQ(g_hpAtRaise, -0.01f);
  EXPECT_EQ(g_alphaAtRaise, 0.25f);  // the highlight test ran before the raise
  EXPECT_EQ(slider->value(), 0.0f);  // the slider's range holds the display at 0
}

TEST_F(LifebarTest, RefillsAndCutsAreClampedTo0And100) {
  const struct {
    float before;
    int amount;
    float after;
  } cases[] = {{80.0f, 60, 100.0f}, {100.0f, 3, 100.0f}, {3.0f, -7, 0.0f}, {50.0f, 2, 52.0f}};
  for (const auto& c : cases) {
    Lifebar_Script::HP = c.before;
    Lifebar_Script::ReceiveGradeEvent(c.amount);
    EXPECT_EQ(Lifebar_Script::HP, c.after) << c.before << " + " << c.amount;
  }
}

TEST_F(LifebarTest, NothingDrainsBefore2Point86SecondsAfterTheSceneLoad) {
  const std::pair<double, float> cases[] = {{2.859, 50.0f}, {2.86, 49.98f}};
  for (const auto& [since, after] : cases) {
    Lifebar_Script::HP = 50.0f;
    // The clock is set by hand and the bar stepped directly, to test both sides of the limit. At
    // 2.859 s nothing is taken; at exactly 2.86 s the first 0.02 goes, leaving 49.98.
    time().timeSinceSceneLoad = since;
    bar->PhysicsStep();
    EXPECT_FLOAT_EQ(Lifebar_Script::HP, after) << since << " s after the load";
  }
}

TEST_F(LifebarTest, HitsBetweenPiecesChangeLifeButTheSliderWaitsForTheDrain) {
  auto* gm = Make("GameManager")->AddComponent<GameManager>();
  PastIntro(40.0f);
  PhysicsSteps(1);
  const float shown = slider->value();
  EXPECT_FLOAT_EQ(shown, 39.98f);

  gm->betweenMusics = true;
  // The combo goes from 1 to 2 and life gains the new combo: 39.98 + 2 = 41.98.
  score->Hit(ObjectType::TRASH, InputGrade::GOOD);  // combo 2
  EXPECT_FLOAT_EQ(Lifebar_Script::HP, 41.98f);
  PhysicsSteps(10);
  EXPECT_FLOAT_EQ(Lifebar_Script::HP, 41.98f);  // no drain between pieces
  EXPECT_EQ(slider->value(), shown);

  gm->betweenMusics = false;
  // The first draining step takes 0.02 and brings the slider up to date in one go, from 39.98 to
  // 41.96.
  PhysicsSteps(1);
  EXPECT_FLOAT_EQ(slider->value(), 41.96f);
}

TEST_F(LifebarTest, NothingDrainsWhilePaused) {
  PastIntro(10.0f);
  GameOver::TogglePause(true);
  PhysicsSteps(50);
  EXPECT_EQ(Lifebar_Script::HP, 10.0f);
  // With life already at 0 a running step would raise the event, so this shows that pausing holds
  // back the end of the run as well as the drain.
  Lifebar_Script::HP = 0.0f;
  PhysicsSteps(5);
  EXPECT_EQ(g_noHP, 0);
}

TEST_F(LifebarTest, RunningOutRestoresTheInstrumentsAndPlaysTheDeathSound) {
  RecordingSoundPort sound;
  sound.Install();
  auto* music = Make("MusicController")->AddComponent<MusicController>();
  music->musicsNames = {"Music_Tutorial", "Music_1"};
  music->currentMusic = 1;
  PastIntro(0.01f);
  // Drops the calls made during set-up, so the counts below belong to the fatal step alone. The
  // death sound is the last call, so the four parameter calls come before it.
  sound.Clear();
  PhysicsSteps(1);
  EXPECT_EQ(g_noHP, 1);
  ASSERT_FALSE(sound.calls.empty());
  EXPECT_EQ(sound.calls.back(), "post Play_Death");
  EXPECT_EQ(sound.Calls("param").size(), 4u);
}

TEST_F(LifebarTest, TheHandleFollowsTheBeatAndResetLifeShowsFiftyAtOnce) {
  Step(1);  // started: subscribed to the beat
  MusicData beat;
  // A beat of 0.5 s means two beats a second, hence the expected animation speed of 2.
  beat.inInfo.sync.beatDuration = 0.5f;
  MusicController::onBeat.Raise(beat);
  EXPECT_EQ(bar->HandleAnimator->GetFloat("AnimationSpeed"), 2.0f);

  Lifebar_Script::HP = 10.0f;
  bar->resetLife();
  EXPECT_EQ(Lifebar_Script::HP, 50.0f);
  EXPECT_EQ(slider->value(), 50.0f);
}

TEST_F(LifebarTest, EveryNewBarStartsLifeAgainAtFiftyAndASecondOneRemovesItself) {
  Lifebar_Script::HP = 12.0f;
  engine::SceneObject* second = Make("SecondBar");
  second->AddComponent<Lifebar_Script>();
  // Checked before any step: life is reset as soon as the component is added. The surplus bar is
  // gone after the step that follows, and the first one stays registered.
  EXPECT_EQ(Lifebar_Script::HP, 50.0f);
  Step(1);
  EXPECT_EQ(Lifebar_Script::lifebar_script.get(), bar);
  EXPECT_EQ(world().FindIncludingInactive("SecondBar"), nullptr);
}

}  // namespace
