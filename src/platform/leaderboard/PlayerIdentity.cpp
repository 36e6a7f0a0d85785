#include "platform/leaderboard/PlayerIdentity.h"

#include <sys/types.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <random>

#include "engine/Log.h"
#include "platform/ChecksummedLines.h"
#include "platform/LogText.h"
#include "platform/SafeFile.h"
#include "platform/leaderboard/BoardRules.h"
#include "platform/leaderboard/ProofOfWork.h"

namespace platform {
namespace {
constexpr engine::LogTopic kLog{"leaderboard"};

using safe_file::Quoted;

// A token and a name are under 100 bytes; a file past 4 KiB is not ours.
constexpr off_t kMaxFileBytes = 4096;

constexpr checksummed_lines::Format kFormat{PlayerIdentity::kHeader, "player file"};
constexpr std::string_view kToken = "token ";
constexpr std::string_view kName = "name ";

// "" and fills token and name, or what is wrong. The two entries are the token and the name,
// in that order.
std::string Decode(std::string_view text, std::string& token, std::string& name) {
  std::string_view readToken, readName;
  size_t lines = 0;
  const std::string problem =
      checksummed_lines::Read(text, kFormat, [&](std::string_view line, size_t) -> std::string {
        switch (++lines) {
          case 1:
            if (!line.starts_with(kToken) || !board_rules::IsToken(line.substr(kToken.size())))
              return "is not \"token <32 hex digits>\"";
            readToken = line.substr(kToken.size());
            return {};
          case 2:
            if (!line.starts_with(kName) ||
                !board_rules::NameProblem(line.substr(kName.size())).empty())
              return "is not \"name <letters, digits and spaces>\"";
            readName = line.substr(kName.size());
            return {};
          default:
            return "is one too many: the file holds a token line and a name line only";
        }
      });
  if (!problem.empty()) return problem;
  if (lines != 2) return lines == 0 ? "it holds no token line" : "it holds no name line";
  token = readToken;
  name = readName;
  return {};
}

}  // namespace

std::string PlayerIdentity::DecodeText(std::string_view text, std::string& token,
                                       std::string& name) {
  return Decode(text, token, name);
}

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
  checksummed_lines::Encoder file(kHeader);
  file.Add(std::string(kToken) + std::string(token));
  file.Add(std::string(kName) + std::string(name));
  return std::move(file).Finish();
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
  // A save killed half way leaves its temporary behind, whether or not the file is there yet.
  safe_file::RemoveStaleTemps(path_);
  std::string text;
  const int err = safe_file::ReadWhole(path_, text, kMaxFileBytes);
  if (err == ENOENT) return;
  if (safe_file::IsUnreadable(err)) {
    // Not damage: the bytes may be a good player (a run under sudo leaves the file owned by
    // root), and its token is what holds their scores on the shared boards. Moving it aside or
    // saving a new player over it would lose that, so it stays and this session saves nothing.
    saveBlocked_ = true;
    kLog.Error("Player file " + Quoted(path_) + " " + safe_file::ReadProblem(err, kMaxFileBytes) +
               "; left it in place, playing as a new anonymous player this session and "
               "saving nothing over it. Give the file back to your user (chown) or fix "
               "its permissions.");
    return;
  }
  const std::string problem =
      err != 0 ? "it " + safe_file::ReadProblem(err, kMaxFileBytes) : Decode(text, token_, name_);
  if (problem.empty()) return;
  token_.clear();
  std::string moveError;
  const auto aside = safe_file::MoveAside(path_, moveError);
  if (aside.empty()) {
    // The damaged file may still hold the old token for someone to recover by hand; the new
    // player's save would replace it.
    saveBlocked_ = true;
    kLog.Error("Player file " + Quoted(path_) + " is damaged (" + problem +
               ") and could not be moved aside (" + moveError +
               "); playing as a new anonymous player this session and saving nothing "
               "over it. Move the file away by hand to keep it and save again.");
    return;
  }
  kLog.Warning("Player file " + Quoted(path_) + " is damaged (" + problem + "); moved it to " +
               Quoted(aside) + " and started a new anonymous player for the shared leaderboard.");
}

void PlayerIdentity::Save() {
  if (path_.empty() || saveBlocked_) return;  // blocked: said once, at load
  const std::string failure = safe_file::WriteAndReplace(path_, Encode(token_, name_));
  unsaved_ = !failure.empty();
  if (!unsaved_ && !lastFailure_.empty())
    kLog.Info("Player file saved to " + Quoted(path_) + " after all.");
  // A name changed twice on a full disk is one problem: one line.
  if (!failure.empty() && failure != lastFailure_)
    kLog.Error("Player file not saved to " + Quoted(path_) + ": " + failure +
               ". You stay the same player this session and it is saved again before each "
               "score is sent; free disk space or make the data folder writable, or the "
               "next start is a new player.");
  lastFailure_ = failure;
}

bool PlayerIdentity::SetName(std::string_view name) {
  if (const std::string problem = board_rules::NameProblem(name); !problem.empty()) {
    kLog.Error("Player name " + LogQuoted(name, 40) + " cannot be used (" + problem +
               "); keeping \"" + name_ + "\". Choose another with --player-name.");
    return false;
  }
  if (name == name_) return true;
  name_ = std::string(name);
  Save();
  return true;
}

std::string PlayerIdentity::PublicIdOf(std::string_view token) {
  const std::array<uint8_t, 32> digest =
      proof_of_work::Sha256("beatsweep-player\n" + std::string(token));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (size_t i = 0; i < 8; ++i) {
    id += kHex[digest[i] >> 4];
    id += kHex[digest[i] & 15];
  }
  return id;
}

}  // namespace platform
