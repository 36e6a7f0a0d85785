/*
 * Turns parsed JSON values into checked C++ values and gathers the complaints as text lines. The
 * typed readers start at Find, which reports a required key that is absent, then test the value's
 * type and range, and assign the output only once everything has passed. Wrong values end in Add,
 * which numbers the problems and folds those past the limit into one line. A false or null result
 * covers both an absent optional key and a refused value, so a caller that must tell them apart
 * compares count() before and after.
 */
#include "platform/JsonReader.h"

#include <algorithm>
#include <cmath>

#include "platform/JsonText.h"
#include "platform/LogText.h"

namespace platform {

namespace {

// 279999 as "279,999".
std::string WithCommas(size_t n) {
  std::string digits = std::to_string(n);
  // Inserts from the right, so positions still to visit do not shift: 1234567 becomes 1234,567 and
  // then 1,234,567.
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

}  // namespace

void JsonReader::Add(const std::string& where, const std::string& what) {
  ++added_;
  if (added_ <= kShownProblems) {
    problems_.push_back(where.empty() ? source_ + ": " + what
                                      : source_ + ": " + where + ": " + what);
    return;
  }
  const std::string counted =
      source_ + ": ... and " + WithCommas(added_ - kShownProblems) + " more problems";
  // The 21st problem appends the counting line and keeps its index; later ones rewrite that line
  // in place. The index is needed because the list is the caller's, and others may append after
  // it.
  if (added_ == kShownProblems + 1) {
    countedLine_ = problems_.size();
    problems_.push_back(counted);
  } else if (countedLine_ < problems_.size()) {
    // Skipped when the caller has shortened the list past that index; added_ still counts the
    // problem.
    problems_[countedLine_] = counted;
  }
}

std::string JsonReader::Quoted(std::string_view s) {
  return LogQuoted(s, 60);
}

std::string JsonReader::Shown(const json& v) {
  return json_text::Excerpt(v, 60);
}

std::string JsonReader::ItemPlace(const char* list, size_t index, const json& item) {
  std::string place = std::string(list) + "[" + std::to_string(index) + "]";
  if (item.is_object()) {
    auto it = item.find("name");
    if (it != item.end() && it->is_string()) place += " " + Quoted(it->get<std::string>());
  }
  return place;
}

void JsonReader::WrongValue(const std::string& where, const char* key, const std::string& expect,
                            const json& v) {
  Add(where, Quoted(key) + " must be " + expect + " (found " + Shown(v) + ")");
}

const JsonReader::json* JsonReader::Find(const json& obj, const char* key, const std::string& where,
                                         bool required, const char* expect) {
  // On a value that is not an object, find gives end(), so the key counts as absent instead of
  // causing a throw.
  auto it = obj.find(key);
  if (it == obj.end()) {
    if (required) Add(where, Quoted(key) + " is missing: add it as " + expect);
    return nullptr;
  }
  return &*it;
}

bool JsonReader::ReadString(const json& obj, const char* key, const std::string& where,
                            std::string& out, bool required, const char* expect, bool allowEmpty) {
  const json* v = Find(obj, key, where, required, expect);
  if (!v) return false;
  // The type test must come first: get_ref throws on a value that is not a string.
  if (!v->is_string() || (!allowEmpty && v->get_ref<const std::string&>().empty())) {
    WrongValue(where, key, expect, *v);
    return false;
  }
  out = v->get<std::string>();
  return true;
}

bool JsonReader::ReadInt(const json& obj, const char* key, const std::string& where, int64_t& out,
                         bool required, int64_t lo, int64_t hi, const char* expect) {
  const json* v = Find(obj, key, where, required, expect);
  if (!v) return false;
  bool integral = v->is_number_integer();
  double d = 0;
  if (v->is_number_float()) {
    d = v->get<double>();
    // Below 9e15 a double still holds every whole number exactly, and the cast to int64_t is
    // defined.
    integral = std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e15;
  }
  if (integral) {
    const int64_t n = v->is_number_float() ? static_cast<int64_t>(d)
                      : v->is_number_unsigned()
                          ? static_cast<int64_t>(std::min<uint64_t>(v->get<uint64_t>(), INT64_MAX))
                          : v->get<int64_t>();
    if (n >= lo && n <= hi) {
      out = n;
      return true;
    }
  }
  WrongValue(where, key, expect, *v);
  return false;
}

bool JsonReader::ReadNumber(const json& obj, const char* key, const std::string& where, double& out,
                            bool required, const char* expect) {
  const json* v = Find(obj, key, where, required, expect);
  if (!v) return false;
  if (!v->is_number() || !std::isfinite(v->get<double>())) {
    WrongValue(where, key, expect, *v);
    return false;
  }
  out = v->get<double>();
  return true;
}

bool JsonReader::ReadBool(const json& obj, const char* key, const std::string& where, bool& out) {
  const json* v = Find(obj, key, where, false, "true or false");
  if (!v) return false;
  if (!v->is_boolean()) {
    WrongValue(where, key, "true or false", *v);
    return false;
  }
  out = v->get<bool>();
  return true;
}

bool JsonReader::ReadNumbers(const json& obj, const char* key, const std::string& where, float* out,
                             size_t count, double min, bool strictlyAbove, const char* expect) {
  const json* v = Find(obj, key, where, false, expect);
  if (!v) return false;
  // The size is settled before any indexing, and the loop stops at the first bad item.
  bool ok = v->is_array() && v->size() == count;
  for (size_t i = 0; ok && i < count; ++i) {
    const json& n = (*v)[i];
    ok = n.is_number() && std::isfinite(n.get<double>()) &&
         (strictlyAbove ? n.get<double>() > min : n.get<double>() >= min);
  }
  if (!ok) {
    WrongValue(where, key, expect, *v);
    return false;
  }
  // A second pass, so that a bad last item cannot leave out half filled.
  for (size_t i = 0; i < count; ++i) out[i] = (*v)[i].get<float>();
  return true;
}

const JsonReader::json* JsonReader::ReadList(const json& root, const char* key, bool required) {
  const json* v = Find(root, key, "top level", required, "a list");
  if (v && !v->is_array()) {
    Add("top level", Quoted(key) + " must be a list [ ... ] (found " + Shown(*v) + ")");
    return nullptr;
  }
  return v;
}

// Call before reading an item's keys; otherwise a bare 5 in a list would be reported as one
// missing key per required read.
bool JsonReader::RequireObject(const json& item, const std::string& where) {
  if (item.is_object()) return true;
  Add(where, "must be an object { ... } (found " + Shown(item) + ")");
  return false;
}

}  // namespace platform
