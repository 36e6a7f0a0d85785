#include "platform/leaderboard/PlayerIdentity.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <vector>

#include "engine/Log.h"
#include "platform/SafeFile.h"
#include "platform/leaderboard/BoardRules.h"
#include "platform/settings/FileSettingsStore.h"

namespace platform {
namespace {

using safe_file::Quoted;

std::string EndLine(size_t count, std::string_view before) {
  return FileSettingsStore::EndLine(count, FileSettingsStore::Checksum(before));
}

// "" and fills token and name, or what is wrong.
std::string Decode(std::string_view text, std::string& token, std::string& name) {
  if (text.empty() || text.back() != '\n') return "it is empty or its last line is cut off";
  std::vector<std::string_view> lines;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (lines.size() != 4 || lines[0] != PlayerIdentity::kHeader)
    return "it is not four lines starting \"" + std::string(PlayerIdentity::kHeader) + "\"";
  const size_t endStart = text.size() - lines[3].size() - 1;
  if (lines[3] != EndLine(2, text.substr(0, endStart)))
    return "its end line does not match its contents (count or checksum)";
  if (!lines[1].starts_with("token ") || !board_rules::IsToken(lines[1].substr(6)))
    return "line 2 is not \"token <32 hex digits>\"";
  if (!lines[2].starts_with("name ") || !board_rules::NameProblem(lines[2].substr(5)).empty())
    return "line 3 is not \"name <letters, digits and spaces>\"";
  token = lines[1].substr(6);
  name = lines[2].substr(5);
  return {};
}

}  // namespace

std::string PlayerIdentity::NewToken() {
  std::random_device source;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (int word = 0; word < 4; ++word) {
    const uint32_t bits = source();
    for (int shift = 28; shift >= 0; shift -= 4) token += kHex[(bits >> shift) & 15];
  }
  return token;
}

std::string PlayerIdentity::DefaultName(std::string_view token) {
  return "Player " + std::string(token.substr(0, 4));
}

std::string PlayerIdentity::Encode(std::string_view token, std::string_view name) {
  std::string text(kHeader);
  text += "\ntoken " + std::string(token) + "\nname " + std::string(name) + "\n";
  text += EndLine(2, text) + "\n";
  return text;
}

PlayerIdentity::PlayerIdentity(std::filesystem::path file) : path_(std::move(file)) {
  if (!path_.empty()) Load();
  if (token_.empty()) {
    token_ = NewToken();
    name_ = DefaultName(token_);
    Save();
  }
}

void PlayerIdentity::Load() {
  std::string text;
  const int err = safe_file::ReadWhole(path_, text, 4096);
  if (err == ENOENT) return;
  const std::string problem =
      err != 0 ? "it cannot be read (" + safe_file::Reason(err) + ")" : Decode(text, token_, name_);
  if (problem.empty()) return;
  token_.clear();
  std::string moveError;
  const auto aside = safe_file::MoveAside(path_, safe_file::UtcStamp(), moveError);
  engine::Log::Warning("Player file " + Quoted(path_) + " is damaged (" + problem + "); " +
                       (aside.empty() ? "it could not be moved aside (" + moveError + ")"
                                      : "moved it to " + Quoted(aside)) +
                       " and started a new anonymous player for the shared leaderboard.");
}

void PlayerIdentity::Save() {
  if (path_.empty()) return;
  const std::string failure = safe_file::WriteAndReplace(path_, Encode(token_, name_));
  if (!failure.empty())
    engine::Log::Error("Player file not saved to " + Quoted(path_) + ": " + failure +
                       ". Scores are still sent this session; free disk space or make the "
                       "data folder writable, or the next start is a new player.");
}

bool PlayerIdentity::SetName(std::string_view name) {
  if (const std::string problem = board_rules::NameProblem(name); !problem.empty()) {
    std::string shown;
    for (const char c : name.substr(0, 40))
      shown += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    engine::Log::Error("Player name \"" + shown + "\" cannot be used (" + problem +
                       "); keeping \"" + name_ + "\". Choose another with --player-name.");
    return false;
  }
  if (name == name_) return true;
  name_ = std::string(name);
  Save();
  return true;
}

}  // namespace platform
