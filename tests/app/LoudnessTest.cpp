// The mix at the level players expect, measured as a loudness meter hears it (EBU R128, the
// beatsweep_loudness tool): every piece alone and a whole run through every phase at -17 LUFS
// within 1 LU, true peaks at or below -1 dBTP, and no silence longer than a second once the
// music has begun (a stage clear rings on in the piece's ending until the next piece starts).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "support/RunFolderFixture.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

class LoudnessTest : public RunFolderFixture {
 protected:
  LoudnessTest() : RunFolderFixture("loudness") {}

  // The meter's JSON lines for `args`, by what they measured.
  std::map<std::string, json> Measure(const std::string& args) {
    const fs::path out = dir / "figures.jsonl";
    const std::string cmd = std::string(BEATSWEEP_LOUDNESS_EXE) + " " + args + " --json > " +
                            out.string() + " 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::map<std::string, json> figures;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) {
      const json j = json::parse(line, nullptr, false);
      if (j.is_object() && j.contains("what")) figures[j["what"].get<std::string>()] = j;
    }
    return figures;
  }
};

TEST_F(LoudnessTest, EveryPieceAloneIsAtTheMixsLoudnessWithHeadroomAboveItsPeaks) {
  const auto pieces = Measure("--pieces");
  ASSERT_GE(pieces.size(), 16u) << "songs, count-ins, menu, effects, the death sting, endings";
  for (const auto& [name, f] : pieces) {
    SCOPED_TRACE(name);
    const double lufs = f["integratedLufs"].get<double>();
    EXPECT_LE(f["truePeakDbtp"].get<double>(), -1.0);
    // The two clicks are effects: heard over the music, a few LU under it, their peaks the
    // bound. Everything else (songs, menu theme, count-ins, sting, endings) at the mix's level.
    if (name == "Ui_Click" || name == "Calibration_Click") {
      EXPECT_GE(lufs, -24.0);
      EXPECT_LE(lufs, -18.0);
    } else {
      EXPECT_NEAR(lufs, -17.0, 1.0);
    }
    if (name.rfind("Ending_", 0) == 0) {
      EXPECT_LT(f["longestSilenceSeconds"].get<double>(), 1.0);
    }
  }
}

TEST_F(LoudnessTest, AGoodRunThroughEveryPhaseIsLevelAndNeverFallsSilent) {
  const fs::path wav = dir / "run.wav", trace = dir / "run.jsonl", summary = dir / "run.json";
  const std::string cmd = std::string(BEATSWEEP_EXE) +
                          " --headless --autoplay good --seed 4 --minutes 20 --json --data-dir " +
                          (dir / "data").string() + " --render-audio " + wav.string() +
                          " --trace " + trace.string() + " > " + summary.string() + " 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream summaryIn(summary);
  const json s = json::parse(summaryIn, nullptr, false);
  ASSERT_TRUE(s.is_object());
  ASSERT_TRUE(s.contains("phasesReached")) << s.dump();
  EXPECT_EQ(s["phasesReached"].size(), 6u) << "every phase: " << s["phasesReached"].dump();

  // The music begins at the first beat; before it the menu's button press and the intro delay.
  double firstBeat = -1;
  std::ifstream traceIn(trace);
  for (std::string line; firstBeat < 0 && std::getline(traceIn, line);) {
    const json e = json::parse(line, nullptr, false);
    if (e.is_object() && e.value("ev", "") == "beat") firstBeat = e["t"].get<double>();
  }
  ASSERT_GT(firstBeat, 0);

  const auto figures = Measure(wav.string() + " --from " + std::to_string(firstBeat));
  ASSERT_EQ(figures.size(), 1u);
  const json& f = figures.begin()->second;
  EXPECT_GT(f["seconds"].get<double>(), 1190.0);
  EXPECT_NEAR(f["integratedLufs"].get<double>(), -17.0, 1.0);
  EXPECT_LE(f["truePeakDbtp"].get<double>(), -1.0);
  EXPECT_LE(f["longestSilenceSeconds"].get<double>(), 1.0)
      << "at " << f["silenceAtSeconds"].get<double>() << " s";
}

TEST_F(LoudnessTest, AFileThatIsNoSoundIsOneLineAndAFailure) {
  const fs::path bogus = dir / "not.wav";
  std::ofstream(bogus) << "hello";
  const std::string cmd = std::string(BEATSWEEP_LOUDNESS_EXE) + " " + bogus.string() + " > " +
                          (dir / "out").string() + " 2> " + (dir / "err").string();
  EXPECT_EQ(WEXITSTATUS(std::system(cmd.c_str())), 1);
  std::ifstream err(dir / "err");
  std::stringstream text;
  text << err.rdbuf();
  const std::string said = text.str();
  EXPECT_NE(said.find("cannot read"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

}  // namespace
