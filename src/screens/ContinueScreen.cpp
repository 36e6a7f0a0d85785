/*
 * Defines the continue screen's static state, registers a function with ProcessState that restores
 * the handle, flag and grade to their starting values, and claims the handle on creation.
 */
#include "screens/ContinueScreen.h"

#include "common/ProcessState.h"
#include "common/StaticInstance.h"

engine::Handle<ContinueScreen> ContinueScreen::continueScreen;
bool ContinueScreen::canContinue = true;
int ContinueScreen::score = 0;
EventChannel<int> ContinueScreen::OnGameOver;

namespace {
[[maybe_unused]] const int kReset = ProcessState::Register([] {
  ContinueScreen::continueScreen.reset();
  ContinueScreen::canContinue = true;
  ContinueScreen::score = 0;
});
}  // namespace

void ContinueScreen::Created() {
  static_instance::Claim(continueScreen, this);
}
