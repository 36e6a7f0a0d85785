#pragma once

#include "Tally.h"
#include "engine/Body.h"
