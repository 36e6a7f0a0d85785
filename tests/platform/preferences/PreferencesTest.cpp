#include "platform/preferences/Preferences.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "platform/preferences/ConfigFolder.h"
#include "platform/settings/MemorySettingsStore.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using platform::KeyBindings;
using platform::Preferences;

class PreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Log::BeginCapture();
    dir = test_support::NewTempFolder("prefs");
    file = dir / "preferences.json";
  }
  void TearDown() override {
    engine::Log::EndCapture();
    fs::remove_all(dir);
  }
  void WriteFile(const std::string& text) const { std::ofstream(file, std::ios::binary) << text; }
  std::string ReadFile() const {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static int Warnings() {
    int n = 0;
    for (const auto& line : engine::Log::Captured()) n += line.level != engine::LogLevel::Info;
    return n;
  }

  fs::path dir;
  fs::path file;
};

// The file's exact bytes, every key in its place: what a player who opens it sees, and what a
// later build must keep reading.
TEST_F(PreferencesTest, TheFileFormatIsPinnedByGoldenBytes) {
  EXPECT_EQ(Preferences::Encode({}),
            "{\n"
            "  \"version\": 1,\n"
            "  \"musicVolume\": 100,\n"
            "  \"effectsVolume\": 100,\n"
            "  \"muted\": false,\n"
            "  \"audioOffsetMs\": 0,\n"
            "  \"visualOffsetMs\": 0,\n"
            "  \"keys\": {\n"
            "    \"swipeUp\": \"W\",\n"
            "    \"swipeDown\": \"S\",\n"
            "    \"swipeLeft\": \"A\",\n"
            "    \"swipeRight\": \"D\",\n"
            "    \"tap\": \"K\"\n"
            "  },\n"
            "  \"fullscreen\": false,\n"
            "  \"frameRateCap\": 60,\n"
            "  \"pauseOnFocusLoss\": true\n"
            "}\n");
  Preferences::Values v;
  v.musicVolume = 35;
  v.muted = true;
  v.audioOffsetMs = -42;
  v.keys.SetUnchecked(KeyBindings::Gesture::Tap, "Space");
  v.frameRateCap = 0;
  const std::string text = Preferences::Encode(v);
  EXPECT_NE(text.find("  \"musicVolume\": 35,\n"), std::string::npos);
  EXPECT_NE(text.find("  \"muted\": true,\n"), std::string::npos);
  EXPECT_NE(text.find("  \"audioOffsetMs\": -42,\n"), std::string::npos);
  EXPECT_NE(text.find("    \"tap\": \"Space\"\n"), std::string::npos);
  EXPECT_NE(text.find("  \"frameRateCap\": 0,\n"), std::string::npos);
}

// Every value survives a restart: set, saved, and read back by a fresh process's preferences.
TEST_F(PreferencesTest, EveryValueSurvivesARestart) {
  Preferences::Values v;
  v.musicVolume = 55;
  v.effectsVolume = 20;
  v.muted = true;
  v.audioOffsetMs = 37;
  v.visualOffsetMs = -12;
  ASSERT_TRUE(v.keys.Bind(KeyBindings::Gesture::SwipeUp, "I"));
  ASSERT_TRUE(v.keys.Bind(KeyBindings::Gesture::Tap, "Space"));
  v.fullscreen = true;
  v.frameRateCap = 144;
  v.pauseOnFocusLoss = false;
  {
    Preferences before;
    before.Load(file);  // no file yet: a first start, quietly
    EXPECT_EQ(before.values(), Preferences::Values{});
    before.Apply(v);
    EXPECT_TRUE(before.dirty());
    ASSERT_TRUE(before.SaveIfChanged());
  }
  Preferences after;
  after.Load(file);
  EXPECT_EQ(after.values(), v);
  EXPECT_FALSE(after.dirty());
  EXPECT_EQ(Warnings(), 0);
}

