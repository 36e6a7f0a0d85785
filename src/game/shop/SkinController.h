#pragma once

#include "engine/Component.h"

enum class SkinCode { Default = 0, GunFu = 1 };

// A marker a scene may put on a skin's objects: which skin they belong to. Nothing reads it;
// the shop's selection (Shop::GetSelectedItem) is what picks a skin's assets.
class SkinController : public engine::Component {
 public:
  SkinCode _chosenSkin = SkinCode::Default;
};
