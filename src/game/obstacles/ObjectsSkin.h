#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"

// The obstacle sprites of one shop skin: four scene-set arrays of sprite ids, one per dressed
// kind (the liquid has its own template sprite and no set here). The spawner holds one skin per
// selectable shop item, indexed by ItemFlagsHelper::ToIndex(Shop::GetSelectedItem()).
//
// Every getter draws v in [0, 1] from the world's generator and returns element
// round(v * (count - 1)), a value exactly halfway going to the even neighbour. With three
// sprites draws in [0, 0.25] give 0, (0.25, 0.75) give 1 and [0.75, 1] give 2, so the first and
// last come up half as often as an inner one; with two, each comes up half of the time.
// An empty array returns an empty id (nothing drawn) and logs an error naming the skin.
class ObjectsSkin : public engine::Component {
 public:
  std::vector<std::string> drunkSprites;
  std::vector<std::string> trashSprites;
  std::vector<std::string> tableSprites;
  std::vector<std::string> sofaSprites;

  const std::string& getDrunkGuySprite();
  const std::string& getTrashSprite();
  const std::string& getTableSprite();
  const std::string& getSofaSprite();

  // The index a draw v picks among `count` sprites (count >= 1); v outside [0, 1] is clamped.
  static int SpriteIndex(float v, int count);

 private:
  const std::string& Pick(const std::vector<std::string>& sprites, const char* kind);
};
