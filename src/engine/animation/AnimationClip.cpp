/*
 * Builds keyframed tracks and samples them at a given clip time. The adders drop a key with an
 * unusable time and insert the others in time order, an order the binary searches in the samplers
 * rely on. Position, scale and alpha reads share one blend that holds the end values outside the
 * keys, while sprite frames step from key to key. Reads with a hint also store the key they found,
 * so the next look can start there.
 */
#include "engine/animation/AnimationClip.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"

namespace engine {
namespace {
constexpr LogTopic kLog{"animation"};

// NaN has to be kept out because it compares false with everything, which would break the sorted
// order.
bool ValidTime(float time, const std::string& clip) {
  if (std::isfinite(time) && time >= 0.0f) return true;
  kLog.Warning("AnimationClip '" + clip +
               "': a key needs a time of 0 or more seconds; key ignored");
  return false;
}

// Inserts after keys of equal time, so a later key at the same time wins.
template <class Key>
void InsertSorted(std::vector<Key>& keys, Key key) {
  auto at = std::upper_bound(keys.begin(), keys.end(), key.time,
                             [](float t, const Key& k) { return t < k.time; });
  keys.insert(at, std::move(key));
}

// Index of the last key at or before `time`; 0 when `time` is before the first key.
template <class Key>
size_t KeyAtOrBefore(const std::vector<Key>& keys, float time) {
  // With keys at 0, 0.1 and 0.2 and a time of 0.15, the search lands on index 2, so the result is
  // 1. An empty track also gives 0, so callers test for that first.
  auto after = std::upper_bound(keys.begin(), keys.end(), time,
                                [](float t, const Key& k) { return t < k.time; });
  return after == keys.begin() ? 0 : static_cast<size_t>(after - keys.begin()) - 1;
}

// Between the first key and the last, the key KeyAtOrBefore finds is the one i with
// keys[i].time <= time < keys[i + 1].time, and only it: so a hint that passes this test (or
// whose next key does) is that key, and costs two comparisons instead of a search.
template <class Key, class Value>
Value Blend(const std::vector<Key>& keys, float time, Value none, size_t* hint = nullptr) {
  if (keys.empty()) return none;
  // Once both ends are handled, a finite time lies strictly between the first and last key, so
  // keys[i + 1] below exists.
  if (time <= keys.front().time) return keys.front().value;
  if (time >= keys.back().time) return keys.back().value;
  auto holds = [&keys, time](size_t k) {
    return k + 1 < keys.size() && keys[k].time <= time && time < keys[k + 1].time;
  };
  size_t i;
  // With keys at 0, 0.1, 0.2 and 0.3, a hint of 0 and a time of 0.15, the first test fails and the
  // second picks key 1. A clip that loops back fails both and is searched once.
  if (hint && holds(*hint))
    i = *hint;
  else if (hint && holds(*hint + 1))
    i = *hint + 1;
  else
    i = KeyAtOrBefore(keys, time);
  if (hint) *hint = i;
  const Key& a = keys[i];
  const Key& b = keys[i + 1];
  if (b.time - a.time <= 0.0f) return b.value;
  return AnimationClip::Between(a, b, time);
}

}  // namespace

AnimationClip::AnimationClip(std::string name, float lengthSeconds)
    : name_(std::move(name)), length_(lengthSeconds) {
  // Later keys do not change the length, even when they lie past it.
  if (!std::isfinite(length_) || length_ < 0.0f) {
    kLog.Warning("AnimationClip '" + name_ + "': the length must be 0 or more seconds; 0 is used");
    length_ = 0.0f;
  }
}

AnimationClip AnimationClip::SpriteSequence(std::string name,
                                            const std::vector<std::string>& sprites,
                                            float framesPerSecond) {
  // Written as a negated test so that NaN gets the fallback too.
  if (!(framesPerSecond > 0.0f)) {
    kLog.Warning("AnimationClip '" + name + "': frames per second must be above 0; 12 is used");
    framesPerSecond = 12.0f;
  }
  AnimationClip clip(std::move(name), static_cast<float>(sprites.size()) / framesPerSecond);
  // Each time is divided out from the index, since adding up a step would gather rounding error.
  for (size_t i = 0; i < sprites.size(); ++i)
    clip.AddSpriteFrame(static_cast<float>(i) / framesPerSecond, sprites[i]);
  return clip;
}

AnimationClip& AnimationClip::AddSpriteFrame(float time, std::string sprite) {
  if (ValidTime(time, name_)) InsertSorted(sprites_, SpriteKey{time, std::move(sprite)});
  return *this;
}

AnimationClip& AnimationClip::AddPositionKey(float time, Vec2 offset) {
  if (ValidTime(time, name_)) InsertSorted(positions_, Vec2Key{time, offset});
  return *this;
}

AnimationClip& AnimationClip::AddScaleKey(float time, Vec2 factor) {
  if (ValidTime(time, name_)) InsertSorted(scales_, Vec2Key{time, factor});
  return *this;
}

AnimationClip& AnimationClip::AddAlphaKey(float time, float alpha) {
  if (ValidTime(time, name_)) InsertSorted(alphas_, FloatKey{time, alpha});
  return *this;
}

AnimationClip& AnimationClip::AddEvent(float time, std::string name) {
  if (ValidTime(time, name_)) InsertSorted(events_, EventKey{time, std::move(name)});
  return *this;
}

AnimationClip& AnimationClip::SetRelativeSpriteFrames(bool relative) {
  relativeSprites_ = relative;
  return *this;
}

// Only the flag is stored: the position reads return the offset unflipped, and whoever applies it
// must flip x.
AnimationClip& AnimationClip::SetMirroredPosition(bool mirrored) {
  mirroredPosition_ = mirrored;
  return *this;
}

int AnimationClip::SpriteFrameAt(float time) const {
  if (sprites_.empty()) return -1;
  return static_cast<int>(KeyAtOrBefore(sprites_, time));
}

Vec2 AnimationClip::PositionAt(float time) const {
  return Blend(positions_, time, Vec2{});
}
Vec2 AnimationClip::ScaleAt(float time) const {
  return Blend(scales_, time, Vec2{1.0f, 1.0f});
}
// Reached when the inline check in PositionAt fails; it does the full lookup and moves the hint.
Vec2 AnimationClip::PositionAtFrom(float time, size_t& hint) const {
  return Blend(positions_, time, Vec2{}, &hint);
}
Vec2 AnimationClip::ScaleAtFrom(float time, size_t& hint) const {
  return Blend(scales_, time, Vec2{1.0f, 1.0f}, &hint);
}
float AnimationClip::AlphaAt(float time) const {
  return Blend(alphas_, time, 1.0f);
}

}  // namespace engine
