#include "engine/animation/AnimationClip.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

using engine::AnimationClip;
using engine::Vec2;

namespace {

uint64_t Bits(Vec2 v) {
  return std::bit_cast<uint64_t>(v);
}

// The animator reads a track with the key it found last time; whatever order the times come
// in, that read must be the plain read, bit for bit (a wrong key would blend the wrong pair).
TEST(AnimationClipTest, AReadFromTheLastKeyEqualsAPlainReadWhateverTheTimesDo) {
  AnimationClip clip("bob", 1.0f);
  clip.AddPositionKey(0.0f, {0.0f, 0.0f})
      .AddPositionKey(0.25f, {0.0f, 1.0f})
      .AddPositionKey(0.25f, {0.5f, 2.0f})  // same time: this later key wins
      .AddPositionKey(0.5f, {1.0f, -1.0f})
      .AddPositionKey(1.0f, {0.0f, 0.0f});
  clip.AddScaleKey(0.1f, {1.0f, 1.0f})
      .AddScaleKey(0.6f, {1.5f, 0.5f})
      .AddScaleKey(0.9f, {1.0f, 1.0f});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    std::vector<float> times;
  } cases[] = {
      {"forward in frame steps", {0.0f, 0.016f, 0.2f, 0.25f, 0.26f, 0.49f, 0.5f, 0.7f, 0.99f}},
      {"a loop wrapping round", {0.9f, 0.95f, 0.01f, 0.3f, 0.6f, 0.02f}},
      {"backwards and jumps", {0.8f, 0.3f, 0.1f, 0.7f, 0.25f, 0.24f}},
      {"outside the keys and not a number", {-1.0f, 2.0f, nan, 0.3f, nan, 0.6f}},
  };
  for (const auto& c : cases) {
    size_t positionKey = 99, scaleKey = 7;  // stale hints from another clip
    for (float t : c.times) {
      EXPECT_EQ(Bits(clip.PositionAt(t, positionKey)), Bits(clip.PositionAt(t)))
          << c.what << ", position at " << t;
      EXPECT_EQ(Bits(clip.ScaleAt(t, scaleKey)), Bits(clip.ScaleAt(t)))
          << c.what << ", scale at " << t;
    }
  }
}

}  // namespace
