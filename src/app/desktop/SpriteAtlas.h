#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "engine/Vec2.h"

namespace desktop {

// Where each sprite id's picture lives: the manifest assets/sprites/manifest.json.
//
//   { "sprites": {
//       "default_trash_0": { "file": "default/trash_0.svg", "size": [1.8, 1.8] },
//       "player_idle":     { "file": "player.svg", "size": [2.6, 2.6], "pivot": [0.5, 0.08] },
//       "ui_button":       { "file": "ui/button.svg", "size": [2.4, 1.2],
//                            "slice": [48, 48, 48, 48] },
//       "ui_plain":        "ui/plain.svg"
//   } }
//
// An entry is a file (relative to the manifest's folder) and, optionally:
//   size   the sprite's natural size in world units (default 1 x 1): its proportions, and for
//          UI pictures their natural size at 120 canvas pixels a unit
//   pivot  the point that sits on the object's position, as fractions of the width and height
//          from the bottom-left corner (default the centre, [0.5, 0.5])
//   slice  nine-slice borders in the SVG's viewBox units: left, top, right, bottom. A UI image
//          stretched to any rectangle keeps its corners at their natural size
// The "sprites" wrapper may be left out (a flat object of ids). Keys starting with '_' are
// comments; other top-level keys beside "sprites" are ignored.
//
// Nothing here is fatal: a missing or broken manifest, or an id it does not name, is reported
// once (a warning that names the fix) and the id draws as a placeholder.
class SpriteAtlas {
 public:
  // The manifest lists a few hundred short entries (about 20 KB).
  static constexpr long kMaxManifestBytes = 1 << 20;

  struct Entry {
    std::filesystem::path file;  // absolute, or relative to the working folder
    engine::Vec2 size{1.0f, 1.0f};
    engine::Vec2 pivot{0.5f, 0.5f};
    bool sliced = false;
    float slice[4] = {0, 0, 0, 0};  // left, top, right, bottom, in viewBox units
  };

  // The assets folder's sprites/manifest.json (platform::AssetPath: BEATSWEEP_ASSET_DIR
  // moves it).
  static std::filesystem::path DefaultManifest();

  // Reads a manifest; false (with one warning) when it is missing or cannot be read. Entries
  // of an earlier load are dropped either way.
  bool Load(const std::filesystem::path& manifest);
  // Parses manifest text; `folder` is what entries' files are relative to.
  bool LoadText(std::string_view text, const std::filesystem::path& folder,
                std::string_view source);

  // The entry for `id`, or nullptr: the first miss of each id is reported once.
  const Entry* Find(std::string_view id);
  // Reports once per id that its file could not be drawn (missing, unreadable).
  void ReportUnloadable(std::string_view id, std::string_view why);

  size_t size() const { return entries_.size(); }
  bool loaded() const { return loaded_; }

 private:
  bool ReportOnce(std::string_view id);

  std::map<std::string, Entry, std::less<>> entries_;
  std::set<std::string, std::less<>> reported_;
  std::string source_ = "assets/sprites/manifest.json";
  bool loaded_ = false;
};

}  // namespace desktop
