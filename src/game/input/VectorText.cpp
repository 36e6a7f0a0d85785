#include "game/input/VectorText.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

// One value with one decimal. double(v) * 10 is exact for every float (24 + 4 bits fit in a
// double's 53), so std::round sees the float's true value and rounds halves away from zero.
void AppendOneDecimal(std::string& out, float v) {
  char buf[48];
  const double tenths = std::round(static_cast<double>(v) * 10.0);
  if (!std::isfinite(tenths) || std::fabs(tenths) > 9.0e15) {
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(v));  // inf, nan, huge
  } else {
    const auto n = static_cast<int64_t>(std::fabs(tenths));
    std::snprintf(buf, sizeof buf, "%s%lld.%lld", std::signbit(tenths) ? "-" : "",
                  static_cast<long long>(n / 10), static_cast<long long>(n % 10));
  }
  out += buf;
}

}  // namespace

std::string VectorText(engine::Vec2 v) {
  std::string out = "(";
  AppendOneDecimal(out, v.x);
  out += ", ";
  AppendOneDecimal(out, v.y);
  out += ")";
  return out;
}
