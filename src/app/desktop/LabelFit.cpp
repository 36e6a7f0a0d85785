/*
 * Finds a label's size and line breaks by trying layouts in turn and measuring each with the
 * caller's font callbacks. Choose drives the search: each candidate, the text as given or a
 * version broken by Wrap, goes through Measure and is returned as soon as it fits. Nothing is kept
 * between calls.
 */
#include "app/desktop/LabelFit.h"

#include <algorithm>
#include <cmath>

namespace desktop {

// Empty lines count towards the height: "" is one line and "A\n" is two.
LabelFit::Layout LabelFit::Measure(std::string lines, int pixelSize, const Font& font) {
  Layout l;
  l.pixelSize = pixelSize;
  int count = 0;
  size_t start = 0;
  while (true) {
    const size_t end = lines.find('\n', start);
    const std::string_view line =
        std::string_view(lines).substr(start, end == std::string::npos ? end : end - start);
    l.width = std::max(l.width, font.width(line, pixelSize));
    ++count;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  l.height = font.height(count, pixelSize);
  l.lines = std::move(lines);
  return l;
}

std::string LabelFit::Wrap(std::string_view text, int pixelSize, float boxWidth, const Font& font) {
  std::string out;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view paragraph = text.substr(start, end - start);
    // Testing start as well keeps a leading empty line: for "\nA", out is still empty when the
    // second paragraph begins.
    if (!out.empty() || start > 0) out += '\n';
    std::string line;
    size_t w = 0;
    while (w < paragraph.size()) {
      while (w < paragraph.size() && paragraph[w] == ' ') ++w;
      if (w >= paragraph.size()) break;
      const size_t e = std::min(paragraph.find(' ', w), paragraph.size());
      const std::string_view word = paragraph.substr(w, e - w);
      w = e;
      if (line.empty()) {
        line = word;
        continue;
      }
      const std::string joined = line + ' ' + std::string(word);
      if (static_cast<float>(font.width(joined, pixelSize)) <= boxWidth) {
        line = joined;
      } else {
        out += line;
        out += '\n';
        line = word;
      }
    }
    out += line;
    start = end + 1;
  }
  return out;
}

LabelFit::Layout LabelFit::Choose(std::string_view text, int pixelSize, int minPixelSize,
                                  float boxWidth, float boxHeight, const Font& font) {
  pixelSize = std::max(1, pixelSize);
  minPixelSize = std::clamp(minPixelSize, 1, pixelSize);
  auto fits = [&](const Layout& l) {
    return (boxWidth <= 0.0f || static_cast<float>(l.width) <= boxWidth) &&
           (boxHeight <= 0.0f || static_cast<float>(l.height) <= boxHeight);
  };
  // Rounding down makes each step at least 1 px smaller, so the loops end, and the smallest size
  // is always tried: from 40 with a smallest of 38, the step to 36 is raised to 38.
  auto next = [&](int px) {
    return std::max(minPixelSize, static_cast<int>(std::floor(static_cast<float>(px) * kStep)));
  };
  // 1. shrink, on the text's own lines
  for (int px = pixelSize;; px = next(px)) {
    Layout l = Measure(std::string(text), px, font);
    if (fits(l)) return l;
    if (px == minPixelSize) break;
  }
  // 2. break at spaces, from the own size down
  if (boxWidth > 0.0f) {
    for (int px = pixelSize;; px = next(px)) {
      Layout l = Measure(Wrap(text, px, boxWidth, font), px, font);
      if (fits(l)) return l;
      if (px == minPixelSize) {
        l.fits = false;
        return l;
      }
    }
  }
  // Reached only when the width is unbounded: Wrap then has no width to break at, so a text that
  // is too tall stays on its own lines.
  Layout l = Measure(std::string(text), minPixelSize, font);
  l.fits = false;
  return l;
}

}  // namespace desktop
