#pragma once

#include "engine/ui/UiControl.h"
#include "engine/ui/UiEvent.h"

namespace engine {

// An on/off switch. Setting the state from code works whether or not it is interactable; only
// presses need it to be.
class Toggle : public UiControl {
 public:
  UiEvent<bool> onValueChanged;

  bool isOn() const { return isOn_; }
  // Calls onValueChanged with the new state when it changes.
  void SetIsOn(bool on);
  void SetIsOnWithoutNotify(bool on) { isOn_ = on; }

 protected:
  // A press flips the state.
  void OnPress(Vec2 where) override;

 private:
  bool isOn_ = false;
};

}  // namespace engine
