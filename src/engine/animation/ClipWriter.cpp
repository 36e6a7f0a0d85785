/*
 * Puts a clip's frame at one time onto an object and takes it back later. WriteDrawn handles the
 * sprite, then hands offset and scale to WriteMotion, then handles alpha. Relative sprites,
 * offset, scale and alpha each have their own record of being written, so a clip that lacks one of
 * these tracks puts back just that one. The component handles are kept between frames and shared
 * by writing and undoing.
 */
#include "engine/animation/ClipWriter.h"

#include "engine/SceneObject.h"
#include "engine/SpriteRenderer.h"
#include "engine/animation/AnimationClip.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace engine {

ClipWriter::ClipWriter() {
  // Sprite ids are short; room for the longest keeps relative frames from allocating per frame.
  baseSprite_.reserve(64);
  composedSprite_.reserve(64);
}

void ClipWriter::ResolveTargets(const SceneObject& obj) {
  sprite_ = obj.GetComponent<SpriteRenderer>();
  image_ = obj.GetComponent<Image>();
  text_ = obj.GetComponent<Text>();
  targetsResolved_ = true;
}

void ClipWriter::WriteDrawn(const AnimationClip* clip, float t, SceneObject& obj) {
  if (clip && clip->hasSpriteTrack()) {
    if (!targetsResolved_) ResolveTargets(obj);
    if (SpriteRenderer* sr = sprite_.get()) {
      const std::string& id = clip->SpriteFrame(clip->SpriteFrameAt(t));
      if (clip->relativeSpriteFrames()) {
        // A sprite drawn by someone else since our last write becomes the new base.
        if (!relativeActive_ || sr->sprite != composedSprite_) {
          baseSprite_ = sr->sprite;
          relativeActive_ = true;
        }
        // Composing from the stored base keeps suffixes from piling up: base "can" with frame "_2"
        // gives "can_2", and the next frame starts from "can" again.
        composedSprite_.assign(baseSprite_).append(id);
        if (sr->sprite != composedSprite_) sr->sprite = composedSprite_;
      } else {
        relativeActive_ = false;
        if (sr->sprite != id) sr->sprite = id;  // reuses the string's storage
      }
    }
  } else if (relativeActive_) {
    RestoreBaseSprite();
  }

  WriteMotion(clip, t, obj);

  if (clip && clip->hasAlphaTrack()) {
    if (!targetsResolved_) ResolveTargets(obj);
    SpriteRenderer* sr = sprite_.get();
    Image* im = image_.get();
    Text* tx = text_.get();
    if (!alphaActive_) {
      // Taken once, before the first alpha write; a later frame would save the clip's own alpha as
      // the rest value.
      restAlpha_[0] = sr ? sr->color.a : 1.0f;
      restAlpha_[1] = im ? im->color.a : 1.0f;
      restAlpha_[2] = tx ? tx->color.a : 1.0f;
      alphaActive_ = true;
    }
    const float a = clip->AlphaAt(t);
    if (sr) sr->color.a = a;
    if (im) im->color.a = a;
    if (tx) tx->color.a = a;
  } else if (alphaActive_) {
    if (SpriteRenderer* sr = sprite_.get()) sr->color.a = restAlpha_[0];
    if (Image* im = image_.get()) im->color.a = restAlpha_[1];
    if (Text* tx = text_.get()) tx->color.a = restAlpha_[2];
    alphaActive_ = false;
  }
}

void ClipWriter::RestoreBaseSprite() {
  // A sprite set by other code since the last write is left alone.
  if (SpriteRenderer* sr = sprite_.get())
    if (sr->sprite == composedSprite_) sr->sprite = baseSprite_;
  relativeActive_ = false;
}

void ClipWriter::UndoOn(SceneObject& obj) {
  // Subtracting keeps moves made meanwhile: x 5 with offset 2 is 7, is moved to 10, and comes back
  // as 8.
  if (appliedOffset_ != Vec2{}) {
    obj.SetLocalPosition(obj.localPosition() - appliedOffset_);
    appliedOffset_ = {};
  }
  if (scaleActive_) {
    if (obj.localScale() == writtenScale_) obj.SetLocalScale(baseScale_);
    scaleActive_ = false;
  }
  if (alphaActive_) {
    if (SpriteRenderer* sr = sprite_.get()) sr->color.a = restAlpha_[0];
    if (Image* im = image_.get()) im->color.a = restAlpha_[1];
    if (Text* tx = text_.get()) tx->color.a = restAlpha_[2];
    alphaActive_ = false;
  }
}

}  // namespace engine
