#pragma once

#include "common/EventChannel.h"
#include "engine/Component.h"
#include "engine/Handle.h"

// Decides what happens when a run is lost: freezes the game, offers one continue per run, or
// ends the run and raises OnGameOver with the run's grade.
//
// For now only the parts other classes read are here: the static instance, the once-per-run
// flag `canContinue` (the game controller sets it true when it first starts), the grade of the
// last loss and the OnGameOver channel. The offer itself comes with the screens.
class ContinueScreen : public engine::Component {
 public:
  static engine::Handle<ContinueScreen> continueScreen;
  // The next loss may offer a continue. True at process start; set true again whenever a run
  // ends or is left.
  static bool canContinue;
  // The run's grade (0, 1 or 2) delivered with the last loss.
  static int score;
  // The run has ended; carries `score`.
  static EventChannel<int> OnGameOver;

  void Created() override;
};
