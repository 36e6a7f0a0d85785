#pragma once

// The best score, kept under "MaxScore" in the settings store and flushed at every save. The
// game manager loads it when it is created and answers for it by the names GetMaxScore,
// SetMaxScore, UpdateMaxScore, SaveMaxScorePersistent and LoadMaxScorePersistent (its
// `maxScore` names this same value); the score reads and updates it here, below them both.
class BestScore {
 public:
  // 0 at process start until the first load.
  static int maxScore;

  static int Get() { return maxScore; }
  static void Set(int value) { maxScore = value; }
  // False, writing nothing, unless `score` is strictly above the best; otherwise saves it.
  // With a best of 500, 500 is refused and 501 stored.
  static bool Update(int score);
  // Writes "MaxScore" and flushes.
  static void Save();
  // maxScore = the stored "MaxScore" (0 when missing); a stored value below 0 becomes 0, with
  // one warning line.
  static void Load();

  static constexpr const char* kKey = "MaxScore";
};
