// Seeded headless runs against recorded ones: the trace byte for byte and the ground's tiles
// frame by frame. The recordings were made before the per-frame work was cut down, so a faster
// physics step, frame walk, animator or autoplay player that changes what the game does shows
// here as the first block of frames that differs.
//
// The golden files hold digests, not the 1 MB trace: the trace in blocks of 256 lines (FNV-1a
// over the bytes, with the frames each block spans), the tiles in blocks of 600 frames (FNV-1a
// over every tile's x and y rounded to 1e-5 units in every frame, with the exact positions at
// the block's first frame for a readable failure). Rounding to 1e-5 makes the tile check at
// least as strict as "within 1e-5": a tile that drifts by more always changes the digest.
//
// To record again (only when the game is meant to play differently), run this test with
// BEATSWEEP_RECORD_GOLDEN=1: it writes the files into tests/e2e/golden/ of the source tree.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/run/GameSession.h"
#include "app/run/HeadlessRunner.h"
#include "common/ProcessState.h"
#include "engine/Log.h"
#include "engine/Physics.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/animation/Animator.h"
#include "game/obstacles/ScrollBackground.h"
#include "platform/Services.h"
#include "support/RunFolderFixture.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kTraceBlockLines = 256;
constexpr uint64_t kTileBlockFrames = 600;

struct Fnv {
  uint64_t h = 0xcbf29ce484222325ull;
  void Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001b3ull;
  }
  void Int(int64_t v) { Bytes(&v, sizeof v); }
};

fs::path GoldenDir() {
  const char* src = std::getenv("BEATSWEEP_SOURCE_DIR");
  return fs::path(src ? src : BEATSWEEP_SOURCE_DIR) / "tests" / "e2e" / "golden";
}

bool Recording() {
  const char* r = std::getenv("BEATSWEEP_RECORD_GOLDEN");
  return r && std::string(r) == "1";
}

// One line per block: "trace <first frame> <last frame> <digest>"; then the line count.
std::vector<std::string> TraceDigest(const fs::path& trace) {
  std::ifstream in(trace, std::ios::binary);
  std::vector<std::string> out;
  std::string line;
  Fnv block;
  size_t lines = 0, inBlock = 0;
  std::string first, last;
  auto frameOf = [](const std::string& l) {
    const size_t at = l.find("\"frame\":");
    return at == std::string::npos ? std::string("?") : l.substr(at + 8, l.find(',', at) - at - 8);
  };
  auto flush = [&] {
    char buf[96];
    std::snprintf(buf, sizeof buf, "trace %s %s %016" PRIx64, first.c_str(), last.c_str(), block.h);
    out.emplace_back(buf);
    block = Fnv{};
    inBlock = 0;
  };
  while (std::getline(in, line)) {
    if (inBlock == 0) first = frameOf(line);
    last = frameOf(line);
    line.push_back('\n');
    block.Bytes(line.data(), line.size());
    ++lines;
    if (++inBlock == kTraceBlockLines) flush();
  }
  if (inBlock) flush();
  out.push_back("lines " + std::to_string(lines));
  return out;
}

// Records the tiles of the scrolling ground after every frame of the game scene.
class TileRecorder {
 public:
  void AfterFrame(uint64_t frame) {
    ScrollBackground* ground = ScrollBackground::current.get();
    if (!ground) return;
    std::vector<float> now;
    for (const auto& body : ground->backgrounds)
      if (engine::Body* b = body.get()) {
        now.push_back(b->object().position().x);
        now.push_back(b->object().position().y);
      }
    if (open_ && frame - blockStart_ >= kTileBlockFrames) Close();
    if (!open_) {
      open_ = true;
      blockStart_ = frame;
      startValues_ = now;
      digest_ = Fnv{};
    }
    digest_.Int(static_cast<int64_t>(now.size()));
    for (float v : now) digest_.Int(std::llround(static_cast<double>(v) * 1e5));
  }
  std::vector<std::string> Finish() {
    if (open_) Close();
    return lines_;
  }

