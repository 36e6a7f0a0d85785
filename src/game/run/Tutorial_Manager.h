#pragma once

#include "engine/Component.h"

// Marks the tutorial's place in the game scene. It has no fields and does nothing when it
// starts or on any frame; the tutorial itself is run by GameManager and the spawner.
class Tutorial_Manager : public engine::Component {};
