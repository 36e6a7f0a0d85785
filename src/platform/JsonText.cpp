#include "platform/JsonText.h"

#include <exception>
#include <vector>

#include "platform/LogText.h"
#include "platform/SafeFile.h"

namespace platform::json_text {
namespace {

using nlohmann::json;

// "line L, column C" (both from 1) of byte `offset` in `text`.
std::string Position(std::string_view text, std::size_t offset) {
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Builds the document like the library's own reader, but refuses to nest deeper than the cap
// and keeps the position and kind of the first error instead of throwing it.
class BoundedReader {
 public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  BoundedReader(json& root, int maxDepth) : root_(root), maxDepth_(maxDepth) {}

  bool null() { return Put(nullptr); }
  bool boolean(bool v) { return Put(v); }
  bool number_integer(number_integer_t v) { return Put(v); }
  bool number_unsigned(number_unsigned_t v) { return Put(v); }
  bool number_float(number_float_t v, const string_t&) { return Put(v); }
  bool string(string_t& v) { return Put(std::move(v)); }
  bool binary(binary_t& v) { return Put(json::binary(std::move(v))); }
  bool start_object(std::size_t) { return Open(json::object()); }
  bool start_array(std::size_t) { return Open(json::array()); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  bool key(string_t& k) {
    key_ = std::move(k);
    return true;
  }
  bool parse_error(std::size_t position, const std::string& token,
                   const nlohmann::detail::exception& e) {
    errorAt_ = position;
    token_ = token;
    // 406: a number too large for a double (1e400). Anything else is a syntax error.
    outOfRange_ = e.id == 406;
    return false;
  }

  bool tooDeep() const { return tooDeep_; }
  bool outOfRange() const { return outOfRange_; }
  std::size_t errorAt() const { return errorAt_; }
  const std::string& token() const { return token_; }

 private:
  // Adds a value where the reader stands; returns it (a container becomes the new place).
  json* Place(json&& v) {
    if (open_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    json& top = *open_.back();
    if (top.is_array()) {
      auto& items = top.get_ref<json::array_t&>();
      items.push_back(std::move(v));
      return &items.back();
    }
    json& slot = top[key_];
    slot = std::move(v);
    return &slot;
  }
  bool Put(json&& v) {
    Place(std::move(v));
    return true;
  }
  bool Open(json&& container) {
    if (static_cast<int>(open_.size()) >= maxDepth_) {
      tooDeep_ = true;
      return false;
    }
    open_.push_back(Place(std::move(container)));
    return true;
  }
  bool Close() {
    open_.pop_back();
    return true;
  }

  json& root_;
  int maxDepth_;
  // The open lists and objects, outermost first. A pointer into a parent's items stays valid:
  // nothing is added to the parent while its child is open.
  std::vector<json*> open_;
  std::string key_;
  bool tooDeep_ = false;
  bool outOfRange_ = false;
  std::size_t errorAt_ = 0;
  std::string token_;
};

// Depth 0 shows its items; deeper lists and objects show only that they are there, so this
// recurses two levels at most whatever the value holds.
void ExcerptInto(const json& v, int depth, std::string& out) {
  switch (v.type()) {
    case json::value_t::array:
      if (depth >= 1) {
        out += v.empty() ? "[]" : "[...]";
        return;
      }
      out += '[';
      for (std::size_t i = 0; i < v.size() && out.size() < 200; ++i) {
        if (i) out += ",";
        ExcerptInto(v[i], depth + 1, out);
      }
      out += ']';
      return;
    case json::value_t::object: {
      if (depth >= 1) {
        out += v.empty() ? "{}" : "{...}";
        return;
      }
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end() && out.size() < 200; ++it) {
        if (!first) out += ",";
        first = false;
        out += LogQuoted(it.key(), 40) + ":";
        ExcerptInto(it.value(), depth + 1, out);
      }
      out += '}';
      return;
    }
    case json::value_t::string:
      out += LogQuoted(v.get_ref<const std::string&>(), 40);
      return;
    default:
      // Numbers, booleans and null print short (a double has at most 24 characters).
      out += v.dump();
      return;
  }
}

}  // namespace

std::string Parse(std::string_view text, json& out, int maxDepth) {
  out = nullptr;
  BoundedReader reader(out, maxDepth);
  bool ok = false;
  try {
    ok = json::sax_parse(text.begin(), text.end(), &reader);
  } catch (const std::exception& e) {
    out = nullptr;
    return std::string("it could not be read as JSON (") + LogText(e.what(), 120) + ")";
  }
  if (ok) return {};
  out = nullptr;
  if (reader.tooDeep()) {
    // The reader stops at the bracket that goes too deep: count to it for the position.
    std::size_t depth = 0, at = 0;
    bool inString = false;
    for (; at < text.size(); ++at) {
      const char c = text[at];
      if (inString) {
        if (c == '\\')
          ++at;
        else if (c == '"')
          inString = false;
      } else if (c == '"') {
        inString = true;
      } else if (c == '[' || c == '{') {
        if (++depth > static_cast<std::size_t>(maxDepth)) break;
      } else if ((c == ']' || c == '}') && depth > 0) {
        --depth;
      }
    }
    return "it nests lists and objects deeper than " + std::to_string(maxDepth) + " levels (at " +
           Position(text, at) + ")";
  }
  // The reader stands just past the token it choked on. A number out of range is shown from
  // its first byte; a syntax error at the byte that broke it.
  const std::size_t read = reader.errorAt(), tokenBytes = reader.token().size();
  const std::size_t at = reader.outOfRange() && read > tokenBytes ? read - tokenBytes
                         : read > 0                               ? read - 1
                                                                  : 0;
  if (reader.outOfRange())
    return "the value at " + Position(text, at) + " is out of range (" +
           LogText(reader.token(), 24) + "); use a smaller number";
  return "it is not valid JSON at " + Position(text, at) + " (near " +
         LogQuoted(reader.token(), 24) + ")";
}

std::string ReadFile(const std::filesystem::path& file, std::string& out, off_t maxBytes) {
  out.clear();
  const int err = safe_file::ReadWhole(file, out, maxBytes);
  if (err == 0) return {};
  out.clear();
  return safe_file::ReadProblem(err, maxBytes);
}

std::string Excerpt(const json& value, std::size_t maxBytes) {
  std::string out;
  ExcerptInto(value, 0, out);
  if (out.size() <= maxBytes) return out;
  // Cut at a character boundary.
  std::size_t cut = maxBytes;
  while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
  out.resize(cut);
  return out + "…";
}

}  // namespace platform::json_text
