#pragma once

#include <string>
#include <string_view>

namespace lbserver {

// A player's public id: the first 16 hex digits of SHA-256("beatsweep-player\n" + token).
// Boards show it; knowing it does not let anyone submit, since only the token does, and the
// service keeps no token. Worked: the token "000...0" (32 zeros) gives the id the tests pin.
inline constexpr size_t kPlayerIdLength = 16;
std::string PlayerIdOf(std::string_view token);
bool IsPlayerId(std::string_view id);

}  // namespace lbserver
