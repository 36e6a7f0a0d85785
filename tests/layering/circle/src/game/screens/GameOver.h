#pragma once

#include "game/scoring/Score.h"
