#pragma once

#include <string_view>

// Obstacles carry "Object": lanes, the out-of-bounds volume and the cleaning area react only to
// it. Ground tiles carry "Background".
namespace tags {
inline constexpr std::string_view kObject = "Object";
inline constexpr std::string_view kBackground = "Background";
}  // namespace tags
