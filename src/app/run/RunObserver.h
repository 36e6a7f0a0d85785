#pragma once

#include "app/run/RunSummary.h"
#include "common/Enums.h"
#include "game/input/SwipeData.h"
#include "game/input/TouchData.h"
#include "game/music/MusicData.h"
#include "game/state/ItemFlags.h"

class Score;

// Watches a run through the game's own channels: fills the summary and, when the trace is on,
// writes one line per event. Its handlers are plain functions on one live observer.
class RunObserver {
 public:
  explicit RunObserver(RunSummary& summary);
  ~RunObserver();
  RunObserver(const RunObserver&) = delete;
  RunObserver& operator=(const RunObserver&) = delete;

  // Subscribes; call once the game controller has started, so that these handlers run after
  // the game's own (a hit's points are then already on the score).
  void Attach();
  // Reads what is polled rather than raised: phase, combo, score. Call after every frame.
  void AfterFrame();
  bool lost() const { return lost_; }
  // Runs that reached their game-over screen so far.
  int gameOvers() const { return static_cast<int>(summary_.runs.size()); }

 private:
  static void OnEntry();
  static void OnBeat(const MusicData& data);
  static void OnExit();
  static void OnTap(const TouchData& data);
  static void OnHold(const TouchData& data);
  static void OnSwipe(const SwipeData& data);
  static void OnHit(ObjectType obj, InputGrade grade);
  static void OnMiss(ObjectType obj, InputType input);
  static void OnLost(int grade);
  static void OnOfferShown();
  static void OnContinued(bool paid);
  static void OnGameOver(int grade);
  void TraceLife(const char* why);
  // The game over noted by OnGameOver, with the score of the run that ended (null when none).
  // Out of AfterFrame's own body, so its every-frame path stays small.
  void RecordGameOver(const Score* s);
  // The menu: a skin bought, a selection changed, a video's coins (trace lines "buy", "select",
  // "reward"). Subscribed for the observer's whole life, from before the first menu.
  static void OnBuy(ItemFlags item, int price);
  static void OnSelect(ItemFlags item);
  static void OnReward(int coins);

  RunSummary& summary_;
  bool attached_ = false;
  bool lost_ = false;
  int lastPhase_ = -1;
  int lastScore_ = 0;
  int lastMisses_ = 0;
  // The run under way: its highest phase and continues; a game over waiting to be recorded
  // after the frame (when the best score has been updated).
  int runPhase_ = 0;
  int runPaid_ = 0;
  int runVideo_ = 0;
  bool gameOverPending_ = false;
  int pendingGrade_ = 0;
  static inline RunObserver* current_ = nullptr;
};
