#pragma once

#include "engine/Component.h"
#include "shop/ItemFlags.h"

// The shop panel of the menu. Its bought set and its selection are static, so they outlive the
// menu scene; other parts read the selection through GetSelectedItem to pick the selected skin's
// assets (ItemFlagsHelper::ToIndex(Shop::GetSelectedItem())).
//
// Both statics start as Item1 (the default item, always bought) at process start; the shop
// replaces them from the settings store whenever it is initialised.
class Shop : public engine::Component {
 public:
  static ItemFlags itemsThatHaveBeenBought;
  static ItemFlags selectedItem;

  static ItemFlags GetSelectedItem();
};
