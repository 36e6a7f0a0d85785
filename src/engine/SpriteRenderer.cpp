/*
 * Derives a sprite's world rectangle and visibility afresh from its object and fields at each
 * call.
 */
#include "engine/SpriteRenderer.h"

#include <cmath>

#include "engine/SceneObject.h"

namespace engine {

SpriteRenderer::Quad SpriteRenderer::WorldQuad() const {
  const Vec2 scale = object().lossyScale();
  Quad q;
  q.center = object().position();
  q.halfSize = {std::fabs(size.x * scale.x) * 0.5f, std::fabs(size.y * scale.y) * 0.5f};
  // A negative scale and a flip cancel out: scale -1 with flipX set draws unmirrored.
  q.mirroredX = (scale.x < 0.0f) != flipX;
  q.mirroredY = (scale.y < 0.0f) != flipY;
  return q;
}

bool SpriteRenderer::visible() const {
  return isLive() && !sprite.empty() && color.a > 0.0f;
}

}  // namespace engine
