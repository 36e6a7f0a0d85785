#pragma once

#include <SDL.h>

#include <cstdint>

#include "app/desktop/DrawContext.h"
#include "app/desktop/Letterbox.h"
#include "app/desktop/SpriteLayer.h"
#include "app/desktop/UiLayer.h"
#include "engine/Color.h"

namespace engine {
class World;
class SceneObject;
}  // namespace engine

namespace desktop {

class TextureCache;
class TextCache;

// Draws a World into the letterboxed view, in this order:
//   1. the bars (black) and the main camera's background colour over the view
//   2. the world's sprites and lines (SpriteLayer), through Camera::main()
//   3. the UI over it (UiLayer)
// One depth-first walk of the hierarchy (parents before children, roots in creation order)
// hands each layer its visible pieces with their hierarchy order.
//
// Camera::screenSize() is the game's screen; the view normally has that many pixels (the
// front end sets it from the letterbox), and any difference is scaled. Once its textures are
// made, a frame draws without allocating: the lists it sorts are kept from frame to frame.
class WorldRenderer {
 public:
  static constexpr engine::Color kBarColor{0.0f, 0.0f, 0.0f, 1.0f};
  static constexpr engine::Color kDefaultFill = UiLayer::kDefaultFill;
  static constexpr engine::Color kDefaultCheck = UiLayer::kDefaultCheck;
  static constexpr float kCanvasPixelsPerUnit = UiLayer::kCanvasPixelsPerUnit;

  WorldRenderer(TextureCache& textures, TextCache& texts)
      : textures_(textures), texts_(texts), sprites_(textures), ui_(textures, texts) {}

  void Draw(SDL_Renderer* renderer, const engine::World& world, const Letterbox& box);
  // Draws only when the frame would differ from the last one drawn (or when `always`): a
  // still menu costs a walk of the world, not a redraw of every pixel. Returns whether it
  // drew; when it did not, the window still shows the same picture and needs no present.
  bool DrawIfChanged(SDL_Renderer* renderer, const engine::World& world, const Letterbox& box,
                     bool always);

  // What the last Draw drew (tests and stats).
  struct Counts {
    int sprites = 0;
    int lines = 0;
    int images = 0;
    int texts = 0;
    int canvases = 0;
  };
  const Counts& counts() const { return counts_; }
  // Every text the last Draw showed, where it showed it (see UiLayer::PlacedText).
  const std::vector<UiLayer::PlacedText>& placedTexts() const { return ui_.placedTexts(); }

  // The player's visual offset: obstacles (objects tagged "Object" with a physics body) are
  // drawn this many seconds ahead along their travel, velocity x offset, for a screen that
  // shows each frame late. Only the picture moves; judging keeps the body's true position. At
  // a lane speed of 6 units a second, 0.05 s draws each obstacle 0.3 units lower.
  void SetVisualOffsetSeconds(float seconds) { sprites_.SetVisualOffsetSeconds(seconds); }
  float visualOffsetSeconds() const { return sprites_.visualOffsetSeconds(); }

 private:
  // One walk and draw of the frame; with `digest` set, its draws are noted there, not made.
  void Pass(SDL_Renderer* renderer, const engine::World& world, const Letterbox& box,
            DrawDigest* digest);
  void Collect(const engine::SceneObject& obj, uint32_t& sequence);

  TextureCache& textures_;
  TextCache& texts_;
  SpriteLayer sprites_;
  UiLayer ui_;
  Counts counts_;
  uint64_t lastDigest_ = 0;
  bool drawn_ = false;
};

}  // namespace desktop
