#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "app/desktop/Letterbox.h"
#include "engine/Color.h"
#include "engine/Vec2.h"
#include "engine/ui/Rect.h"

namespace engine {
class World;
class Camera;
class SceneObject;
class Canvas;
class SpriteRenderer;
class LineRenderer;
class Image;
class Text;
}  // namespace engine

namespace desktop {

class TextureCache;
class TextCache;

// Draws a World into the letterboxed view, in this order:
//   1. the bars (black) and the main camera's background colour over the view
//   2. every visible SpriteRenderer and LineRenderer of the world, by sorting layer, then
//      sorting order, then hierarchy order (depth first, parents before children, roots in
//      creation order), through Camera::main()
//   3. the UI: enabled canvases by sorting layer, then sorting order, then hierarchy order;
//      inside a canvas, elements in hierarchy order, so children draw over their parents
//
// Sprites are tinted by their colour (alpha included) and mirrored by the sign of their world
// scale and by flipX / flipY. A line is a quad strip whose width and colour run from its start
// to its end values along its length.
//
// A sprite's pivot (from the manifest) sits on its object's position, mirrored with it.
//
// UI looks. An Image fills its RectTransform (sprite times colour, or a plain rectangle of its
// colour with no sprite; fillAmount keeps its left share). A Button, Toggle or Slider tints
// the Image on its own object by TintColor(), so its normal, highlighted, pressed and disabled
// looks show. A Toggle's child named "Checkmark" shows only while it is on (without one, a
// small square marks "on"). A Slider's Image is its background; its child named "Fill" shows
// the value's share from the left (without one, a bar inset in the background does); its child
// named "Handle" (and what is under it) moves so that its centre sits at the value. An
// object's scale (an animation's pulse) scales its rectangle about its pivot, and everything
// under it with it; a negative one mirrors. A picture with nine-slice borders in the manifest
// keeps its corners at their natural size (its manifest size at kCanvasPixelsPerUnit) however
// its rectangle is stretched, and a share of it (a slider's fill) shrinks it whole rather than
// cutting its rounded end off.
//
// Camera::screenSize() is the game's screen; the view normally has that many pixels (the
// front end sets it from the letterbox), and any difference is scaled. Once its textures are
// made, a frame draws without allocating: the lists it sorts are kept from frame to frame.
class WorldRenderer {
 public:
  static constexpr engine::Color kBarColor{0.0f, 0.0f, 0.0f, 1.0f};
  static constexpr engine::Color kDefaultFill = engine::Color::Hex(0xFF5A6E);
  static constexpr engine::Color kDefaultCheck = engine::Color::Hex(0x2EC27E);
  // UI pictures' natural size: 120 canvas pixels a world unit of their manifest size (a
  // 2.4 x 1.2 button is 288 x 144 on the 1080 x 1920 reference canvas).
  static constexpr float kCanvasPixelsPerUnit = 120.0f;

  WorldRenderer(TextureCache& textures, TextCache& texts) : textures_(textures), texts_(texts) {}

  void Draw(SDL_Renderer* renderer, const engine::World& world, const Letterbox& box);

  // What the last Draw drew (tests and stats).
  struct Counts {
    int sprites = 0;
    int lines = 0;
    int images = 0;
    int texts = 0;
    int canvases = 0;
  };
  const Counts& counts() const { return counts_; }

  // The player's visual offset: obstacles (objects tagged "Object" with a physics body) are
  // drawn this many seconds ahead along their travel, velocity x offset, for a screen that
  // shows each frame late. Only the picture moves; judging keeps the body's true position. At
  // a lane speed of 6 units a second, 0.05 s draws each obstacle 0.3 units lower.
  void SetVisualOffsetSeconds(float seconds) { visualOffset_ = seconds; }
  float visualOffsetSeconds() const { return visualOffset_; }

 private:
  float visualOffset_ = 0.0f;
  enum class Kind : uint8_t { Sprite, Line };
  struct Item {
    int layer;
    int order;
    uint32_t sequence;
    Kind kind;
    const void* component;
  };
  struct CanvasItem {
    int layer;
    int order;
    uint32_t sequence;
    const engine::Canvas* canvas;
  };
  // How a UI node is shown because of the control above it.
  enum class Role : uint8_t { Plain, SliderFill, SliderHandle };
  // Where a UI subtree lands on the screen: x' = ax x + bx, y' = ay y + by, from the scales of
  // the objects above it (each about its own pivot) and a slider handle's move.
  struct UiMap {
    float ax = 1, bx = 0, ay = 1, by = 0;
    engine::Rect Apply(const engine::Rect& r, bool& mirrorX, bool& mirrorY) const;
  };

  void Collect(const engine::SceneObject& obj, uint32_t& sequence);
  void DrawSprite(const engine::SpriteRenderer& s, const engine::Camera& cam);
  void DrawLine(const engine::LineRenderer& l, const engine::Camera& cam);
  void DrawCanvas(const engine::Canvas& canvas);
  void DrawUiNode(const engine::SceneObject& obj, const engine::Canvas& canvas, Role role,
                  float share, UiMap map);
  void DrawImage(const engine::Image& image, const engine::Rect& screenRect, engine::Color tint,
                 float share, float canvasScale, bool mirrorX, bool mirrorY);
  void DrawSliced(const engine::Image& image, const engine::Rect& screenRect, engine::Color color,
                  float canvasScale, bool mirrorX, bool mirrorY);
  void DrawText(const engine::Text& text, const engine::Rect& screenRect, float canvasScale);
  void FillRect(const engine::Rect& screenRect, engine::Color color);

  // Screen pixels (y up) to view pixels (y down).
  SDL_FRect ToView(const engine::Rect& screenRect) const;
  SDL_FPoint ToView(engine::Vec2 screenPoint) const;

  TextureCache& textures_;
  TextCache& texts_;
  SDL_Renderer* r_ = nullptr;
  engine::Vec2 screen_;
  float viewWidth_ = 1, viewHeight_ = 1;
  float sx_ = 1, sy_ = 1;  // view pixels per screen pixel
  std::vector<Item> items_;
  std::vector<CanvasItem> canvases_;
  std::vector<SDL_Vertex> vertices_;
  std::vector<int> indices_;
  std::vector<float> along_;
  Counts counts_;
  bool warnedNoCamera_ = false;
};

}  // namespace desktop
