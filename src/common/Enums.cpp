/*
 * Maps enum values to their enumerators' spelling, with one overload per type. The results are
 * string literals, so they last for the whole program and callers never free them.
 */
#include "common/Enums.h"

const char* ToString(Phase p) {
  switch (p) {
    case Phase::TUTORIAL:
      return "TUTORIAL";
    case Phase::NOOB:
      return "NOOB";
    case Phase::EASY:
      return "EASY";
    case Phase::INTERMEDIATE:
      return "INTERMEDIATE";
    case Phase::HARD:
      return "HARD";
    case Phase::ETERNALLOOP:
      return "ETERNALLOOP";
  }
  // Reached only by a number outside the enum, such as a Phase cast from 6; with no default case,
  // compilers can warn about an unhandled enumerator.
  return "?";
}

const char* ToString(ObjectType t) {
  switch (t) {
    case ObjectType::TABLE:
      return "TABLE";
    case ObjectType::SOFA:
      return "SOFA";
    case ObjectType::TRASH:
      return "TRASH";
    case ObjectType::DRUNK:
      return "DRUNK";
    case ObjectType::LIQUID:
      return "LIQUID";
    case ObjectType::NONE:
      return "NONE";
  }
  // NONE is a named value here: 5 gives "NONE", 6 gives "?".
  return "?";
}

const char* ToString(InputType t) {
  switch (t) {
    case InputType::TAP:
      return "TAP";
    case InputType::HOLD:
      return "HOLD";
    case InputType::SWIPE_UP:
      return "SWIPE_UP";
    case InputType::SWIPE_DOWN:
      return "SWIPE_DOWN";
    case InputType::SWIPE_RIGHT:
      return "SWIPE_RIGHT";
    case InputType::SWIPE_LEFT:
      return "SWIPE_LEFT";
    case InputType::NONE:
      return "NONE";
  }
  return "?";
}

const char* ToString(InputGrade g) {
  switch (g) {
    case InputGrade::GOOD:
      return "GOOD";
    case InputGrade::GREAT:
      return "GREAT";
    case InputGrade::EXCELLENT:
      return "EXCELLENT";
  }
  // InputGrade ends at 2, so 3 lands here.
  return "?";
}
