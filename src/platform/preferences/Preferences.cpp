/*
 * Holds the player's preferences in one process-wide object, reads them from a JSON file and
 * writes them back. Load resets the state and passes the text to Decode, where a Reader takes each
 * key on its own and, when a value does not fit, warns and keeps a default. Apply changes values
 * in memory after bringing them into range and marks them dirty; Save encodes them and replaces
 * the file. An empty path_ turns saving off, which Load uses to protect a file it could not read
 * or move aside.
 */
#include "platform/preferences/Preferences.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "platform/JsonText.h"
#include "platform/SafeFile.h"
#include "platform/settings/SettingsStore.h"

namespace platform {
namespace {
constexpr engine::LogTopic kLog{"preferences"};

using json = nlohmann::json;

Preferences& Instance() {
  static Preferences preferences;
  return preferences;
}

bool IsCap(int fps) {
  return std::find(Preferences::kFrameRateCaps.begin(), Preferences::kFrameRateCaps.end(), fps) !=
         Preferences::kFrameRateCaps.end();
}

// One reader per file: every complaint names the file and the key, and says what is used.
class Reader {
 public:
  Reader(const json& doc, const std::string& file) : doc_(doc), file_(file) {}

  void Warn(const std::string& key, const std::string& why) const {
    kLog.Warning("Preferences " + file_ + ": \"" + key + "\" " + why);
  }

  // A whole number in [lo, hi]; `field` keeps its default otherwise. True when the key gave it.
  bool Int(const char* key, int lo, int hi, int& field) const {
    const auto it = doc_.find(key);
    if (it == doc_.end()) return false;
    // A number past the signed 64-bit range (18446744073709551615) is kept unsigned by the
    // parser: read as signed it would wrap to -1 and pass as an offset of -1 ms.
    if (it->is_number_integer() && !(it->is_number_unsigned() && it->get<uint64_t>() > INT64_MAX)) {
      const auto v = it->get<int64_t>();
      // The range is checked in 64 bits, before narrowing: 4294967396 is 2^32 + 100 and could
      // become a volume of 100 as an int. A value such as 50.0 is a float to the parser and does
      // not get here.
      if (v >= lo && v <= hi) {
        field = static_cast<int>(v);
        return true;
      }
    }
    Warn(key, "is " + json_text::Excerpt(*it) + ", not a whole number from " + std::to_string(lo) +
                  " to " + std::to_string(hi) + ": using " + std::to_string(field) + ".");
    return false;
  }

  void Bool(const char* key, bool& field) const {
    const auto it = doc_.find(key);
    if (it == doc_.end()) return;
    if (it->is_boolean()) {
      field = it->get<bool>();
      return;
    }
    Warn(key, "is " + json_text::Excerpt(*it) + ", not true or false: using " +
                  (field ? "true" : "false") + ".");
  }

  void FrameRateCap(int& field) const {
    const auto it = doc_.find("frameRateCap");
    if (it == doc_.end()) return;
    // The unsigned test bounds the value before the cast to int: 4294967356 (2^32 + 60) could
    // otherwise narrow to 60 and pass as a cap. A negative number wraps to a huge unsigned one and
    // fails here as well.
    if (it->is_number_integer() && it->get<uint64_t>() <= 1000 && it->get<int64_t>() >= 0 &&
        IsCap(static_cast<int>(it->get<int64_t>()))) {
      field = static_cast<int>(it->get<int64_t>());
      return;
    }
    Warn("frameRateCap", "is " + json_text::Excerpt(*it) +
                             ", not 60, 120, 144 or 0 (unlimited with vsync): using " +
                             std::to_string(field) + ".");
  }

