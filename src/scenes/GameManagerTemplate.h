#pragma once

#include "engine/Template.h"

namespace scenes {

// The template both scenes' GameLoader makes the game controller from: one root object
// "GameManager" with the controller, tutorialRounds at its default of 2.
engine::Template GameManagerTemplate();

}  // namespace scenes
