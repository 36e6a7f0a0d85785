#pragma once

#include <cstdint>

// The game's shared vocabulary. The numeric values are part of the saved data and of the
// callers' tables; never renumber them.

enum class Phase : int32_t {
  TUTORIAL = 0,
  NOOB = 1,
  EASY = 2,
  INTERMEDIATE = 3,
  HARD = 4,
  ETERNALLOOP = 5,
};

enum class ObjectType : int32_t {
  TABLE = 0,
  SOFA = 1,
  TRASH = 2,
  DRUNK = 3,
  LIQUID = 4,
  NONE = 5,
};

enum class InputType : int32_t {
  TAP = 0,
  HOLD = 1,
  SWIPE_UP = 2,
  SWIPE_DOWN = 3,
  SWIPE_RIGHT = 4,
  SWIPE_LEFT = 5,
  NONE = 6,
};

enum class InputGrade : int32_t {
  GOOD = 0,
  GREAT = 1,
  EXCELLENT = 2,
};

const char* ToString(Phase p);
const char* ToString(ObjectType t);
const char* ToString(InputType t);
const char* ToString(InputGrade g);
