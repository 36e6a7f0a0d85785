#include "platform/GameConfig.h"

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/Log.h"
#include "platform/leaderboard/LeaderboardClient.h"

#ifndef BEATSWEEP_ASSET_DIR
#define BEATSWEEP_ASSET_DIR "assets"
#endif

namespace platform {
namespace {

struct Key {
  const char* name;
  std::string GameConfig::*member;
  // Why a value cannot be used, or "".
  std::string (*check)(std::string_view value);
};

std::string LeaderboardIdProblem(std::string_view value) {
  return LeaderboardClient::IdProblem(value);
}

const std::vector<Key>& Keys() {
  static const std::vector<Key> keys = {
      {"leaderboardId", &GameConfig::leaderboardId, &LeaderboardIdProblem},
  };
  return keys;
}

const Key* FindKey(std::string_view name) {
  for (const Key& k : Keys())
    if (name == k.name) return &k;
  return nullptr;
}

GameConfig& Storage() {
  static GameConfig config;
  return config;
}

// Line and column (both from 1) of byte `offset` in `text`.
std::string Position(std::string_view text, size_t offset) {
  size_t line = 1, column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

GameConfig& GameConfig::Current() {
  return Storage();
}

void GameConfig::Reset() {
  Storage() = GameConfig{};
}

std::string GameConfig::KnownNames() {
  std::string names;
  for (const Key& k : Keys()) {
    if (!names.empty()) names += ", ";
    names += k.name;
  }
  return names;
}

std::filesystem::path GameConfig::DefaultFile() {
  const char* env = std::getenv("BEATSWEEP_ASSET_DIR");
  const std::filesystem::path folder = env && *env ? env : BEATSWEEP_ASSET_DIR;
  return folder / kFileName;
}

bool GameConfig::LoadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    engine::Log::Error("Configuration file \"" + file.string() +
                       "\" cannot be opened; using the built-in settings. Reinstall the game's "
                       "assets folder, or set the asset folder with BEATSWEEP_ASSET_DIR.");
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return LoadText(text.str(), file.string());
}

bool GameConfig::LoadText(std::string_view text, std::string_view source) {
  const std::string where = "Configuration file \"" + std::string(source) + "\"";
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::parse_error& e) {
    engine::Log::Error(where + " is not valid JSON (at " +
                       Position(text, e.byte == 0 ? 0 : e.byte - 1) +
                       "); using the built-in settings. Fix the file; it holds one object such "
                       "as {\"leaderboardId\": \"beatsweep.highscores\"}.");
    return false;
  }
  if (!doc.is_object()) {
    engine::Log::Error(where +
                       " must hold one JSON object of settings; using the built-in "
                       "settings. Known settings: " +
                       KnownNames() + ".");
    return false;
  }
  bool good = true;
  for (const auto& [name, value] : doc.items()) {
    const Key* key = FindKey(name);
    if (!key) {
      engine::Log::Error(where + " has the unknown setting \"" + name +
                         "\", which is ignored. Known settings: " + KnownNames() + ".");
      good = false;
      continue;
    }
    if (!value.is_string()) {
      engine::Log::Error(where + ": \"" + name + "\" must be a text in double quotes, not " +
                         value.type_name() + "; keeping \"" + this->*(key->member) + "\".");
      good = false;
      continue;
    }
    const std::string v = value.get<std::string>();
    if (const std::string problem = key->check ? key->check(v) : ""; !problem.empty()) {
      engine::Log::Error(where + ": \"" + name + "\" cannot be \"" + v + "\" (" + problem +
                         "); keeping \"" + this->*(key->member) + "\".");
      good = false;
      continue;
    }
    this->*(key->member) = v;
  }
  for (const Key& k : Keys()) {
    if (doc.contains(k.name)) continue;
    engine::Log::Error(where + " does not set \"" + std::string(k.name) + "\"; using \"" +
                       this->*(k.member) + "\". Add it to the file.");
    good = false;
  }
  return good;
}

bool GameConfig::ApplyOverride(std::string_view assignment) {
  const size_t eq = assignment.find('=');
  if (eq == std::string_view::npos) {
    engine::Log::Error("Setting override \"" + std::string(assignment) +
                       "\" is not name=value. Known settings: " + KnownNames() + ".");
    return false;
  }
  const std::string_view name = assignment.substr(0, eq);
  const std::string_view value = assignment.substr(eq + 1);
  const Key* key = FindKey(name);
  if (!key) {
    engine::Log::Error("Setting override names the unknown setting \"" + std::string(name) +
                       "\". Known settings: " + KnownNames() + ".");
    return false;
  }
  if (const std::string problem = key->check ? key->check(value) : ""; !problem.empty()) {
    engine::Log::Error("Setting override \"" + std::string(name) + "\" cannot be \"" +
                       std::string(value) + "\" (" + problem + "); keeping \"" +
                       this->*(key->member) + "\".");
    return false;
  }
  this->*(key->member) = std::string(value);
  return true;
}

bool GameConfig::ApplyOverrides(const std::vector<std::string>& assignments) {
  bool all = true;
  for (const auto& a : assignments) all = ApplyOverride(a) && all;
  return all;
}

}  // namespace platform
