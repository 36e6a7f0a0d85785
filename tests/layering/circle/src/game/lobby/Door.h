#pragma once

// Planted: two pieces outside the order, round a circle of their own.
#include "game/arcade/Cabinet.h"
