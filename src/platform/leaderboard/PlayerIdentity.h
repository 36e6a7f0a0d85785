#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Who the player is on the shared boards: an anonymous token (128 random bits, 32 hex digits)
// and the display name other players see.
//
// Kept in a small file of its own beside the progress, not in the settings store: the store
// holds 32-bit integers only, so the token would be four keys that must change together and
// the name could not be kept at all; and a damaged settings file, set aside, would then also
// cost the player their identity. Written the same safe way (temp file, sync, rename):
//
//   beatsweep-player 1
//   token 3f2a9c0d5e6b7a8190a1b2c3d4e5f607
//   name Player 3f2a
//   end 2 53be6dba
//
// The end line counts the lines between and carries the CRC-32 of every byte before it (the
// framing of checksummed_lines).
//
// Loading, the same rule as the settings store's: a missing file makes a new player (and
// writes the file). A damaged one is moved aside ("<file>.damaged-<UTC time>") with one warning
// and a new player is made, whose scores start afresh (the old ones stay on the boards under
// the old token, which nobody can use any more). If even the move fails, the damaged file may
// be the only copy of the old token: the new player plays this session but nothing is saved
// over the file, with one error line. A file the game may not read (permission denied, left
// owned by root by a run under sudo; an I/O error; not a regular file) is not damaged: it is
// left where it is, a new player plays this session unsaved, with one error line saying to fix
// the file's owner or permissions. An empty path keeps it in memory only.
class PlayerIdentity {
 public:
  static constexpr std::string_view kHeader = "beatsweep-player 1";
  static constexpr const char* kFileName = "player.dat";

  explicit PlayerIdentity(std::filesystem::path file = {});

  const std::string& token() const { return token_; }
  // The player's public id on the shared boards, what their lines and replays are known by:
  // the first 8 bytes of SHA-256("beatsweep-player\n" + token) in hex, as the service derives
  // it from the token (16 lowercase hex digits).
  std::string publicId() const { return PublicIdOf(token_); }
  static std::string PublicIdOf(std::string_view token);
  const std::string& name() const { return name_; }
  // Sets and saves the display name. False, with one error line naming the rule, when the name
  // breaks it (letters, digits and spaces, 3 to 16 characters); the name is then unchanged.
  bool SetName(std::string_view name);
  // True when nothing is saved this session: the file at load was unreadable, or damaged and
  // could not be moved aside, so writing would replace it unread. Said once, at load.
  bool savingBlocked() const { return saveBlocked_; }
  // True when the token and name are not known to be on disk: the last save failed (a full
  // disk, a folder made read-only). The player stays who they are for the whole session.
  bool unsaved() const { return unsaved_; }
  // Saves again when the last save failed; the leaderboard calls it before each score it
  // sends, so a disk freed meanwhile keeps the player's token (and their line on the shared
  // board) at the next start, instead of making a new player there.
  void RetrySave() {
    if (unsaved_) Save();
  }

  // The file's bytes for a token and a name (tests pin them).
  static std::string Encode(std::string_view token, std::string_view name);
  // The file's bytes back: "" with `token` and `name` filled, or what is wrong.
  static std::string DecodeText(std::string_view text, std::string& token, std::string& name);
  // "Player " and the token's first four digits: a valid name before the player picks one.
  static std::string DefaultName(std::string_view token);
  // 32 hex digits from the system's random source (never the game's seeded draws).
  static std::string NewToken();

 private:
  void Load();
  void Save();

  std::filesystem::path path_;
  std::string token_;
  std::string name_;
  std::string lastFailure_;  // the same failed save is logged once
  bool saveBlocked_ = false;
  bool unsaved_ = false;
};

}  // namespace platform
