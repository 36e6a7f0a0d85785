// The replay file: its bytes in both formats (tests/app/golden/), and the reader's refusals of
// damaged and foreign files, each one clear line.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/run/Replay.h"

namespace {

namespace fs = std::filesystem;
using Type = engine::RouterEvent::Type;

fs::path Golden(const char* name) {
  const char* src = std::getenv("BEATSWEEP_SOURCE_DIR");
  const fs::path dir = src ? fs::path(src) / "tests" / "app" / "golden"
                           : fs::path(__FILE__).parent_path() / "golden";
  return dir / name;
}

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What tests/app/golden/replay-v1.replay holds, written out by hand: two frames of a window run,
// every kind of event, one beat.
Replay Sample() {
  Replay r;
  r.gameVersion = "0.1.0";
  r.simulationVersion = 1;
  r.recordedBy = "window";
  r.player = "";
  r.seed = 42;
  r.board = "beatsweep.highscores";
  r.skin = "beach";
  r.pauseOnFocusLoss = false;
  r.developmentMode = true;
  r.adMode = "skip";
  r.adReadySeconds = 1.5;
  r.screenWidth = 405;
  r.screenHeight = 720;
  r.progress = {{"Currency", 320}, {"MaxScore", -7}, {"TutorialDone", 1}};
  r.texts = {"W", "Ada"};
  const auto ev = [&](Type t, uint8_t finger, float x, float y, double time = 0) {
    Replay::Event e;
    e.type = t;
    e.finger = finger;
    e.x = x;
    e.y = y;
    e.time = time;
    r.events.push_back(e);
  };
  ev(Type::Down, 0, 200.5f, 100.25f, 0.0042);
  ev(Type::Move, 0, 201, 160, 0.0101);
  ev(Type::Up, 0, 202, 220, 0.0158);
  ev(Type::Cancel, 3, 0, 0, engine::Input::kNow);
  Replay::Event key;
  key.type = Type::Key;
  key.key = engine::Key::W;
  key.time = 0.02;
  r.events.push_back(key);
  Replay::Event name;
  name.type = Type::KeyName;
  name.text = 0;
  r.events.push_back(name);
  Replay::Event typed;
  typed.type = Type::Text;
  typed.text = 1;
  r.events.push_back(typed);
  Replay::Event wheel;
  wheel.type = Type::Wheel;
  wheel.x = 10;
  wheel.y = 20;
  wheel.notches = -1.5f;
  r.events.push_back(wheel);
  ev(Type::Hover, 0, 5, 6);
  ev(Type::HoverEnd, 0, 0, 0);
  ev(Type::FocusLost, 0, 0, 0);
  ev(Type::CancelAll, 0, 0, 0, 0.03);
  ev(Type::Screen, 0, 540, 960);
  Replay::Callback beat;
  beat.posting = 2;
  beat.kind = 256;
  beat.sample = 96000;
  beat.beatDuration = 0.5f;
  beat.barDuration = 2.0f;
  beat.positionMs = 1000;
  beat.activeDurationMs = 60000;
  beat.positionSamples = 48000;
  beat.beat = 2;
  beat.bar = 0;
  beat.pass = 0;
  beat.piece = 1;
  r.callbacks.push_back(beat);
  r.frames.push_back({1.0 / 60, 0, 4, 0, 0});
  r.frames.push_back({1.0 / 60, 4, 9, 0, 1});
  r.frames.push_back({0.0171, 13, 0, 1, 0});
  r.result = {1200, 1500, 2, "game over", 77};
  return r;
}

// Format 2, as this build writes it: format 1 with the player's id after the player's name.
// tests/app/golden/replay-v2.replay was made from the format-1 file by hand (its body inflated,
// "\x10" "0123456789abcdef" put in after the name and "\x01" after the development flag,
// deflated again at level 6).
Replay SampleV2() {
  Replay r = Sample();
  r.playerId = "0123456789abcdef";
  r.forFingers = true;
  return r;
}

std::string Header(const std::string& file) {
  return file.substr(0, 8);
}

TEST(ReplayFile, TheGoldenFilesOfBothFormatsReadAsWrittenAndFormatTwoIsWrittenByteForByte) {
  const std::string v1 = Slurp(Golden("replay-v1.replay"));
  const std::string v2 = Slurp(Golden("replay-v2.replay"));
  ASSERT_GE(v1.size(), 12u) << "missing " << Golden("replay-v1.replay");
  ASSERT_GE(v2.size(), 12u) << "missing " << Golden("replay-v2.replay");
  // The headers, by hand: "BSRP", the format, three reserved zeros (then the body's length).
  EXPECT_EQ(Header(v1), std::string("BSRP\x01\0\0\0", 8));
  EXPECT_EQ(Header(v2), std::string("BSRP\x02\0\0\0", 8));

  Replay back;
  ASSERT_EQ(Replay::Decode(v1, back), "");
  EXPECT_EQ(back, Sample()) << "a format-1 replay reads with no player id";
  EXPECT_EQ(back.playerId, "");
  EXPECT_DOUBLE_EQ(back.Seconds(), 2.0 / 60 + 0.0171);
  ASSERT_EQ(Replay::Decode(v2, back), "");
  EXPECT_EQ(back, SampleV2());
  EXPECT_EQ(SampleV2().Encode(), v2) << "zlib 1.2.13 at level 6 writes these bytes";
  EXPECT_EQ(Sample().Encode()[4], 2) << "only the newest format is written";
}

// Damaged or foreign bytes: one line that says what is wrong, whatever was cut or changed.
TEST(ReplayFile, DamagedAndForeignFilesAreRefusedWithOneClearLine) {
  const std::string good = Sample().Encode();
  const auto body = [](std::string raw) {  // a file around a raw body
    std::string out = "BSRP";
    out += '\1';
    out += std::string(3, '\0');
    const auto n = static_cast<uint32_t>(raw.size());
    for (int i = 0; i < 4; ++i) out += static_cast<char>(n >> (8 * i));
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size,
             reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
    packed.resize(size);
    return out + packed;
  };
  std::string versionThree = good;
  versionThree[4] = 3;
  std::string versionZero = good;
  versionZero[4] = 0;
  std::string bigger = good;
  bigger[11] = '\x7f';  // claims a 2 GB body
  std::string longer = good;
  longer[8] = static_cast<char>(longer[8] + 1);  // one byte more than the stream holds
  std::string flipped = good;
  flipped[20] = static_cast<char>(flipped[20] ^ 0x55);
  struct Case {
    const char* what;
    std::string bytes;
    const char* says;
  };
  const Case cases[] = {
      {"empty", "", "not a Beat Sweep replay"},
      {"a text file", "{\"score\": 2147483647}", "not a Beat Sweep replay"},
      {"a cut header", good.substr(0, 9), "ends inside its header"},
      {"a later format", versionThree,
       "format version 3, and this build reads versions 1 to 2 only"},
      {"format zero", versionZero, "format version 0, and this build reads versions 1 to 2"},
      {"a body too large", bigger, "too large"},
      {"a body longer than said", longer, "shorter than its header says"},
      {"a flipped byte", flipped, "damaged"},
      {"bytes after the stream", good + "x", "1 bytes after its body"},
      {"a cut stream", good.substr(0, good.size() - 3), "damaged"},
      {"an empty body", body(""), "ends too early"},
      {"a count past the end",
       body(std::string("\x05"
                        "0.1.0\x01\x00\x00\x01\xff\xff\xff\x0f",
                        14)),
       "damaged"},
  };
  for (const Case& c : cases) {
    Replay out;
    const std::string why = Replay::Decode(c.bytes, out);
    EXPECT_NE(why.find(c.says), std::string::npos) << c.what << ": " << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << c.what;
  }
  // Every cut of a good file is refused, never read as something else.
  for (size_t n = 0; n < good.size(); ++n) {
    Replay out;
    EXPECT_NE(Replay::Decode(good.substr(0, n), out), "") << "cut at " << n;
  }
}

// A body whose frames and callbacks claim more than the bytes can hold is refused before
// anything is allocated for them, and a frame's delta must be a real frame's.
TEST(ReplayFile, CountsAndDeltasTheBytesCannotHoldAreRefused) {
  Replay r = Sample();
  r.frames[1].delta = 2.5;
  Replay out;
  EXPECT_NE(Replay::Decode(r.Encode(), out).find("lasts 2.5"), std::string::npos);
  r = Sample();
  r.events[4].key = engine::Key::Count;
  EXPECT_NE(Replay::Decode(r.Encode(), out).find("unknown key"), std::string::npos);
}

}  // namespace
