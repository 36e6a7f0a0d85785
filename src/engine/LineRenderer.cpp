/*
 * Holds a line's points and works out its width and colour at a given fraction along it. Setters
 * change the stored points, reads outside them give the origin, and the two blends use only the
 * start and end values, not the points.
 */
#include "engine/LineRenderer.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/SceneObject.h"

namespace engine {

namespace {
constexpr LogTopic kLog{"engine"};
}  // namespace

LineRenderer::LineRenderer() {
  points_.reserve(8);
  points_.resize(2);  // a fresh line has two points at the origin, ready to be moved
}

void LineRenderer::SetPositionCount(size_t count) {
  // Taken before the resize, since an empty line has no last point. Growing (0, 0), (3, 1) to four
  // points adds (3, 1) twice.
  const Vec2 fill = points_.empty() ? Vec2{} : points_.back();
  points_.resize(count, fill);
}

void LineRenderer::SetPositions(std::span<const Vec2> points) {
  points_.assign(points.begin(), points.end());
}

void LineRenderer::SetPosition(size_t index, Vec2 point) {
  if (index >= points_.size()) {
    kLog.Warning("line point index out of range; call SetPositionCount first");
    return;
  }
  points_[index] = point;
}

Vec2 LineRenderer::GetPosition(size_t index) const {
  return index < points_.size() ? points_[index] : Vec2{};
}

Vec2 LineRenderer::WorldPosition(size_t index) const {
  const Vec2 p = GetPosition(index);
  return useWorldSpace ? p : object().position() + p;
}

float LineRenderer::WidthAt(float t) const {
  t = std::clamp(t, 0.0f, 1.0f);
  return startWidth + (endWidth - startWidth) * t;
}

Color LineRenderer::ColorAt(float t) const {
  t = std::clamp(t, 0.0f, 1.0f);
  // Alpha blends like the other channels: from 1 to 0 it is 0.75 at t = 0.25.
  auto mix = [t](float a, float b) { return a + (b - a) * t; };
  return {mix(startColor.r, endColor.r), mix(startColor.g, endColor.g),
          mix(startColor.b, endColor.b), mix(startColor.a, endColor.a)};
}

}  // namespace engine
