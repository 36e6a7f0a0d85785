/*
 * Maps layer names to drawing orders with two process-wide lists: the registered layers, and the
 * unknown names already warned about. Order searches the registered ones first, so a name
 * registered after its warning gets its real order from then on.
 */
#include "engine/SortingLayers.h"

#include "engine/Log.h"

namespace engine {

namespace {
constexpr LogTopic kLog{"engine"};
}  // namespace

std::vector<SortingLayers::Layer>& SortingLayers::Layers() {
  static std::vector<Layer> layers{{std::string(kDefault), 0, false}};
  return layers;
}

std::vector<SortingLayers::Layer>& SortingLayers::Unknown() {
  static std::vector<Layer> unknown;
  return unknown;
}

void SortingLayers::Register(std::string_view name, int order) {
  if (name == kDefault) {
    if (order != 0)
      kLog.Warning(
          "the sorting layer \"Default\" always has order 0; register other layers around it");
    return;
  }
  for (Layer& l : Layers())
    if (l.name == name) {
      // Changed in place, so a name never appears twice.
      l.order = order;
      return;
    }
  Layers().push_back({std::string(name), order, false});
}

bool SortingLayers::Has(std::string_view name) {
  for (const Layer& l : Layers())
    if (l.name == name) return true;
  return false;
}

int SortingLayers::Order(std::string_view name) {
  for (const Layer& l : Layers())
    if (l.name == name) return l.order;
  // Renderers may ask again and again; a name listed here gets 0 without another warning.
  for (const Layer& l : Unknown())
    if (l.name == name) return 0;
  Unknown().push_back({std::string(name), 0, true});
  kLog.Warning("no sorting layer named '" + std::string(name) +
               "'; it draws as \"Default\". Register it with SortingLayers::Register in the scene");
  return 0;
}

void SortingLayers::Reset() {
  Layers().assign(1, Layer{std::string(kDefault), 0, false});
  // Forgetting these too lets a name that is still missing warn again.
  Unknown().clear();
}

}  // namespace engine
