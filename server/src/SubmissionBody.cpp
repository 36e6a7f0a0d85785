/*
 * Turns the JSON text of a submission into a SubmissionBody, or into a message saying what is
 * wrong. Parse checks syntax, then unknown fields, then the required fields and finally the
 * optional ones, and stops at the first fault.
 */
#include "SubmissionBody.h"

#include <nlohmann/json.hpp>

namespace lbserver {
namespace {

using json = nlohmann::json;

// The length is counted in bytes, and the explicit ranges keep the result independent of the
// locale, so accented letters are refused.
bool IsSubmissionId(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (const char c : id) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

// Use `out` only after true: a bad replay is found after the player has been stored. Pass a fresh
// `out` as well, since the two flags are set here but never cleared.
bool SubmissionBody::Parse(std::string_view body, SubmissionBody& out, std::string& why) {
  const json doc = json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) {
    why =
        "the body is not one JSON object such as {\"id\": \"a1\", \"name\": \"Ada\", \"score\": "
        "120, \"seconds\": 61.5}";
    return false;
  }
  for (const auto& [key, value] : doc.items()) {
    if (key != "id" && key != "name" && key != "score" && key != "seconds" && key != "player" &&
        key != "replay") {
      why = "unknown field \"" + key +
            "\"; the fields are id, name, score, seconds, player and replay";
      return false;
    }
  }
  // Gives null for a missing field and for one of another type, so both get the same message. The
  // pointer refers into doc and lives as long as it does.
  const auto text = [&](const char* key) -> const json* {
    const auto it = doc.find(key);
    return it != doc.end() && it->is_string() ? &*it : nullptr;
  };
  const json* id = text("id");
  if (!id || !IsSubmissionId(id->get_ref<const std::string&>())) {
    why = "\"id\" must be 1 to 64 letters, digits, '-' or '_', new for each score";
    return false;
  }
  const json* name = text("name");
  if (!name) {
    why = "\"name\" must be a text";
    return false;
  }
  const auto score = doc.find("score");
  // Accepts signed and unsigned integers but not 120.0, which JSON parsing makes a floating-point
  // number.
  if (score == doc.end() || !score->is_number_integer()) {
    why = "\"score\" must be a whole number";
    return false;
  }
  const auto seconds = doc.find("seconds");
  if (seconds == doc.end() || !seconds->is_number()) {
    why = "\"seconds\" must be the run's length in seconds, a number";
    return false;
  }
  if (doc.contains("player")) {
    const json* player = text("player");
    if (!player) {
      why = "\"player\" must be a text";
      return false;
    }
    out.hasPlayer = true;
    out.player = player->get<std::string>();
  }
  if (doc.contains("replay")) {
    const json* replay = text("replay");
    if (!replay) {
      why = "\"replay\" must be the replay file in standard base64";
      return false;
    }
    out.hasReplay = true;
    out.replay = replay->get<std::string>();
  }
  out.id = id->get<std::string>();
  out.name = name->get<std::string>();
  // Compared as signed 64-bit: unsigned JSON numbers beyond that read as INT64_MAX.
  out.score = score->is_number_unsigned() && score->get<uint64_t>() > INT64_MAX
                  ? INT64_MAX
                  : score->get<int64_t>();
  out.seconds = seconds->get<double>();
  return true;
}

}  // namespace lbserver
