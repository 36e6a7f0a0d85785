// The one rule every label on every screen follows to stay inside its rectangle.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace desktop {

// A label is drawn at its own size when it fits its rectangle. When it does not, it shrinks,
// one step of kStep at a time, down to its smallest size; when it still does not fit on its
// lines, it is broken at spaces, at the largest size (from its own down to the smallest) at
// which the broken lines fit. A label that fits in no way is drawn broken at its smallest size,
// and `fits` says so (the text-fit test reports it).
//
// Worked numbers, with a font whose letters are half as wide as the size and whose lines are
// as tall as it: "KEEP WATCHING" (13 letters) at 60 px in a 300 x 140 box is 390 wide; it
// shrinks to 54, 48, 43 (279 wide: fits on one line). With a 40 px smallest size and a 200 px
// wide box nothing on one line fits (260 at 40), so it is broken: at 60 px "KEEP" is 120 and
// "WATCHING" 240 (too wide), at 54 "WATCHING" is 216, at 48 it is 192: two lines, 96 tall.
class LabelFit {
 public:
  static constexpr float kStep = 0.9f;

  struct Font {
    // The width in pixels of one line of text at a pixel size.
    std::function<int(std::string_view line, int pixelSize)> width;
    // The height of `lines` lines at a pixel size.
    std::function<int(int lines, int pixelSize)> height;
  };
  struct Layout {
    int pixelSize = 0;
    std::string lines;  // the text with the line breaks it is drawn with
    int width = 0;
    int height = 0;
    bool fits = true;
  };

  // `boxWidth` or `boxHeight` of 0 or less leaves that side unbounded.
  static Layout Choose(std::string_view text, int pixelSize, int minPixelSize, float boxWidth,
                       float boxHeight, const Font& font);

 private:
  static Layout Measure(std::string lines, int pixelSize, const Font& font);
  // Breaks each of the text's own lines at spaces so each is at most `boxWidth` wide (a word
  // wider than that keeps a line of its own).
  static std::string Wrap(std::string_view text, int pixelSize, float boxWidth, const Font& font);
};

}  // namespace desktop
