#pragma once

#include <cstddef>
#include <string>

#include "engine/Handle.h"
#include "engine/SceneObject.h"
#include "engine/Vec2.h"
#include "engine/animation/AnimationClip.h"

namespace engine {

class Image;
class SpriteRenderer;
class Text;

// What an animator's clips write to its object, and how that is undone (the Animator's doc
// says what each track writes): sprite frames to the SpriteRenderer, an offset on top of the
// local position, a factor on the local scale, and the alpha of the SpriteRenderer, Image and
// Text. It keeps what it found before its first write, so that a state without the track, or a
// deactivation, puts it back: a pooled trash object that faded out comes back opaque and at its
// own scale.
class ClipWriter {
 public:
  ClipWriter();

  // An offset or a scale written and not yet taken back.
  bool holdsMotion() const { return appliedOffset_ != Vec2{} || scaleActive_; }
  // The sprite, image and text are looked up again when a drawn frame next needs them (after
  // an activation or a rebind).
  void ForgetTargets() { targetsResolved_ = false; }

  // A drawn frame: the sprite frame, the offset and scale, and the alpha of clip time `t`
  // (nullptr: a state without a clip, whose tracks all go back).
  void WriteDrawn(const AnimationClip* clip, float t, SceneObject& obj);
  // The offset and scale of clip time `t`, as every world writes them (inline: most animators
  // of a headless run write only this, every frame).
  inline void WriteMotion(const AnimationClip* clip, float t, SceneObject& obj);
  // Puts back all that was written. `object` is asked for only when something was: a
  // constructor's binding may have no object yet.
  template <class ObjectOf>
  void Undo(ObjectOf object) {
    if (relativeActive_) RestoreBaseSprite();
    // Nothing written means nothing to undo.
    if (appliedOffset_ == Vec2{} && !scaleActive_ && !alphaActive_) return;
    UndoOn(object());
  }

 private:
  void ResolveTargets(const SceneObject& obj);
  void RestoreBaseSprite();
  void UndoOn(SceneObject& obj);

  Handle<SpriteRenderer> sprite_;
  // Looked up when a drawn frame first needs them after an activation or a rebind (a world that
  // nothing draws never does); an object without targets is not searched every frame.
  bool targetsResolved_ = false;
  Handle<Image> image_;
  Handle<Text> text_;
  Vec2 appliedOffset_;
  size_t positionKey_ = 0, scaleKey_ = 0;  // where the clip's tracks were last read
  bool relativeActive_ = false;
  std::string baseSprite_;      // the sprite relative frames are appended to
  std::string composedSprite_;  // the last relative frame written
  bool scaleActive_ = false;
  Vec2 baseScale_{1.0f, 1.0f};
  Vec2 writtenScale_{1.0f, 1.0f};
  bool alphaActive_ = false;
  float restAlpha_[3] = {1.0f, 1.0f, 1.0f};  // sprite, image, text
};

inline void ClipWriter::WriteMotion(const AnimationClip* clip, float t, SceneObject& obj) {
  const bool position = clip && clip->hasPositionTrack();
  Vec2 offset = position ? clip->PositionAt(t, positionKey_) : Vec2{};
  if (position && clip->mirroredPosition() && obj.localScale().x < 0.0f) offset.x = -offset.x;
  if (offset != appliedOffset_) {
    obj.SetLocalPosition(obj.localPosition() + (offset - appliedOffset_));
    appliedOffset_ = offset;
  }

  const bool scale = clip && clip->hasScaleTrack();
  if (!scale && !scaleActive_) return;
  const Vec2 factor = scale ? clip->ScaleAt(t, scaleKey_) : Vec2{1.0f, 1.0f};
  const bool identity = factor == Vec2{1.0f, 1.0f};
  // A scale written by someone else since our last write becomes the new base.
  if (scaleActive_ && obj.localScale() != writtenScale_) baseScale_ = obj.localScale();
  if (!scaleActive_ && !identity) {
    baseScale_ = obj.localScale();
    scaleActive_ = true;
  }
  if (scaleActive_) {
    writtenScale_ = Vec2::Scale(baseScale_, factor);
    obj.SetLocalScale(writtenScale_);
    if (identity) scaleActive_ = false;
  }
}

}  // namespace engine
