#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "engine/Color.h"
#include "engine/Component.h"
#include "engine/SortingLayers.h"
#include "engine/Vec2.h"

namespace engine {

// A polyline in world units with a width and a colour that run from its first point to its
// last. It draws when it has at least two points. Setting points reuses the storage, so a trail
// that rewrites its two points every frame allocates nothing after the first frame.
class LineRenderer : public Component {
 public:
  LineRenderer();

  float startWidth = 0.1f;
  float endWidth = 0.1f;
  Color startColor = Color::White();
  Color endColor = Color::White();
  int sortingOrder = 0;
  std::string sortingLayer = std::string(SortingLayers::kDefault);
  // When false the points are relative to the object's position (not scaled).
  bool useWorldSpace = true;

  void SetColor(Color c) { startColor = endColor = c; }

  size_t positionCount() const { return points_.size(); }
  // Grows with copies of the last point (or the origin), or drops points from the end.
  void SetPositionCount(size_t count);
  void SetPositions(std::span<const Vec2> points);
  void SetPositions(std::initializer_list<Vec2> points) {
    SetPositions(std::span<const Vec2>(points.begin(), points.size()));
  }
  // Out-of-range indices are logged and ignored (or read as the origin).
  void SetPosition(size_t index, Vec2 point);
  Vec2 GetPosition(size_t index) const;
  // Point `index` in world units, whatever useWorldSpace says.
  Vec2 WorldPosition(size_t index) const;
  const std::vector<Vec2>& positions() const { return points_; }

  // Width and colour at `t` in [0, 1] along the line (0 = first point): a straight blend.
  // startWidth 0.1, endWidth 0.2 give 0.15 at t = 0.5.
  float WidthAt(float t) const;
  Color ColorAt(float t) const;

  bool visible() const { return isLive() && points_.size() >= 2; }
  int sortingLayerOrder() const { return SortingLayers::Order(sortingLayer); }

 private:
  std::vector<Vec2> points_;
};

}  // namespace engine
