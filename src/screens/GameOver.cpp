/*
 * Defines the global pause flag and registers its reset to unpaused.
 */
#include "screens/GameOver.h"

#include "common/ProcessState.h"

bool GameOver::ispaused = false;

namespace {
[[maybe_unused]] const int kReset = ProcessState::Register([] { GameOver::ispaused = false; });
}  // namespace
