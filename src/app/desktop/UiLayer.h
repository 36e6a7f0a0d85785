// The UI part of a frame: enabled canvases and their widgets (images, texts, buttons, toggles,
// sliders, scroll areas), drawn over the world's sprites.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "app/desktop/DrawContext.h"
#include "engine/Color.h"
#include "engine/ui/Rect.h"

namespace engine {
class SceneObject;
class Canvas;
class Image;
class Text;
}  // namespace engine

namespace desktop {

class TextureCache;
class TextCache;

// Canvases draw by sorting layer, then sorting order, then hierarchy order (the caller's
// `sequence`); inside a canvas, elements in hierarchy order, so children draw over their parents.
//
// Looks. An Image fills its RectTransform (sprite times colour, or a plain rectangle of its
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
// cutting its rounded end off. A scroll area clips what is under it to its own rectangle.
//
// A cover. When an opaque picture (or plain rectangle) at full alpha fills the whole view, as
// the intro's cutscene does, nothing drawn before it in the frame can show: FindCover finds the
// topmost such picture, and Draw skips what lies under it, the world's sprites included. Hidden
// pictures and texts are made ready one a frame while they stay hidden, so the frame that
// uncovers them draws from warm caches; the first frame makes only what shows (the menu under
// the intro is 25 pictures, 50 ms of rasterising, none of which shows).
class UiLayer {
 public:
  static constexpr engine::Color kDefaultFill = engine::Color::Hex(0xFF5A6E);
  static constexpr engine::Color kDefaultCheck = engine::Color::Hex(0x2EC27E);
  // UI pictures' natural size: 120 canvas pixels a world unit of their manifest size (a
  // 2.4 x 1.2 button is 288 x 144 on the 1080 x 1920 reference canvas).
  static constexpr float kCanvasPixelsPerUnit = 120.0f;

  UiLayer(TextureCache& textures, TextCache& texts) : textures_(textures), texts_(texts) {}

  // A frame: Begin, Add for each enabled canvas in hierarchy order, then Draw.
  void Begin();
  void Add(const engine::Canvas& canvas, uint32_t sequence);
  void Draw(const DrawContext& ctx);
  // Between Add and Draw: true when a picture covers the view (the world need not be drawn).
  bool FindCover(const DrawContext& ctx);

  // A text as the last Draw showed it, in the window's output pixels (y down): the box its
  // glyphs cover, and the box of the picture it sits in (the nearest one on its own object or
  // above it), if any. `text` is only good until the world's next frame; `fits` is false for a
  // label that overflows its rectangle even broken at its smallest size.
  struct PlacedText {
    const engine::Text* text = nullptr;
    SDL_FRect box{};
    const engine::SceneObject* parentObject = nullptr;  // null: no picture around it
    SDL_FRect parent{};
    bool fits = true;
  };
  const std::vector<PlacedText>& placedTexts() const { return placed_; }

  int images() const { return images_; }
  int texts() const { return textsDrawn_; }
  int canvases() const { return canvasesDrawn_; }

 private:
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
  // The picture a subtree sits in, in view pixels (for PlacedText).
  struct Holder {
    const engine::SceneObject* object = nullptr;
    SDL_FRect box{};
  };

  // What one drawing step does: counted in the same order by both walks, so FindCover's step
  // numbers are Draw's.
  enum class Step : uint8_t { Draw, Skip, Warm };
  Step NextStep();
  // Makes a hidden item's texture, the first one missing this frame (the rest wait).
  void WarmPicture(std::string_view id, float w, float h, bool mirrorX, bool mirrorY);
  bool Covers(const SDL_FRect& r) const;
  void Sort();
  void DrawCanvas(const engine::Canvas& canvas);
  void DrawUiNode(const engine::SceneObject& obj, const engine::Canvas& canvas, Role role,
                  float share, UiMap map, Holder holder);
  void DrawImage(const engine::Image& image, const engine::Rect& screenRect, engine::Color tint,
                 float share, float canvasScale, bool mirrorX, bool mirrorY);
  void DrawSliced(const engine::Image& image, const engine::Rect& screenRect, engine::Color color,
                  float canvasScale, bool mirrorX, bool mirrorY, bool hidden);
  void DrawText(const engine::Text& text, const engine::Rect& screenRect, float canvasScale,
                const UiMap& map, const Holder& holder);
  void FillRect(const engine::Rect& screenRect, engine::Color color);

  TextureCache& textures_;
  TextCache& texts_;
  DrawContext ctx_;
  std::vector<CanvasItem> canvases_;
  std::vector<PlacedText> placed_;
  bool sorted_ = false;
  // FindCover's walk: steps are counted and nothing is drawn; full-view candidates are listed.
  bool finding_ = false;
  int clips_ = 0;  // scroll areas the walk is inside (a clipped picture covers nothing)
  int step_ = 0;
  int hideBefore_ = 0;   // steps before this one are under the cover
  bool warmed_ = false;  // a hidden item was made this frame
  bool warmAllowed_ = false;
  bool coveredBefore_ = false;  // the last frame had a cover
  struct Candidate {
    int step;
    const engine::Image* image;  // null: a plain rectangle
    SDL_FRect whole;
    bool mirrorX, mirrorY;
  };
  std::vector<Candidate> candidates_;
  int images_ = 0;
  int textsDrawn_ = 0;
  int canvasesDrawn_ = 0;
};

}  // namespace desktop
