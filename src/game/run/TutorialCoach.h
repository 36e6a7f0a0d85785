#pragma once

#include <string_view>

#include "common/Enums.h"
#include "engine/Color.h"
#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/SceneObject.h"

namespace engine {
class Text;
}

// The tutorial's words: while the spawner's gesture hint shows over a tutorial obstacle, a
// banner names the gesture in big letters ("TAP", "SWIPE UP", ...); a clean is acknowledged
// with "NICE!" and a miss with "MISSED! TRY AGAIN", each for kAckSeconds of game time (a pause
// holds them). Outside the tutorial it shows nothing.
class TutorialCoach : public engine::Component {
 public:
  // Scene-set: the banner (hidden when there is nothing to say) and its text.
  engine::ObjectHandle banner;
  engine::Handle<engine::Text> words;

  static constexpr float kAckSeconds = 1.2f;
  static constexpr const char* kNice = "NICE!";
  static constexpr const char* kMissed = "MISSED! TRY AGAIN";
  static constexpr engine::Color kGestureColor = engine::Color::Hex(0xFFD23F);
  static constexpr engine::Color kNiceColor = engine::Color::Hex(0x2EC27E);
  static constexpr engine::Color kMissedColor = engine::Color::Hex(0xFF5A6E);

  // The words for one of the hint's triggers ("Tap", "Up", "Down", "Left", "Right"); "" for
  // any other.
  static const char* WordsFor(std::string_view trigger);

  void Started() override;
  // After the frame's routines, so the words come in the frame the hint shows.
  void AfterFrame() override;
  void Destroyed() override;

  void CleaningArea_OnHit(ObjectType obj, InputGrade grade);
  void CleaningArea_OnMiss(ObjectType obj, InputType inputType);

 private:
  bool InTutorial() const;
  void Show(const char* text, engine::Color color);
  void Hide();

  float ackLeft_ = 0.0f;
  const char* shown_ = nullptr;  // what the banner says, or nullptr when hidden
};
