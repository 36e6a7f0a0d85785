#pragma once

// Planted: scoring and the screens include each other.
#include "engine/Vec.h"
#include "game/screens/GameOver.h"
