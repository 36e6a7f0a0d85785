#pragma once

#include "engine/Prefab.h"

namespace scenes {

// The template both scenes' GameLoader makes the game controller from: one root object
// "GameManager" with the controller, tutorialRounds at its default of 2.
engine::Prefab GameManagerPrefab();

}  // namespace scenes
