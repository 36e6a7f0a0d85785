/*
 * Flips an on/off state on press and raises onValueChanged only on real changes.
 */
#include "engine/ui/Toggle.h"

namespace engine {

void Toggle::SetIsOn(bool on) {
  if (on == isOn_) return;
  isOn_ = on;
  onValueChanged.Raise(on);
}

void Toggle::OnPress(Vec2 /*where*/) {
  SetIsOn(!isOn_);
}

}  // namespace engine
