/*
 * Turns a JSON manifest into a table from sprite id to file, size, pivot and slice, and answers
 * lookups from it. Load reads the file and hands its text to LoadText, which can also be called
 * directly with text from elsewhere. A bad field costs only that field and an entry without a file
 * only that entry; an unreadable or malformed manifest leaves the table empty. Lookups and drawing
 * failures share one set of reported ids, so an id that fails in either way is warned about once
 * per load.
 */
#include "app/desktop/SpriteAtlas.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "platform/AssetPath.h"
#include "platform/JsonReader.h"
#include "platform/JsonText.h"
#include "platform/LogText.h"

namespace desktop {
namespace {
constexpr engine::LogTopic kLog{"sprites"};

// Lower bound for "pivot", whose numbers may be negative, unlike those of "size" and "slice".
constexpr double kAnyNumber = -std::numeric_limits<double>::infinity();

// The {"width": w, "height": h} form of a size (the [w, h] form is read by the shared reader).
bool ReadSize(const nlohmann::json& j, engine::Vec2& out) {
  if (j.is_array() && j.size() == 2 && j[0].is_number() && j[1].is_number()) {
    out = {j[0].get<float>(), j[1].get<float>()};
  } else if (j.is_object() && j.contains("width") && j.contains("height") &&
             j["width"].is_number() && j["height"].is_number()) {
    out = {j["width"].get<float>(), j["height"].get<float>()};
  } else {
    return false;
  }
  // Zero or negative sizes fail too, but by then `out` has been overwritten, so the caller has to
  // put its default back.
  return out.x > 0.0f && out.y > 0.0f;
}

}  // namespace

std::filesystem::path SpriteAtlas::DefaultManifest() {
  return platform::AssetPath("sprites/manifest.json");
}

bool SpriteAtlas::Load(const std::filesystem::path& manifest) {
  // Cleared before the read, so a failed reload leaves no old sprites behind. Entry pointers
  // obtained from Find are invalid from here on.
  entries_.clear();
  reported_.clear();
  loaded_ = false;
  source_ = manifest.string();
  std::string text;
  if (const std::string problem = platform::json_text::ReadFile(manifest, text, kMaxManifestBytes);
      !problem.empty()) {
    kLog.Warning("no usable manifest at " + platform::LogQuoted(source_, 240) +
                 "; every sprite draws as a placeholder (it " + problem +
                 "). Add the manifest (an object of sprite ids to SVG files) or point "
                 "BEATSWEEP_ASSET_DIR at the assets folder.");
    return false;
  }
  return LoadText(text, manifest.parent_path(), source_);
}

bool SpriteAtlas::LoadText(std::string_view text, const std::filesystem::path& folder,
                           std::string_view source) {
  entries_.clear();
  reported_.clear();
  loaded_ = false;
  source_ = std::string(source);
  nlohmann::json doc;
  const std::string problem = platform::json_text::Parse(text, doc);
  // Valid JSON of another kind, such as a list, fails with `problem` empty, hence the optional
  // reason in the message.
  if (!problem.empty() || !doc.is_object()) {
    kLog.Warning("manifest " + platform::LogQuoted(source_, 240) + " is not a JSON object" +
                 (problem.empty() ? "" : " (" + problem + ")") +
                 "; every sprite draws as a placeholder. Fix the file's syntax.");
    return false;
  }
  std::vector<std::string> problems;
  platform::JsonReader reader("manifest " + platform::LogQuoted(source_, 240), problems);
  // Two layouts are accepted: {"sprites": {"hero": "hero.svg"}} and plain {"hero": "hero.svg"}. A
  // "sprites" key holding an object is taken as the wrapper, and ids beside it are then ignored.
  const bool wrapped = doc.contains("sprites") && doc["sprites"].is_object();
  const nlohmann::json& sprites = wrapped ? doc["sprites"] : doc;
  for (const auto& [id, value] : sprites.items()) {
    if (id.empty() || id[0] == '_') continue;
    if (!value.is_string() && !value.is_object()) continue;  // notes beside the ids
    Entry e;
    std::string file;
    if (value.is_string()) {
      file = value.get<std::string>();
    } else if (value.is_object()) {
      // The first of these keys that holds a string wins; a "file" that is a number is passed over
      // and "svg" is tried next.
      for (const char* key : {"file", "svg", "path"})
        if (value.contains(key) && value[key].is_string()) {
          file = value[key].get<std::string>();
          break;
        }
      // The shared reader checks the number lists; each problem is one warning naming the
      // manifest, the id and the key, and the entry keeps that key's default.
      const std::string where = platform::LogQuoted(id);
      float numbers[4] = {0, 0, 0, 0};
      if (value.contains("size")) {
        const char* expect = "[width, height] above 0";
        const bool ok =
            value["size"].is_object()
                ? ReadSize(value["size"], e.size)
                : reader.ReadNumbers(value, "size", where, numbers, 2, 0.0, true, expect);
        // The object form has already written e.size; the list form arrives in `numbers` and is
        // copied only once accepted.
        if (ok && !value["size"].is_object()) e.size = {numbers[0], numbers[1]};
        if (!ok) {
          // problems.back() below needs an entry to read: the object form adds its own here, while
          // the list form relies on ReadNumbers having added one.
          if (value["size"].is_object())
            reader.Add(where, "\"size\" must be " + std::string(expect) + " (found " +
                                  platform::JsonReader::Shown(value["size"]) + ")");
          kLog.Warning(problems.back() + "; using 1 x 1.");
          e.size = {1.0f, 1.0f};
        }
      }
      // ReadNumbers does not return true for a missing key either, so contains() separates a bad
      // value, which is warned about, from an absent one, which silently keeps the default.
      if (reader.ReadNumbers(value, "pivot", where, numbers, 2, kAnyNumber, false, "[x, y]"))
        e.pivot = {numbers[0], numbers[1]};
      else if (value.contains("pivot"))
        kLog.Warning(problems.back() + "; using the centre.");
      if (reader.ReadNumbers(value, "slice", where, e.slice, 4, 0.0, false,
                             "[left, top, right, bottom] of 0 or more"))
        e.sliced = true;
      else if (value.contains("slice"))
        kLog.Warning(problems.back() + "; it stretches whole.");
    }
    // Reached by an object with none of the three keys and by an empty string. No entry is stored,
    // so Find treats the id as unknown.
    if (file.empty()) {
      kLog.Warning(platform::LogQuoted(id) + " in \"" + source_ +
                   "\" names no file; it draws as a placeholder. Give it \"file\".");
      continue;
    }
    const std::filesystem::path p(file);
    // Relative files belong to the manifest's folder, not the working directory: "art/hero.svg"
    // beside /data/manifest.json is /data/art/hero.svg. Whether the file exists is not checked
    // here.
    e.file = p.is_absolute() ? p : folder / p;
    entries_[id] = std::move(e);
  }
  // Means the manifest was parsed, even if it yielded no entries; Find words its warning by this
  // flag.
  loaded_ = true;
  return true;
}

// True the first time an id is seen since the last load, which also records it; callers log only
// then.
bool SpriteAtlas::ReportOnce(std::string_view id) {
  if (reported_.find(id) != reported_.end()) return false;
  reported_.emplace(id);
  return true;
}

// Null on every miss, though only the first is logged. The pointer refers into the table and lasts
// no longer than the next load.
const SpriteAtlas::Entry* SpriteAtlas::Find(std::string_view id) {
  if (auto it = entries_.find(id); it != entries_.end()) return &it->second;
  if (!ReportOnce(id)) return nullptr;
  if (loaded_)
    kLog.Warning(platform::LogQuoted(id) + " is not in \"" + source_ +
                 "\"; it draws as a placeholder. Add the id with its SVG file.");
  else
    kLog.Warning(platform::LogQuoted(id) +
                 " draws as a placeholder: there is "
                 "no usable manifest at \"" +
                 source_ + "\".");
  return nullptr;
}

// For an id that is in the table but whose picture fails later. The entry stays, so Find keeps
// returning it.
void SpriteAtlas::ReportUnloadable(std::string_view id, std::string_view why) {
  if (ReportOnce(id))
    kLog.Warning(platform::LogQuoted(id) + " cannot be drawn (" + platform::LogText(why, 300) +
                 "); it draws as a placeholder. Check its file in \"" + source_ + "\".");
}

}  // namespace desktop