  void Keys(KeyBindings& keys) const {
    const auto it = doc_.find("keys");
    if (it == doc_.end()) return;
    if (!it->is_object()) {
      Warn("keys", "is " + json_text::Excerpt(*it) + ", not an object: using the default keys.");
      return;
    }
    // Each gesture is judged alone: a missing or refused name leaves the default that `keys` came
    // with.
    for (int i = 0; i < KeyBindings::kCount; ++i) {
      const KeyBindings::Gesture g = KeyBindings::At(i);
      const auto k = it->find(KeyBindings::JsonName(g));
      if (k == it->end()) continue;
      const std::string where = std::string("keys.") + KeyBindings::JsonName(g);
      if (!k->is_string() || k->get<std::string>().empty() ||
          k->get<std::string>().size() > KeyBindings::kMaxNameLength) {
        Warn(where, "is " + json_text::Excerpt(*k) + ", not the name of a key: using " +
                        KeyBindings::DefaultKey(g) + ".");
        continue;
      }
      const std::string name = k->get<std::string>();
      if (KeyBindings::Reserved(name)) {
        Warn(where, "is " + name + ", which the menus or the arrow keys use: using " +
                        KeyBindings::DefaultKey(g) + ".");
        continue;
      }
      // Bind would not do while the table is half filled: in a file that swaps W and S, it would
      // refuse "S" for swipeUp because swipeDown still holds its default S.
      keys.SetUnchecked(g, name);
    }
    // One key per gesture: a key given twice makes the whole table its defaults.
    for (int i = 0; i < KeyBindings::kCount; ++i)
      for (int j = i + 1; j < KeyBindings::kCount; ++j)
        if (KeyBindings::SameKey(keys.key(KeyBindings::At(i)), keys.key(KeyBindings::At(j)))) {
          // Untouched defaults count too: a file that only sets swipeUp to "S" clashes with
          // swipeDown's default S.
          Warn("keys", "gives " + keys.key(KeyBindings::At(i)) + " to both " +
                           KeyBindings::JsonName(KeyBindings::At(i)) + " and " +
                           KeyBindings::JsonName(KeyBindings::At(j)) + ": using the default keys.");
          keys.ResetToDefaults();
          return;
        }
  }

