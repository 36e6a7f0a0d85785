/*
 * Holds the best score in memory and mirrors it to the settings store; Update saves only a new
 * record, and Load replaces the value in memory.
 */
#include "game/state/BestScore.h"

#include <string>

#include "common/ProcessState.h"
#include "engine/Log.h"
#include "platform/Services.h"
#include "platform/settings/SettingsStore.h"

namespace {
constexpr engine::LogTopic kLog{"game"};

[[maybe_unused]] const int kReset = ProcessState::Register([] { BestScore::maxScore = 0; });
}  // namespace

int BestScore::maxScore = 0;

bool BestScore::Update(int score) {
  if (maxScore >= score) return false;
  maxScore = score;
  Save();
  return true;
}

void BestScore::Save() {
  platform::SettingsStore& store = platform::Services::Settings();
  store.SetInt(kKey, maxScore);
  store.Flush();
}

void BestScore::Load() {
  platform::SettingsStore& store = platform::Services::Settings();
  // A missing key gives 0, so a first score of 0 is not a record, but 1 is.
  maxScore = store.GetInt(kKey, 0);
  if (maxScore < 0) {
    // No run scores below 0: a hand-edited file. Every real score would beat it.
    kLog.Warning("\"MaxScore\" in the settings is " + std::to_string(maxScore) +
                 ", below 0: using 0 as the best score.");
    maxScore = 0;
    // Stored without a flush, so a later Load in this process reads 0 and does not warn again.
    store.SetInt(kKey, 0);
  }
}
