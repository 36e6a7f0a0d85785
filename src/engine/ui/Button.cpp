/*
 * Routes Click through the control's Press and raises onClick from OnPress.
 */
#include "engine/ui/Button.h"

namespace engine {

bool Button::Click() {
  return Press();
}

void Button::OnPress(Vec2 /*where*/) {
  onClick.Raise();
}

}  // namespace engine