 private:
  // References, not copies: the document and the file name must outlive the Reader, as they do in
  // Decode.
  const json& doc_;
  const std::string& file_;
};

// Must list every key that Encode writes and Decode reads; one left out would be reported as a
// typo although the game wrote it.
constexpr const char* kKnownKeys[] = {
    "version",        "musicVolume", "effectsVolume", "muted",        "audioOffsetMs",
    "visualOffsetMs", "keys",        "fullscreen",    "frameRateCap", "pauseOnFocusLoss"};

}  // namespace

Preferences& Preferences::Current() {
  return Instance();
}

void Preferences::Reset() {
  // Assigns over the one object instead of replacing it, so references from Current() stay valid.
  Instance() = Preferences{};
}

std::string Preferences::Encode(const Values& v) {
  nlohmann::ordered_json keys = nlohmann::ordered_json::object();
  for (int i = 0; i < KeyBindings::kCount; ++i)
    keys[KeyBindings::JsonName(KeyBindings::At(i))] = v.keys.key(KeyBindings::At(i));
  nlohmann::ordered_json doc{{"version", kFormatVersion},
                             {"musicVolume", v.musicVolume},
                             {"effectsVolume", v.effectsVolume},
                             {"muted", v.muted},
                             {"audioOffsetMs", v.audioOffsetMs},
                             {"visualOffsetMs", v.visualOffsetMs},
                             {"keys", keys},
                             {"fullscreen", v.fullscreen},
                             {"frameRateCap", v.frameRateCap},
                             {"pauseOnFocusLoss", v.pauseOnFocusLoss}};
  // The replace handler turns invalid UTF-8 in a key name into U+FFFD; the library's default
  // handler would throw out of Save.
  return doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

bool Preferences::Decode(std::string_view text, const std::string& file, Values& out,
                         bool* gaveAudioOffset) {
  // Both outputs are reset first, so a false return leaves defaults. False means the text is not a
  // JSON object; a bad value inside an object still returns true, so Load does not move the file
  // aside for it.
  out = Values{};
  if (gaveAudioOffset) *gaveAudioOffset = false;
  json doc;
  const std::string problem = json_text::Parse(text, doc);
  if (!problem.empty() || !doc.is_object()) return false;
  const Reader r(doc, file);
  for (const auto& item : doc.items()) {
    const bool known = std::any_of(std::begin(kKnownKeys), std::end(kKnownKeys),
                                   [&](const char* k) { return item.key() == k; });
    if (!known) r.Warn(item.key(), "is not a preference the game knows: ignored (a typo?).");
  }
  r.Int("musicVolume", 0, 100, out.musicVolume);
  r.Int("effectsVolume", 0, 100, out.effectsVolume);
  r.Bool("muted", out.muted);
  // True only for an accepted value: an offset out of range counts as not given, so MigrateFrom
  // may still bring in the old one.
  const bool offset =
      r.Int("audioOffsetMs", -kMaxAudioOffsetMs, kMaxAudioOffsetMs, out.audioOffsetMs);
  if (gaveAudioOffset) *gaveAudioOffset = offset;
  r.Int("visualOffsetMs", -kMaxVisualOffsetMs, kMaxVisualOffsetMs, out.visualOffsetMs);
  r.Keys(out.keys);
  r.Bool("fullscreen", out.fullscreen);
  r.FrameRateCap(out.frameRateCap);
  r.Bool("pauseOnFocusLoss", out.pauseOnFocusLoss);
  return true;
}

void Preferences::Load(const std::filesystem::path& file) {
  // Everything is reset before the first return, so the failures below leave plain defaults.
  // version_ rises even when the values come out the same.
  path_ = file;
  values_ = Values{};
  dirty_ = false;
  fileGaveAudioOffset_ = false;
  lastFailure_.clear();
  ++version_;
  if (file.empty()) return;
  // A save killed half way leaves its temporary behind, whether or not the file is there yet.
  safe_file::RemoveStaleTemps(file);
  std::string text;
  const int err = safe_file::ReadWhole(file, text, 1 << 20);
  if (err == ENOENT) return;  // a first start
  const std::string shown = safe_file::Quoted(file);
  if (err != 0) {
    kLog.Warning("Preferences " + shown + " " + safe_file::ReadProblem(err, 1 << 20) +
                 ": every preference is at its default this run.");
    if (safe_file::IsUnreadable(err)) path_.clear();  // never write over what we could not read
    return;
  }
  if (Decode(text, shown, values_, &fileGaveAudioOffset_)) return;
  std::string why;
  const std::filesystem::path aside = safe_file::MoveAside(file, safe_file::UtcStamp(), why);
  if (aside.empty()) {
    kLog.Warning("Preferences " + shown +
                 " is not a JSON object: every preference is at its default, and the "
                 "file could not be moved aside (" +
                 why + "), so nothing is saved over it this run.");
    path_.clear();
    return;
  }
  kLog.Warning("Preferences " + shown +
               " is not a JSON object: every preference is at its default; the file "
               "was kept as " +
               safe_file::Quoted(aside) + ".");
}

bool Preferences::Save() {
  if (path_.empty()) {
    dirty_ = false;
    return true;
  }
  const std::string failure = safe_file::WriteAndReplace(path_, Encode(values_));
  if (failure.empty()) {
    dirty_ = false;
    lastFailure_.clear();
    return true;
  }
  // Repeats of one failure are logged once; a success clears lastFailure_, so the same failure
  // after it is logged again. dirty_ is left as it was, since nothing reached the file.
  if (failure != lastFailure_)
    kLog.Error("Preferences not saved to " + safe_file::Quoted(path_) + ": " + failure +
               ". They stay as set for this run.");
  lastFailure_ = failure;
  return false;
}

Preferences::Values Preferences::Sanitized(Values v) {
  v.musicVolume = std::clamp(v.musicVolume, 0, 100);
  v.effectsVolume = std::clamp(v.effectsVolume, 0, 100);
  v.audioOffsetMs = std::clamp(v.audioOffsetMs, -kMaxAudioOffsetMs, kMaxAudioOffsetMs);
  v.visualOffsetMs = std::clamp(v.visualOffsetMs, -kMaxVisualOffsetMs, kMaxVisualOffsetMs);
  // A cap comes from a fixed list, so an unlisted one falls back instead of being clamped: 90
  // becomes 60.
  if (!IsCap(v.frameRateCap)) v.frameRateCap = 60;
  return v;
}

void Preferences::Apply(Values values) {
  // Corrected before the comparison: with the music at 100, a request for 130 becomes 100, and if
  // nothing else differs it neither marks the values dirty nor raises version_.
  values = Sanitized(std::move(values));
  if (values == values_) return;
  values_ = std::move(values);
  dirty_ = true;
  ++version_;
}

// Returns true when the old key was there, even if it could not be removed yet. An offset given by
// the preferences file wins over the stored one.
bool Preferences::MigrateFrom(SettingsStore& store) {
  if (!store.HasKey(kOldAudioOffsetKey)) return false;
  const int old = store.GetInt(kOldAudioOffsetKey, 0);
  if (!fileGaveAudioOffset_) {
    Values v = values_;
    v.audioOffsetMs = std::clamp(old, -kMaxAudioOffsetMs, kMaxAudioOffsetMs);
    if (v.audioOffsetMs != old)
      kLog.Warning("The stored audio offset " + std::to_string(old) +
                   " ms is outside +-500 ms: using " + std::to_string(v.audioOffsetMs) + " ms.");
    Apply(v);
    dirty_ = true;  // written out even when it equals the default, so the move is complete
    // If the save below fails and this runs again, the old offset is not put back over a newer
    // choice.
    fileGaveAudioOffset_ = true;
  }
  // Dropped from the store only once the preferences file holds it: a failed write (or no
  // config folder) keeps the old key for the next start.
  if (path_.empty() || !Save()) return true;
  store.DeleteKey(kOldAudioOffsetKey);
  store.Flush();
  return true;
}

}  // namespace platform