// A damaged or out-of-range value takes its default with one warning that names the file and
// the key; the others keep what the file says.
TEST_F(PreferencesTest, ABadValueFallsBackToItsDefaultWithOneLineNamingFileAndKey) {
  struct Case {
    const char* json;  // inside { "effectsVolume": 40, ... }
    const char* key;
  };
  const Case cases[] = {
      {R"("musicVolume": 140)", "musicVolume"},
      {R"("musicVolume": -1)", "musicVolume"},
      {R"("musicVolume": 50.5)", "musicVolume"},
      {R"("musicVolume": "loud")", "musicVolume"},
      {R"("muted": 1)", "muted"},
      {R"("audioOffsetMs": 501)", "audioOffsetMs"},
      {R"("audioOffsetMs": 18446744073709551615)", "audioOffsetMs"},  // -1 if read as signed
      {R"("audioOffsetMs": 9223372036854775808)", "audioOffsetMs"},
      {R"("frameRateCap": 18446744073709551556)", "frameRateCap"},  // 2^64 - 60
      {R"("visualOffsetMs": -9999999999)", "visualOffsetMs"},
      {R"("frameRateCap": 75)", "frameRateCap"},
      {R"("pauseOnFocusLoss": null)", "pauseOnFocusLoss"},
      {R"("keys": {"tap": ""})", "keys.tap"},
      {R"("keys": {"swipeUp": "Escape"})", "keys.swipeUp"},
      {R"("keys": {"swipeUp": "Down"})", "keys.swipeUp"},
      {R"("keys": {"swipeUp": "S"})", "keys"},  // S already swipes down
      {R"("keys": [1, 2])", "keys"},
      {R"("musicVolum": 50)", "musicVolum"},  // a typo is not silently lost
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    engine::Log::BeginCapture();
    WriteFile(std::string(R"({"effectsVolume": 40, )") + c.json + "}");
    Preferences p;
    p.Load(file);
    EXPECT_EQ(Warnings(), 1);
    EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Warning, file.string()));
    EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Warning, std::string("\"") + c.key + "\""));
    Preferences::Values expected;
    expected.effectsVolume = 40;
    EXPECT_EQ(p.values(), expected);
  }
}

// A file that is not JSON at all (a half-saved edit) is kept aside, every preference is at its
// default, and the next save writes a good file in its place.
TEST_F(PreferencesTest, AFileThatIsNotJsonIsKeptAsideAndTheDefaultsApply) {
  WriteFile("{\"musicVolume\": 40,");
  Preferences p;
  p.Load(file);
  EXPECT_EQ(p.values(), Preferences::Values{});
  EXPECT_EQ(Warnings(), 1);
  EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Warning, "damaged-"));
  int aside = 0;
  for (const auto& entry : fs::directory_iterator(dir))
    aside += entry.path().filename().string().rfind("preferences.json.damaged-", 0) == 0;
  EXPECT_EQ(aside, 1);
  ASSERT_TRUE(p.Save());
  EXPECT_EQ(ReadFile(), Preferences::Encode({}));
}

// The audio offset of an older build's settings moves over once and leaves the store, which
// holds progress only; a file that already gives an offset keeps its own.
TEST_F(PreferencesTest, TheOldAudioOffsetMovesOutOfTheSettingsStoreOnce) {
  platform::MemorySettingsStore store;
  store.SetInt("AudioOffsetMs", 35);
  store.SetInt("MaxScore", 1200);
  Preferences p;
  p.Load(file);
  EXPECT_TRUE(p.MigrateFrom(store));
  EXPECT_EQ(p.values().audioOffsetMs, 35);
  EXPECT_FALSE(store.HasKey("AudioOffsetMs"));
  EXPECT_EQ(store.GetInt("MaxScore", 0), 1200);
  EXPECT_FALSE(store.HasUnflushedChanges());
  Preferences again;
  again.Load(file);
  EXPECT_EQ(again.values().audioOffsetMs, 35);
  EXPECT_FALSE(again.MigrateFrom(store));

  WriteFile(R"({"audioOffsetMs": 10})");
  store.SetInt("AudioOffsetMs", 80);
  Preferences own;
  own.Load(file);
  EXPECT_TRUE(own.MigrateFrom(store));
  EXPECT_EQ(own.values().audioOffsetMs, 10);
  EXPECT_FALSE(store.HasKey("AudioOffsetMs"));

  // Without a file to write to, the old key stays where it is for the next start.
  store.SetInt("AudioOffsetMs", 20);
  Preferences memory;
  memory.Load({});
  memory.MigrateFrom(store);
  EXPECT_EQ(memory.values().audioOffsetMs, 20);
  EXPECT_TRUE(store.HasKey("AudioOffsetMs"));
}

