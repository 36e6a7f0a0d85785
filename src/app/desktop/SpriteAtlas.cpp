#include "app/desktop/SpriteAtlas.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "platform/JsonText.h"
#include "platform/LogText.h"

#ifndef BEATSWEEP_ASSET_DIR
#define BEATSWEEP_ASSET_DIR "assets"
#endif

namespace desktop {
namespace {

bool ReadSize(const nlohmann::json& j, engine::Vec2& out) {
  if (j.is_array() && j.size() == 2 && j[0].is_number() && j[1].is_number()) {
    out = {j[0].get<float>(), j[1].get<float>()};
  } else if (j.is_object() && j.contains("width") && j.contains("height") &&
             j["width"].is_number() && j["height"].is_number()) {
    out = {j["width"].get<float>(), j["height"].get<float>()};
  } else {
    return false;
  }
  return out.x > 0.0f && out.y > 0.0f;
}

}  // namespace

std::filesystem::path SpriteAtlas::DefaultManifest() {
  const char* env = std::getenv("BEATSWEEP_ASSET_DIR");
  const std::filesystem::path folder = env && *env ? env : BEATSWEEP_ASSET_DIR;
  return folder / "sprites" / "manifest.json";
}

bool SpriteAtlas::Load(const std::filesystem::path& manifest) {
  entries_.clear();
  reported_.clear();
  loaded_ = false;
  source_ = manifest.string();
  std::string text;
  if (const std::string problem = platform::json_text::ReadFile(manifest, text, kMaxManifestBytes);
      !problem.empty()) {
    engine::Log::Warning("sprites: no usable manifest at " + platform::LogQuoted(source_, 240) +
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
  if (!problem.empty() || !doc.is_object()) {
    engine::Log::Warning("sprites: manifest " + platform::LogQuoted(source_, 240) +
                         " is not a JSON object" + (problem.empty() ? "" : " (" + problem + ")") +
                         "; every sprite draws as a placeholder. Fix the file's syntax.");
    return false;
  }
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
      for (const char* key : {"file", "svg", "path"})
        if (value.contains(key) && value[key].is_string()) {
          file = value[key].get<std::string>();
          break;
        }
      if (value.contains("size") && !ReadSize(value["size"], e.size)) {
        engine::Log::Warning("sprites: " + platform::LogQuoted(id) + " in \"" + source_ +
                             "\" has a size that is not [width, height] above 0; using 1 x 1.");
        e.size = {1.0f, 1.0f};
      }
      if (value.contains("pivot")) {
        const nlohmann::json& pv = value["pivot"];
        if (pv.is_array() && pv.size() == 2 && pv[0].is_number() && pv[1].is_number())
          e.pivot = {pv[0].get<float>(), pv[1].get<float>()};
        else
          engine::Log::Warning("sprites: " + platform::LogQuoted(id) + " in \"" + source_ +
                               "\" has a pivot that is not [x, y]; using the centre.");
      }
      if (value.contains("slice")) {
        const nlohmann::json& sl = value["slice"];
        bool ok = sl.is_array() && sl.size() == 4;
        for (size_t i = 0; ok && i < 4; ++i) ok = sl[i].is_number() && sl[i].get<float>() >= 0;
        if (ok) {
          e.sliced = true;
          for (size_t i = 0; i < 4; ++i) e.slice[i] = sl[i].get<float>();
        } else {
          engine::Log::Warning("sprites: " + platform::LogQuoted(id) + " in \"" + source_ +
                               "\" has a slice that is not [left, top, right, bottom] of 0 or "
                               "more; it stretches whole.");
        }
      }
    }
    if (file.empty()) {
      engine::Log::Warning("sprites: " + platform::LogQuoted(id) + " in \"" + source_ +
                           "\" names no file; it draws as a placeholder. Give it \"file\".");
      continue;
    }
    const std::filesystem::path p(file);
    e.file = p.is_absolute() ? p : folder / p;
    entries_[id] = std::move(e);
  }
  loaded_ = true;
  return true;
}

bool SpriteAtlas::ReportOnce(std::string_view id) {
  if (reported_.find(id) != reported_.end()) return false;
  reported_.emplace(id);
  return true;
}

const SpriteAtlas::Entry* SpriteAtlas::Find(std::string_view id) {
  if (auto it = entries_.find(id); it != entries_.end()) return &it->second;
  if (!ReportOnce(id)) return nullptr;
  if (loaded_)
    engine::Log::Warning("sprites: " + platform::LogQuoted(id) + " is not in \"" + source_ +
                         "\"; it draws as a placeholder. Add the id with its SVG file.");
  else
    engine::Log::Warning("sprites: " + platform::LogQuoted(id) +
                         " draws as a placeholder: there is "
                         "no usable manifest at \"" +
                         source_ + "\".");
  return nullptr;
}

void SpriteAtlas::ReportUnloadable(std::string_view id, std::string_view why) {
  if (ReportOnce(id))
    engine::Log::Warning("sprites: " + platform::LogQuoted(id) + " cannot be drawn (" +
                         platform::LogText(why, 300) +
                         "); it draws as a placeholder. Check its file in \"" + source_ + "\".");
}

}  // namespace desktop
