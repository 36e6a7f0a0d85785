#pragma once

#include "engine/Body.h"