 private:
  void Close() {
    std::string l;
    char buf[64];
    std::snprintf(buf, sizeof buf, "tiles %" PRIu64 " %016" PRIx64, blockStart_, digest_.h);
    l = buf;
    for (float v : startValues_) {
      std::snprintf(buf, sizeof buf, " %.5f", static_cast<double>(v));
      l += buf;
    }
    lines_.push_back(l);
    open_ = false;
  }
  bool open_ = false;
  uint64_t blockStart_ = 0;
  std::vector<float> startValues_;
  Fnv digest_;
  std::vector<std::string> lines_;
};

class GoldenRunTest : public RunFolderFixture {
 protected:
  GoldenRunTest() : RunFolderFixture("golden") {}

  // Plays a run frame by frame and returns its digest lines (trace, then tiles).
  std::vector<std::string> Play(AppOptions o, bool tiles,
                                const std::function<void(engine::World&)>& setup = nullptr) {
    o.headless = true;
    o.dataDir = (dir / "data").string();
    o.tracePath = (dir / "run.jsonl").string();
    fs::remove_all(o.dataDir);
    ProcessState::ResetAll();
    TileRecorder recorder;
    {
      HeadlessRunner runner(o);
      runner.Begin();
      engine::World& world = runner.session().world();
      if (setup) setup(world);
      while (runner.StepFrame())
        if (tiles) recorder.AfterFrame(world.time().frameCount);
      runner.Finish();
    }
    std::vector<std::string> out = TraceDigest(o.tracePath);
    for (std::string& l : recorder.Finish()) out.push_back(std::move(l));
    return out;
  }

  void Compare(const std::string& name, const std::vector<std::string>& got) {
    const fs::path file = GoldenDir() / name;
    if (Recording()) {
      fs::create_directories(file.parent_path());
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      for (const auto& l : got) out << l << '\n';
      GTEST_SKIP() << "recorded " << file;
    }
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << "no golden file " << file << "; record it with BEATSWEEP_RECORD_GOLDEN=1";
    std::vector<std::string> want;
    for (std::string l; std::getline(in, l);) want.push_back(l);
    ASSERT_GT(want.size(), 10u);
    for (size_t i = 0; i < std::min(want.size(), got.size()); ++i)
      ASSERT_EQ(want[i], got[i]) << "first difference in block " << i << " of " << name
                                 << " (trace: frames of the block; tiles: the block's first "
                                    "frame and its exact positions)";
    EXPECT_EQ(want.size(), got.size());
  }
};

// A good player (a few mistakes, a few misses) from a fresh install through the tutorial and
// every phase into ETERNALLOOP, which starts at 933 s of this seed: the trace and every tile.
TEST_F(GoldenRunTest, AGoodRunThroughEveryPhasePlaysAsRecorded) {
  AppOptions o;
  o.autoplay = "good";
  o.seed = 3;
  o.minutes = 17.0;
  Compare("good-seed3-17min.txt", Play(o, true));
}

// The screens around runs: a sloppy player loses, takes the video continue, loses again and
// restarts, twice.
TEST_F(GoldenRunTest, LossesContinuesAndRestartsPlayAsRecorded) {
  AppOptions o;
  o.autoplay = "sloppy";
  o.seed = 5;
  o.minutes = 8.0;
  o.runs = 3;
  o.continueChoice = "video";
  o.ads = "ok";
  Compare("sloppy-seed5-screens.txt", Play(o, false));
}

// Headless, the animators leave sprite frames and alpha alone (nothing draws them). Drawing
// them anyway must not change a single trace byte or tile: no rule reads them.
TEST_F(GoldenRunTest, SkippingSpriteFramesAndAlphaHeadlessChangesNothingARuleSees) {
  AppOptions o;
  o.autoplay = "good";
  o.seed = 3;
  o.minutes = 7.0;  // the tutorial, NOOB and EASY: every clip of the cleaner plays
  bool skipped = false;
  const std::vector<std::string> headless =
      Play(o, true, [&](engine::World& w) { skipped = !w.drawn; });
  EXPECT_TRUE(skipped) << "a headless session draws nothing";
  const std::vector<std::string> drawn = Play(o, true, [](engine::World& w) { w.drawn = true; });
  EXPECT_EQ(headless, drawn);
}

}  // namespace
