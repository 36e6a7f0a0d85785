/*
 * Turns the score, best score and streak into lines of text and writes each to a pair of Text
 * components, looking up only the half of a pair whose handle is empty. The three Show methods
 * build their line in the one shared buffer line_ and pass it straight to WritePair, so a line
 * must be used before the next is built. Missing objects are no error: that part is skipped and,
 * except for the highlight, logged once.
 */
#include "game/scoring/ScoreTexts.h"

#include <charconv>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/SpriteRenderer.h"
#include "engine/World.h"
#include "engine/ui/Text.h"

namespace {
constexpr engine::LogTopic kLog{"scoring"};
}  // namespace

void ScoreTexts::ShowScore(engine::World& world, int score) {
  WritePair(currentTexts_, kCurrentScore, world, nullptr, Line("SCORE\n", score));
}

void ScoreTexts::ShowBest(engine::World& world, int best) {
  WritePair(maxTexts_, kMaxScore, world, nullptr, Line("HIGHSCORE\n", best));
}

void ScoreTexts::ShowCombo(engine::SceneObject* panel, int streak) {
  if (!panel) {
    WarnOnce(
        "Score has no topPanel, so the combo is not shown; set it to the panel "
        "holding \"Combo\" and \"Combo Back\".");
    return;
  }
  WritePair(comboTexts_, kCombo, panel->world(), panel, Line("COMBO\nx", streak));
}

void ScoreTexts::FadeHighlight(engine::World& world, int combo) {
  engine::SpriteRenderer* sprite = highlight_.get();
  // The handle can still resolve to a sprite already destroyed, so that counts as not found and
  // the lookup runs again.
  if (!sprite || sprite->destroyed()) {
    engine::SceneObject* obj = world.FindIncludingInactive(kHighlightObject);
    highlight_ = obj ? obj->GetComponent<engine::SpriteRenderer>() : nullptr;
    sprite = highlight_.get();
  }
  if (!sprite || !(sprite->color.a > 0.0f)) return;
  // At combo 250 this gives (1 - 2.5) x 0.25 = -0.375, which the next line raises to 0.
  float alpha = (1.0f - static_cast<float>(combo) / 100.0f) * 0.25f;
  if (alpha < 0.0f) alpha = 0.0f;
  sprite->color = engine::Color{1.0f, 1.0f, 1.0f, alpha};
}

const std::string& ScoreTexts::Line(std::string_view label, int n) {
  char digits[16];
  // The longest int, -2147483648, takes 11 characters, so the conversion always fits; it writes no
  // terminating null, hence the append up to r.ptr.
  const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, n);
  line_.assign(label);
  line_.append(digits, r.ptr);
  return line_;
}

engine::Text* ScoreTexts::FindText(engine::World& world, std::string_view name,
                                   engine::SceneObject* under) {
  engine::SceneObject* obj = nullptr;
  if (under) {
    obj = under->FindChild(name);
    if (!obj) obj = under->FindDescendant(name);
  } else {
    obj = world.FindIncludingInactive(name);
  }
  return obj ? obj->GetComponent<engine::Text>() : nullptr;
}

void ScoreTexts::WritePair(TextPair& pair, std::string_view name, engine::World& world,
                           engine::SceneObject* under, const std::string& text) {
  // The names are built only while a text is still unfound: a hit rewrites texts every time,
  // and "Current Score Back" is too long for a string without the heap.
  if (!pair.main) pair.main = FindText(world, name, under);
  if (!pair.back) pair.back = FindText(world, std::string(name) + kBackSuffix, under);
  if (engine::Text* t = pair.main.get())
    t->text = text;
  else
    WarnOnce("Score finds no Text \"" + std::string(name) + "\"; add it to the scene.");
  if (engine::Text* t = pair.back.get())
    t->text = text;
  else
    WarnOnce("Score finds no Text \"" + std::string(name) + kBackSuffix +
             "\"; add it to the scene.");
}

void ScoreTexts::WarnOnce(const std::string& what) {
  // The newline ends the key, so a message that is only the beginning of a logged one still gets
  // its own warning.
  if (warned_.find(what + '\n') != std::string::npos) return;
  warned_ += what + '\n';
  kLog.Warning(what);
}
