#include "game/state/RunState.h"

bool RunState::paused = false;
ItemFlags RunState::selectedItem = ItemFlags::Item1;
bool RunState::canContinue = true;
