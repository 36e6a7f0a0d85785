/*
 * Picks obstacle sprites at random from one skin's arrays. The four getters share Pick, which
 * handles the empty array and takes one draw, and SpriteIndex, which turns that draw into a valid
 * index without touching any state.
 */
#include "game/obstacles/ObjectsSkin.h"

#include <cmath>
#include <string>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/World.h"

namespace {
constexpr engine::LogTopic kLog{"obstacles"};
// Outlives every call, so Pick can return a reference to it; a temporary would dangle.
const std::string kNoSprite;
}  // namespace

int ObjectsSkin::SpriteIndex(float v, int count) {
  if (count <= 1) return 0;
  if (!(v >= 0.0f)) v = 0.0f;  // also NaN
  if (v > 1.0f) v = 1.0f;
  // Nearest integer, halfway to even: with three sprites 0.25 * 2 = 0.5 gives 0 and
  // 0.75 * 2 = 1.5 gives 2. The product is a 32-bit float, as the tuning assumes.
  const float scaled = v * static_cast<float>(count - 1);
  const float down = std::floor(scaled);
  const float rest = scaled - down;
  int index = static_cast<int>(down);
  // With four sprites a draw of 0.9 scales to 2.7, and the rest of 0.7 lifts index 2 to 3.
  if (rest > 0.5f || (rest == 0.5f && index % 2 != 0)) ++index;
  return index < count ? index : count - 1;
}

const std::string& ObjectsSkin::Pick(const std::vector<std::string>& sprites, const char* kind) {
  if (sprites.empty()) {
    kLog.Error(std::string("ObjectsSkin '") + object().name() + "' has no " + kind +
               " sprites; every sprite array of every skin needs at least one");
    return kNoSprite;
  }
  // Drawn even when there is a single sprite, so any non-empty array advances the generator by one
  // draw.
  const float v = world().random().Value();
  return sprites[static_cast<size_t>(SpriteIndex(v, static_cast<int>(sprites.size())))];
}

const std::string& ObjectsSkin::getDrunkGuySprite() {
  return Pick(drunkSprites, "drunk");
}
const std::string& ObjectsSkin::getTrashSprite() {
  return Pick(trashSprites, "trash");
}
const std::string& ObjectsSkin::getTableSprite() {
  return Pick(tableSprites, "table");
}
const std::string& ObjectsSkin::getSofaSprite() {
  return Pick(sofaSprites, "sofa");
}
