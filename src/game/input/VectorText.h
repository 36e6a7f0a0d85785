#pragma once

#include <string>

#include "engine/Vec2.h"

// "(x, y)" with one decimal each, as the gesture records print their positions. Halves round
// away from zero on the float's exact value: 0.25 -> "0.3", -0.25 -> "-0.3", 0.05f (which is
// 0.0500000007) -> "0.1"; a negative value that rounds to zero keeps its sign ("-0.0").
std::string VectorText(engine::Vec2 v);
