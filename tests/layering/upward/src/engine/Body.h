#pragma once

// Planted: the engine reaching up to a scene.
#include "engine/Vec.h"
#include "scenes/Menu.h"
