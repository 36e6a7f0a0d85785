/*
 * Fills one process-wide set of text settings from a JSON file and from name=value overrides. Both
 * routes look the name up in a single table, run that setting's check and only then assign the
 * member, so a refused value leaves the earlier one in place. Problems are logged and turn the
 * result false, but the good settings beside them are still applied. Overrides replace what is
 * there, so they have to be applied after the file is loaded to win over it.
 */
#include "platform/GameConfig.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "platform/AssetPath.h"
#include "platform/JsonReader.h"
#include "platform/JsonText.h"
#include "platform/LogText.h"
#include "platform/leaderboard/LeaderboardClient.h"
#include "platform/leaderboard/OnlineLeaderboard.h"
#include "platform/links/LinkOpener.h"

namespace platform {
namespace {
constexpr engine::LogTopic kLog{"config"};

// Ties a setting's name in the file to the member that stores it. The text a check returns is put
// in parentheses after the refused value, so it is worded as what would be accepted: "digits
// only".
struct Key {
  const char* name;
  std::string GameConfig::*member;
  // Why a value cannot be used, or "".
  std::string (*check)(std::string_view value);
};

std::string LeaderboardIdProblem(std::string_view value) {
  return LeaderboardClient::IdProblem(value);
}

std::string AdStoreIdProblem(std::string_view value) {
  // The length is checked first, so an empty value is refused here and does not pass the loop
  // below unseen.
  if (value.empty() || value.size() > 32) return "1 to 32 digits";
  for (char c : value)
    if (c < '0' || c > '9') return "digits only";
  return "";
}

std::string AdModeProblem(std::string_view value) {
  for (const char* mode : {"ok", "skip", "fail", "never", "none"})
    if (value == mode) return "";
  return "one of ok, skip, fail, never, none";
}

std::string AdReadySecondsProblem(std::string_view value) {
  const std::string text(value);
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The end pointer must reach the last character, which refuses "1.5s". The range test is written
  // as a negation so that "nan", for which both comparisons are false, is refused too.
  if (text.empty() || end != text.c_str() + text.size() || !(v >= 0.0 && v <= 600.0))
    return "a number of seconds from 0 to 600, such as \"1.5\"";
  return "";
}

// The game's page: an https address the link opener accepts.
std::string SocialLinkProblem(std::string_view value) {
  // On a value shorter than eight characters substr returns what there is, so short and empty
  // values fail the comparison without an exception. The match is case-sensitive.
  if (value.substr(0, 8) != "https://")
    return "an https:// address, such as \"https://beatsweep.example.org/community\"";
  return LinkOpener::UrlProblem(value);
}

// "" (no service: the local board) or the service's http(s) address.
std::string LeaderboardUrlProblem(std::string_view value) {
  return value.empty() ? "" : OnlineLeaderboard::UrlProblem(value);
}

// A new setting needs a row here with a check function, since ValueProblem calls it without a null
// test. The table is never changed once built, so the pointers FindKey returns stay valid.
const std::vector<Key>& Keys() {
  static const std::vector<Key> keys = {
      {"leaderboardId", &GameConfig::leaderboardId, &LeaderboardIdProblem},
      {"socialLink", &GameConfig::socialLink, &SocialLinkProblem},
      {"adStoreId", &GameConfig::adStoreId, &AdStoreIdProblem},
      {"adMode", &GameConfig::adMode, &AdModeProblem},
      {"adReadySeconds", &GameConfig::adReadySeconds, &AdReadySecondsProblem},
      {"leaderboardUrl", &GameConfig::leaderboardUrl, &LeaderboardUrlProblem},
  };
  return keys;
}

const Key* FindKey(std::string_view name) {
  for (const Key& k : Keys())
    if (name == k.name) return &k;
  return nullptr;
}

// Every setting is a text, even the numbers ("1.5"), so one check reads them all.
constexpr const char* kTextExpected = "a text in double quotes";

// Built on first use, so code that runs during static initialization can already ask for it.
GameConfig& Storage() {
  static GameConfig config;
  return config;
}

}  // namespace

GameConfig& GameConfig::Current() {
  return Storage();
}

// Assigns over the same object, so references obtained from Current() stay valid and see the
// defaults.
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

// The setting stays a text and is converted on each call. Text that does not start with a number
// gives 0; LoadText and ApplyOverride let only checked values in.
double GameConfig::AdReadySeconds() const {
  return std::strtod(adReadySeconds.c_str(), nullptr);
}

std::filesystem::path GameConfig::DefaultFile() {
  return AssetPath(kFileName);
}

bool GameConfig::LoadFile(const std::filesystem::path& file) {
  std::string text;
  // An unreadable file returns before a member is touched, so the settings keep the values they
  // had.
  if (const std::string problem = json_text::ReadFile(file, text, kMaxFileBytes);
      !problem.empty()) {
    kLog.Error("Configuration file " + LogQuoted(file.string(), 240) + " " + problem +
               "; using the built-in settings. Point --config at the game's "
               "config.json, reinstall the assets folder, or set the asset folder with "
               "BEATSWEEP_ASSET_DIR.");
    return false;
  }
  return LoadText(text, file.string());
}

bool GameConfig::LoadText(std::string_view text, std::string_view source) {
  const std::string where = "Configuration file " + LogQuoted(source, 240);
  nlohmann::json doc;
  if (const std::string problem = json_text::Parse(text, doc); !problem.empty()) {
    kLog.Error(where + ": " + problem +
               "; using the built-in settings. Fix the file; it holds one object such "
               "as {\"leaderboardId\": \"beatsweep.highscores\"}.");
    return false;
  }
  if (!doc.is_object()) {
    kLog.Error(where +
               " must hold one JSON object of settings; using the built-in "
               "settings. Known settings: " +
               KnownNames() + ".");
    return false;
  }
  // Each key's presence and type are checked by the shared reader, one line per problem:
  // Configuration file "c.json": "adMode" must be a text in double quotes (found 7); keeping "ok".
  std::vector<std::string> problems;
  JsonReader reader(where, problems);
  bool good = true;
  for (const auto& [name, value] : doc.items()) {
    const Key* key = FindKey(name);
    if (!key) {
      kLog.Error(where + " has the unknown setting " + LogQuoted(name) +
                 ", which is ignored. Known settings: " + KnownNames() + ".");
      good = false;
      continue;
    }
    // Read into a local first: the member must keep its old value if the type or the check fails.
    std::string v;
    if (!reader.ReadString(doc, key->name, "", v, true, kTextExpected, true)) {
      // The reader has just added its message to problems, so the last entry belongs to this
      // setting.
      kLog.Error(problems.back() + "; keeping " + LogQuoted(this->*(key->member)) + ".");
      good = false;
      continue;
    }
    if (const std::string problem = key->check ? key->check(v) : ""; !problem.empty()) {
      kLog.Error(where + ": \"" + name + "\" cannot be " + LogQuoted(v) + " (" + problem +
                 "); keeping " + LogQuoted(this->*(key->member)) + ".");
      good = false;
      continue;
    }
    // Assigned at once, not after the whole file has passed, so an error in a later setting does
    // not undo this one.
    this->*(key->member) = v;
  }
  // The loop above sees only names that are in the file, so absent ones are looked for here. A
  // file holding just a valid adMode sets it, gets a line for each of the other five settings and
  // returns false.
  for (const Key& k : Keys()) {
    if (reader.Find(doc, k.name, "", true, kTextExpected)) continue;
    kLog.Error(problems.back() + "; using " + LogQuoted(this->*(k.member)) + ".");
    good = false;
  }
  return good;
}

bool GameConfig::ApplyOverride(std::string_view assignment) {
  // Split at the first '=', so the value may contain more of them: "a=b=c" is the name "a" with
  // the value "b=c". An empty value is passed on to the check, which accepts it for leaderboardUrl
  // and refuses it for adMode.
  const size_t eq = assignment.find('=');
  if (eq == std::string_view::npos) {
    kLog.Error("Setting override " + LogQuoted(assignment) +
               " is not name=value. Known settings: " + KnownNames() + ".");
    return false;
  }
  const std::string_view name = assignment.substr(0, eq);
  const std::string_view value = assignment.substr(eq + 1);
  const Key* key = FindKey(name);
  if (!key) {
    kLog.Error("Setting override names the unknown setting " + LogQuoted(name) +
               ". Known settings: " + KnownNames() + ".");
    return false;
  }
  if (const std::string problem = key->check ? key->check(value) : ""; !problem.empty()) {
    kLog.Error("Setting override \"" + std::string(name) + "\" cannot be " + LogQuoted(value) +
               " (" + problem + "); keeping " + LogQuoted(this->*(key->member)) + ".");
    return false;
  }
  this->*(key->member) = std::string(value);
  return true;
}

bool GameConfig::ApplyOverrides(const std::vector<std::string>& assignments) {
  bool all = true;
  // ApplyOverride stands left of && so that it runs for each assignment even after one has failed.
  // With a name given twice, the last accepted value stays.
  for (const auto& a : assignments) all = ApplyOverride(a) && all;
  return all;
}

// Runs the same check as loading does but changes and logs nothing; an empty answer means the
// value can be used. For an unknown name the answer lists the known ones.
std::string GameConfig::ValueProblem(std::string_view name, std::string_view value) {
  const Key* key = FindKey(name);
  return key ? key->check(value) : "a known setting: " + KnownNames();
}

}  // namespace platform
