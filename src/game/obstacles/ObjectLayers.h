#pragma once

// Sorting orders of the obstacle sprites. Several names share a value: the sofa and the table
// draw at DEFAULT (below the player character) on the way down and switch to SWIPED (above it)
// once cleaned, so they pass over the player; the trash and the drunk guy never change theirs.
enum class ObjectLayers : int {
  SOFA_DEFAULT = 1,
  SOFA_SWIPED = 3,
  TABLE_DEFAULT = 1,
  TABLE_SWIPED = 3,
  TRASH_DEFAULT = 1,
  DRUNKGUY_DEFAULT = 1,
};

constexpr int ToSortingOrder(ObjectLayers layer) {
  return static_cast<int>(layer);
}