TEST_F(PreferencesTest, ApplyClampsAndMovesTheVersionOnlyOnAChange) {
  Preferences p;
  const uint64_t v0 = p.version();
  Preferences::Values v;
  p.Apply(v);
  EXPECT_EQ(p.version(), v0);
  v.musicVolume = 180;
  v.audioOffsetMs = -900;
  v.frameRateCap = 90;
  p.Apply(v);
  EXPECT_GT(p.version(), v0);
  EXPECT_EQ(p.values().musicVolume, 100);
  EXPECT_EQ(p.values().audioOffsetMs, -500);
  EXPECT_EQ(p.values().frameRateCap, 60);
  Preferences::Values muted = p.values();
  muted.muted = true;
  p.Apply(muted);
  EXPECT_EQ(p.values().musicParameter(), 0.0f);
  EXPECT_EQ(p.values().effectsParameter(), 0.0f);
}

// One key per gesture, refused clearly; the arrows are a second set nobody can take.
TEST(KeyBindingsTest, RefusesATakenKeyAndTheArrowsAlwaysSwipe) {
  KeyBindings keys;
  EXPECT_EQ(keys.Problem(KeyBindings::Gesture::SwipeUp, "a"), "a already swipes left");
  EXPECT_EQ(keys.Problem(KeyBindings::Gesture::Tap, "Left"), "Left belongs to the arrow keys");
  EXPECT_EQ(keys.Problem(KeyBindings::Gesture::Tap, "Escape"), "Escape is for the menus");
  EXPECT_EQ(keys.Problem(KeyBindings::Gesture::Tap, "P"), "P is for the menus");
  EXPECT_EQ(keys.Problem(KeyBindings::Gesture::SwipeUp, "w"), "");  // its own key again
  EXPECT_FALSE(keys.Bind(KeyBindings::Gesture::SwipeUp, "A"));
  EXPECT_EQ(keys.key(KeyBindings::Gesture::SwipeUp), "W");
  ASSERT_TRUE(keys.Bind(KeyBindings::Gesture::SwipeUp, "I"));

  const auto sent = [&](const char* name) {
    const KeyBindings::Sent s = keys.GesturesOf(name);
    return s.count == 1 ? static_cast<int>(s.gestures[0]) : -s.count;
  };
  EXPECT_EQ(sent("I"), static_cast<int>(KeyBindings::Gesture::SwipeUp));
  EXPECT_EQ(sent("W"), 0);  // the old key sends nothing
  EXPECT_EQ(sent("Up"), static_cast<int>(KeyBindings::Gesture::SwipeUp));
  EXPECT_EQ(sent("Right"), static_cast<int>(KeyBindings::Gesture::SwipeRight));
  EXPECT_EQ(sent("k"), static_cast<int>(KeyBindings::Gesture::Tap));
  keys.ResetToDefaults();
  EXPECT_EQ(keys, KeyBindings{});
}

// The config folder: the flag, then BEATSWEEP_CONFIG_DIR, then an absolute XDG_CONFIG_HOME,
// then ~/.config.
TEST(ConfigFolderTest, IsChosenInTheDocumentedOrder) {
  const char* names[] = {"BEATSWEEP_CONFIG_DIR", "XDG_CONFIG_HOME", "HOME"};
  std::vector<std::optional<std::string>> saved;
  for (const char* n : names) {
    const char* v = std::getenv(n);
    saved.push_back(v ? std::optional<std::string>(v) : std::nullopt);
  }
  struct Case {
    const char* flag;
    const char* env;
    const char* xdg;
    const char* expected;
  };
  const Case cases[] = {
      {"/f", "/e", "/x", "/f"},
      {"", "/e", "/x", "/e"},
      {"", "", "/x", "/x/beatsweep"},
      {"", "", "relative", "/home/p/.config/beatsweep"},
      {"", "", "", "/home/p/.config/beatsweep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    ::setenv("BEATSWEEP_CONFIG_DIR", c.env, 1);
    ::setenv("XDG_CONFIG_HOME", c.xdg, 1);
    ::setenv("HOME", "/home/p", 1);
    EXPECT_EQ(platform::ConfigFolder::Locate(c.flag), fs::path(c.expected));
  }
  for (size_t i = 0; i < saved.size(); ++i) {
    if (saved[i])
      ::setenv(names[i], saved[i]->c_str(), 1);
    else
      ::unsetenv(names[i]);
  }
}

}  // namespace
