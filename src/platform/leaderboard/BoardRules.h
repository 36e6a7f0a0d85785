#pragma once

#include <string>
#include <string_view>

// The rules the game and the leaderboard service must agree on, kept in one header with no
// dependencies so that the service (server/) can include it without linking any of the game:
// what may name a board, what a player may call themselves, and what a player's token looks like.
namespace board_rules {

// A board id: 1 to kMaxBoardIdLength bytes of printable ASCII without spaces (the form the
// games services use, e.g. "CgkIabc_EAIQAQ" or "beatsweep.highscores"), other than "." and
// "..": in a URL path those are the dot-segments every HTTP stack removes, so such a board could
// never be reached.
inline constexpr size_t kMaxBoardIdLength = 128;

// Why `id` cannot name a board, or "" when it can.
inline std::string BoardIdProblem(std::string_view id) {
  if (id.empty()) return "it is empty";
  if (id == "." || id == "..") return "\".\" and \"..\" cannot name a board in a URL";
  if (id.size() > kMaxBoardIdLength)
    return "it is longer than " + std::to_string(kMaxBoardIdLength) + " bytes";
  for (const char c : id) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F) return "it holds a space, a control character or a non-ASCII byte";
  }
  return {};
}

// A display name: 3 to 16 ASCII letters, digits and spaces, not starting or ending with a
// space. Anything else (control characters, quotes, the punctuation of SQL or Redis command
// text, non-ASCII bytes) is refused rather than cleaned, so what a player typed is exactly what
// every other player sees.
inline constexpr size_t kMinNameLength = 3;
inline constexpr size_t kMaxNameLength = 16;

// Why `name` cannot be shown on a board, or "" when it can.
inline std::string NameProblem(std::string_view name) {
  if (name.size() < kMinNameLength || name.size() > kMaxNameLength)
    return "a name is 3 to 16 characters long";
  for (const char c : name) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != ' ') return "a name holds only letters, digits and spaces";
  }
  if (name.front() == ' ' || name.back() == ' ') return "a name does not start or end with a space";
  return {};
}

// The player's anonymous token: 128 random bits written as 32 lowercase hex digits. Only the
// player's own copy of the game knows it; the service keeps a hash of it, never the token.
inline constexpr size_t kTokenLength = 32;

inline bool IsToken(std::string_view token) {
  if (token.size() != kTokenLength) return false;
  for (const char c : token)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace board_rules
