#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The checked reading of the keys of one JSON document, shared by every reader of a game file
// (the sound bank, the configuration, the sprites' manifest). Reading the file and parsing it
// (regular files only, size-capped, nesting capped at 64 levels) is json_text's; this checks
// each key's presence, type and range and collects one line per problem, each naming the file,
// the place and the key:
//
//   bank.json: pieces[2] "Song_2": "tempo" must be a positive number ... (found "fast")
//   Configuration file "c.json": "adMode" is missing: add it as a text in double quotes
//
// A wrong value is never shown whole: at most 60 bytes of it, nested lists as [...]. A file
// can hold a problem hundreds of thousands of times over (a bank with 280,000 bad notes): the
// first kShownProblems are lines of their own, the rest one line that counts them,
// "bank.json: ... and 279,980 more problems".
// Nothing here throws; a failed read leaves the output untouched.
class JsonReader {
 public:
  using json = nlohmann::json;

  // Problems go to `problems` as "<source>: <where>: <what>" ("<source>: <what>" when `where`
  // is empty).
  JsonReader(std::string source, std::vector<std::string>& problems)
      : source_(std::move(source)), problems_(problems) {}

  static constexpr size_t kShownProblems = 20;

  void Add(const std::string& where, const std::string& what);
  // How many problems this reader was given, counted ones included.
  size_t count() const { return added_; }
  const std::string& source() const { return source_; }

  // `key` of `obj`, or null when absent (a problem when `required`, saying to add it as
  // `expect`).
  const json* Find(const json& obj, const char* key, const std::string& where, bool required,
                   const char* expect);
  // A text; empty texts are refused unless `allowEmpty`.
  bool ReadString(const json& obj, const char* key, const std::string& where, std::string& out,
                  bool required, const char* expect = "a non-empty text", bool allowEmpty = false);
  // A whole number in [lo, hi]; 3.0 counts as whole, 3.5 and 1e300 do not.
  bool ReadInt(const json& obj, const char* key, const std::string& where, int64_t& out,
               bool required, int64_t lo, int64_t hi, const char* expect);
  // A finite number.
  bool ReadNumber(const json& obj, const char* key, const std::string& where, double& out,
                  bool required, const char* expect);
  bool ReadBool(const json& obj, const char* key, const std::string& where, bool& out);
  // A list of exactly `count` numbers, each at least `min` (or above it when `strictlyAbove`),
  // into `out`: [1.8, 2.6] for a size. Optional.
  bool ReadNumbers(const json& obj, const char* key, const std::string& where, float* out,
                   size_t count, double min, bool strictlyAbove, const char* expect);
  // The list `key` of the top level.
  const json* ReadList(const json& root, const char* key, bool required);
  bool RequireObject(const json& item, const std::string& where);

  // "pieces[2] \"Song_2\"" when the item has a name, "pieces[2]" otherwise.
  static std::string ItemPlace(const char* list, size_t index, const json& item);
  // A name from the file for a message: quoted, escaped and cut at 60 bytes.
  static std::string Quoted(std::string_view s);
  // What a message shows of a value: at most 60 bytes of it.
  static std::string Shown(const json& v);

 private:
  void WrongValue(const std::string& where, const char* key, const std::string& expect,
                  const json& v);

  std::string source_;
  std::vector<std::string>& problems_;
  size_t added_ = 0;
  size_t countedLine_ = 0;  // where the "... and N more" line is, once there is one
};

}  // namespace platform
