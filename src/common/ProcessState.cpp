/*
 * Keeps reset callbacks in one list and runs them in registration order.
 */
#include "common/ProcessState.h"

#include <vector>

namespace {
// Built on first use, so static constructors in other files can register at any time.
std::vector<std::function<void()>>& Resets() {
  static std::vector<std::function<void()>> resets;
  return resets;
}
}  // namespace

int ProcessState::Register(std::function<void()> reset) {
  Resets().push_back(std::move(reset));
  return static_cast<int>(Resets().size());
}

void ProcessState::ResetAll() {
  for (auto& r : Resets()) r();
}
