#pragma once

#include <string>
#include <string_view>

#include "engine/Handle.h"

namespace engine {
class SceneObject;
class SpriteRenderer;
class Text;
class World;
}  // namespace engine

// What the score shows: the score, best-score and combo texts (each written to an object and
// to its " Back" twin, the shadow drawn under it) and the low-life highlight's fade as the
// combo grows. Score keeps the numbers and calls this whenever one changes; the texts are
// found by name on first use and kept by handle, and a missing one is warned about once.
class ScoreTexts {
 public:
  static constexpr const char* kCurrentScore = "Current Score";
  static constexpr const char* kMaxScore = "Max Score";
  static constexpr const char* kCombo = "Combo";
  static constexpr const char* kBackSuffix = " Back";
  static constexpr const char* kHighlightObject = "CleaningAreaStart";

  // "SCORE\n<score>".
  void ShowScore(engine::World& world, int score);
  // "HIGHSCORE\n<best>".
  void ShowBest(engine::World& world, int best);
  // "COMBO\nx<streak>" under `panel` (the top panel holding "Combo" and "Combo Back").
  void ShowCombo(engine::SceneObject* panel, int streak);
  // Fades only a lit highlight: alpha (1 - combo / 100) x 0.25, floored at 0 (0.2475 at combo
  // 1, 0.125 at 50, 0 from 100 on). Once at 0 it stays off here, also when the combo falls
  // again; only the life bar lights it again.
  void FadeHighlight(engine::World& world, int combo);

  // Logs `what` as a warning the first time only.
  void WarnOnce(const std::string& what);

 private:
  // A text object and its " Back" twin, found by name and kept by handle.
  struct TextPair {
    engine::Handle<engine::Text> main, back;
  };
  void WritePair(TextPair& pair, std::string_view name, engine::World& world,
                 engine::SceneObject* under, const std::string& text);
  // "<label><n>" in line_, whose capacity stays: a hit rewrites these texts, and "HIGHSCORE\n"
  // with a score of six digits is too long for a string without the heap.
  const std::string& Line(std::string_view label, int n);
  static engine::Text* FindText(engine::World& world, std::string_view name,
                                engine::SceneObject* under);

  TextPair currentTexts_, maxTexts_, comboTexts_;
  engine::Handle<engine::SpriteRenderer> highlight_;
  std::string line_;
  std::string warned_;  // names already warned about, '\n'-separated
};
