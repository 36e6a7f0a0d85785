#pragma once

#include "game/lobby/Door.h"
