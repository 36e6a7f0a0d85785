#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The project's sorting layers: names with a drawing order. A sprite, a line or a canvas on a
// layer of higher order draws above everything on a layer of lower order, whatever their sorting
// orders; within one layer the sorting order decides.
//
// "Default" always exists with order 0. Scenes register the others (the menu registers
// "OnDisplay" above "Default"). The table is process-wide; Reset() puts it back to "Default"
// alone, as at a new process start.
class SortingLayers {
 public:
  static constexpr std::string_view kDefault = "Default";

  // Adds a layer or moves an existing one to `order`. "Default" keeps order 0.
  static void Register(std::string_view name, int order);
  static bool Has(std::string_view name);
  // The layer's order; an unknown name draws as "Default" (0) and is reported once per name,
  // since a typo in a scene would otherwise silently put a panel behind another.
  static int Order(std::string_view name);
  static void Reset();

 private:
  struct Layer {
    std::string name;
    int order = 0;
    bool reported = false;  // only used for unknown names
  };
  static std::vector<Layer>& Layers();
  static std::vector<Layer>& Unknown();
};

}  // namespace engine
