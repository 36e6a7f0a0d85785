/*
 * Turns each beat event of the music's count-in into a number on screen and hides it at the exit
 * event. CountFor works the number out afresh from the position, length and beat time that the
 * event carries; no count is kept between beats, so a missed beat cannot shift the later numbers.
 */
#include "game/screens/CountInDisplay.h"

#include <cmath>
#include <string>

#include "engine/animation/Animator.h"
#include "engine/ui/Text.h"
#include "game/music/MusicController.h"

void CountInDisplay::Started() {
  MusicController::onCountdownBeat.Subscribe(this,
                                             &CountInDisplay::MusicController_OnCountdownBeat);
  MusicController::onCountdownExit.Subscribe(this,
                                             &CountInDisplay::MusicController_OnCountdownExit);
  if (engine::Text* t = countText.get()) t->object().SetActive(false);
}

void CountInDisplay::Destroyed() {
  MusicController::onCountdownBeat.Unsubscribe(this,
                                               &CountInDisplay::MusicController_OnCountdownBeat);
  MusicController::onCountdownExit.Unsubscribe(this,
                                               &CountInDisplay::MusicController_OnCountdownExit);
}

int CountInDisplay::CountFor(int positionMs, int activeMs, float beatSeconds) {
  // Negated so that NaN, which fails every comparison, is turned away along with zero and negative
  // beats.
  if (!(beatSeconds > 0.0f)) return 0;
  const float beatMs = beatSeconds * 1000.0f;
  // Whole beats: positions are whole milliseconds, so 600 ms beats land at 0, 600, 1200, 1800.
  const int index = static_cast<int>(std::lround(static_cast<float>(positionMs) / beatMs));
  const int beats = static_cast<int>(std::lround(static_cast<float>(activeMs) / beatMs));
  // With 2400 ms of 600 ms beats, position 1210 rounds to index 2, giving 4 - 1 - 2 = 1. Positions
  // past the last beat go negative and are held at 0.
  const int n = beats - 1 - index;
  return n < 0 ? 0 : n;
}

void CountInDisplay::MusicController_OnCountdownBeat(const MusicData& data) {
  engine::Text* t = countText.get();
  if (!t) return;
  const int n = CountFor(data.CurrentPosition(), data.ActiveDuration(), data.BeatDuration());
  if (n > 0)
    t->text = std::to_string(n);
  else
    t->text = kGo;
  t->object().SetActive(true);
  if (engine::Animator* a = pop.get()) a->SetTrigger(kBeatTrigger);
}

void CountInDisplay::MusicController_OnCountdownExit() {
  if (engine::Text* t = countText.get()) t->object().SetActive(false);
}
