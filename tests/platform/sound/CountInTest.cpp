#include <gtest/gtest.h>

#include <vector>

#include "platform/sound/SoundFixture.h"

using platform::sound::CallbackInfo;
using platform::sound::CallbackKind;
using platform::sound::kMusicSyncMask;

namespace {

class CountInTest : public SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    nlohmann::json bank = SoundTestBank();
    for (auto& piece : bank["pieces"])
      if (piece["name"] == "CountIn_Slow") piece["resumesAtExit"] = "Songs";
    ASSERT_TRUE(sound->LoadBankText(bank.dump(), "test bank"));
  }
};

// The count-in resumes the paused piece on the sample of its exit cue, whatever the size of
// the step that carries the clock past it and however late the game posts "Resume_Songs"
// (which then changes nothing): the piece's next beat comes exactly where the count leads.
TEST_F(CountInTest, TheCountInLeadsThePieceBackInOnItsExitSample) {
  for (int64_t step : {480, 1000, 4096}) {
    SCOPED_TRACE("step " + std::to_string(step));
    heard.clear();
    const int64_t start = sound->clock();
    sound->Post("Slow", nullptr, kMusicSyncMask, Recorder(), "song");
    RunTo(start + 100000, step);  // beats at +0, +32000, +64000, +96000
    const int64_t pausedAt = sound->clock();
    sound->Post("Pause_Songs", nullptr);
    int64_t exitAt = -1;
    sound->Post(
        "Play_Countdown", nullptr, 2048,
        [&](CallbackKind, const CallbackInfo& info) {
          exitAt = info.sample;
          sound->Post("Resume_Songs", nullptr);  // the game's post, a frame or more later
        },
        "countdown");
    RunTo(pausedAt + 400000, step);
    ASSERT_EQ(exitAt, pausedAt + 4 * 32000);
    const auto beats = HeardOf(CallbackKind::Beat);
    ASSERT_GE(beats.size(), 6u);
    // The pause held 4 * 32000 samples of count-in, to the sample.
    const int64_t next = start + 128000;  // where beat 4 would have been
    EXPECT_EQ(beats[4].sample, next + (exitAt - pausedAt));
    EXPECT_EQ(beats[5].sample, beats[4].sample + 32000);
    sound->Post("Stop_Songs", nullptr);
    RunTo(sound->clock() + 1000, step);
  }
}

}  // namespace
