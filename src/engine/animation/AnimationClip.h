#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/Vec2.h"

namespace engine {

// A timeline of keyframed tracks that an Animator plays on its object:
//   sprite frames   the SpriteRenderer's sprite id; each frame holds until the next key
//   position offset added to the object's local position (world units), blended linearly
//   scale           multiplies the object's local scale, blended linearly
//   alpha           the alpha of the object's SpriteRenderer, Image and Text colours, linear
// A clip may have any subset of tracks; a track with no keys is not played. Before the first
// key a track holds the first key's value, after the last key the last one's.
//
// Two options for clips shared by objects that differ:
//   relative sprite frames  the keys are suffixes appended to the sprite the object showed when
//                  the clip began: one clip with "_swiped_0" plays "beach_drunk_1_swiped_0" on a
//                  drunk dressed as "beach_drunk_1" and "default_drunk_0_swiped_0" on another
//   mirrored position       the x of every offset flips on an object whose x scale is negative,
//                  so "knocked off to the left" becomes "to the right" on a mirrored one
// And events: a named mark on the timeline that the playing Animator reports to its listener
// once per pass, when its clip time reaches the mark.
//
// Keys are kept sorted by time; sampling is a binary search and allocates nothing.
class AnimationClip {
 public:
  struct SpriteKey {
    float time;
    std::string sprite;
  };
  struct FloatKey {
    float time;
    float value;
  };
  struct Vec2Key {
    float time;
    Vec2 value;
  };
  struct EventKey {
    float time;
    std::string name;
  };

  AnimationClip(std::string name, float lengthSeconds);

  // Frames evenly spaced at `framesPerSecond` from time 0; the length becomes frames / fps
  // unless it is already longer. Three frames at 10 fps give keys at 0, 0.1 and 0.2 and a
  // length of 0.3, so a loop shows each frame for 0.1 s.
  static AnimationClip SpriteSequence(std::string name, const std::vector<std::string>& sprites,
                                      float framesPerSecond);

  const std::string& name() const { return name_; }
  float length() const { return length_; }

  AnimationClip& AddSpriteFrame(float time, std::string sprite);
  AnimationClip& AddPositionKey(float time, Vec2 offset);
  AnimationClip& AddScaleKey(float time, Vec2 factor);
  AnimationClip& AddAlphaKey(float time, float alpha);
  // An event at `time` (0 = as the clip begins); several may share a time and fire in the
  // order added.
  AnimationClip& AddEvent(float time, std::string name);
  AnimationClip& SetRelativeSpriteFrames(bool relative = true);
  AnimationClip& SetMirroredPosition(bool mirrored = true);

  bool relativeSpriteFrames() const { return relativeSprites_; }
  bool mirroredPosition() const { return mirroredPosition_; }
  const std::vector<EventKey>& events() const { return events_; }

  bool hasSpriteTrack() const { return !sprites_.empty(); }
  bool hasPositionTrack() const { return !positions_.empty(); }
  bool hasScaleTrack() const { return !scales_.empty(); }
  bool hasAlphaTrack() const { return !alphas_.empty(); }

  // Sampling at `time` seconds of clip time (the caller wraps or clamps it).
  // The index of the sprite frame showing, or -1 without a sprite track.
  int SpriteFrameAt(float time) const;
  const std::string& SpriteFrame(int index) const {
    return sprites_[static_cast<size_t>(index)].sprite;
  }
  Vec2 PositionAt(float time) const;  // (0, 0) without a track
  Vec2 ScaleAt(float time) const;     // (1, 1) without a track
  float AlphaAt(float time) const;    // 1 without a track
  // The same values, bit for bit, given the key the last look found (`hint`: any value at
  // first, kept by the caller between looks). A clip played forward is then read at that key
  // or the next without a search, and while that key still spans the time, without a call.
  Vec2 PositionAt(float time, size_t& hint) const {
    Vec2 v;
    return InSpan(positions_, time, hint, v) ? v : PositionAtFrom(time, hint);
  }
  Vec2 ScaleAt(float time, size_t& hint) const {
    Vec2 v;
    return InSpan(scales_, time, hint, v) ? v : ScaleAtFrom(time, hint);
  }

  // The blend of keys a and b at `time`, a.time <= time < b.time: every read of a track blends
  // through here, so a read with a hint and one without agree to the bit.
  template <class Key>
  static auto Between(const Key& a, const Key& b, float time) {
    const float t = (time - a.time) / (b.time - a.time);
    return a.value + (b.value - a.value) * t;
  }

  const std::vector<SpriteKey>& spriteKeys() const { return sprites_; }
  const std::vector<Vec2Key>& positionKeys() const { return positions_; }
  const std::vector<Vec2Key>& scaleKeys() const { return scales_; }

 private:
  std::string name_;
  float length_;
  std::vector<SpriteKey> sprites_;
  std::vector<Vec2Key> positions_;
  std::vector<Vec2Key> scales_;
  std::vector<FloatKey> alphas_;
  std::vector<EventKey> events_;
  bool relativeSprites_ = false;
  bool mirroredPosition_ = false;

  // The hinted key i still spans `time` strictly past the first key (keys[i].time <= time <
  // keys[i + 1].time): then the value is that blend, as the full read would find it.
  static bool InSpan(const std::vector<Vec2Key>& keys, float time, size_t hint, Vec2& value) {
    if (hint + 1 >= keys.size()) return false;
    const Vec2Key& a = keys[hint];
    const Vec2Key& b = keys[hint + 1];
    if (!(a.time <= time && time < b.time && keys.front().time < time)) return false;
    value = Between(a, b, time);
    return true;
  }
  Vec2 PositionAtFrom(float time, size_t& hint) const;
  Vec2 ScaleAtFrom(float time, size_t& hint) const;
};

}  // namespace engine
