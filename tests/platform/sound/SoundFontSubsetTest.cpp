#include "platform/sound/SoundFontSubset.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "support/TempFolder.h"

using platform::sound::SoundFontSubset;

namespace {

// A SoundFont written record by record, so a test spells out every byte it expects.
std::string U16(int v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
std::string U32(uint32_t v) {
  return U16(static_cast<int>(v & 0xFFFF)) + U16(static_cast<int>(v >> 16));
}
std::string Name(const std::string& name) {
  return name + std::string(20 - name.size(), '\0');
}
std::string Chunk(const std::string& id, const std::string& body) {
  return id + U32(static_cast<uint32_t>(body.size())) + body + (body.size() % 2 ? "\0" : "");
}
std::string Preset(const std::string& name, int program, int bank, int bag) {
  return Name(name) + U16(program) + U16(bank) + U16(bag) + U32(0) + U32(0) + U32(0);
}
std::string Bag(int gen, int mod) {
  return U16(gen) + U16(mod);
}
std::string Gen(int oper, int amount) {
  return U16(oper) + U16(amount);
}
std::string KeyRange(int lo, int hi) {
  return U16(43) + static_cast<char>(lo) + static_cast<char>(hi);
}
std::string Inst(const std::string& name, int bag) {
  return Name(name) + U16(bag);
}
std::string Sample(const std::string& name, uint32_t start, uint32_t end, uint32_t loopStart,
                   uint32_t loopEnd) {
  return Name(name) + U32(start) + U32(end) + U32(loopStart) + U32(loopEnd) + U32(48000) +
         static_cast<char>(60) + '\0' + U16(0) + U16(1);
}
const std::string kEndMod(10, '\0');

struct Font {
  std::vector<int16_t> points;
  std::string phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
  std::string extraSampleChunk;  // e.g. an "sm24" chunk
  std::string Bytes() const {
    std::string smpl;
    for (int16_t p : points) smpl += U16(static_cast<uint16_t>(p));
    const std::string info =
        Chunk("LIST", "INFO" + Chunk("ifil", U16(2) + U16(1)) + Chunk("INAM", "Tiny"));
    const std::string sdta = Chunk("LIST", "sdta" + Chunk("smpl", smpl) + extraSampleChunk);
    const std::string pdta =
        Chunk("LIST", "pdta" + Chunk("phdr", phdr) + Chunk("pbag", pbag) + Chunk("pmod", pmod) +
                          Chunk("pgen", pgen) + Chunk("inst", inst) + Chunk("ibag", ibag) +
                          Chunk("imod", imod) + Chunk("igen", igen) + Chunk("shdr", shdr));
    return Chunk("RIFF", "sfbk" + info + sdta + pdta);
  }
};

// Two presets: "Keys" (program 1) plays instrument "Split", whose global zone tunes it and
// whose two zones play sample A below key 60 and B from 60 to 100 (above, nothing); "Other"
// (program 2) plays C.
// Sample point i holds i + 1, so a copied stretch says where it came from.
Font TinyFont() {
  Font f;
  for (int i = 0; i < 150; ++i) f.points.push_back(static_cast<int16_t>(i + 1));
  f.phdr = Preset("Keys", 1, 0, 0) + Preset("Other", 2, 0, 1) + Preset("EOP", 0, 0, 2);
  f.pbag = Bag(0, 0) + Bag(1, 0) + Bag(2, 0);
  f.pmod = kEndMod;
  f.pgen = Gen(41, 0) + Gen(41, 1) + Gen(0, 0);
  f.inst = Inst("Split", 0) + Inst("Other", 3) + Inst("EOI", 4);
  f.ibag = Bag(0, 0) + Bag(1, 0) + Bag(3, 0) + Bag(5, 0) + Bag(6, 0);
  f.imod = kEndMod;
  f.igen = Gen(52, 5) + KeyRange(0, 59) + Gen(53, 0) + KeyRange(60, 100) + Gen(53, 1) + Gen(53, 2) +
           Gen(0, 0);
  f.shdr = Sample("A", 0, 4, 1, 3) + Sample("B", 50, 54, 51, 53) + Sample("C", 100, 104, 101, 103) +
           Sample("EOS", 0, 0, 0, 0);
  return f;
}

class SoundFontSubsetTest : public ::testing::Test {
 protected:
  test_support::TempFolder folder{"sf2-subset"};
  std::string Write(const std::string& bytes, const std::string& name = "tiny.sf2") {
    const std::string path = (folder / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
};

// Each font a cut should give, record by record, next to what was kept.
Font Expected(const std::string& phdr, const std::string& pgen, const std::string& inst,
              const std::string& ibag, const std::string& igen, const std::string& shdr,
              int firstPoint, int endPoint) {
  Font f;
  for (int i = firstPoint; i < endPoint; ++i) f.points.push_back(static_cast<int16_t>(i + 1));
  f.phdr = phdr;
  f.pbag = Bag(0, 0) + Bag(static_cast<int>(pgen.size() / 4) - 1, 0);
  f.pmod = kEndMod;
  f.pgen = pgen;
  f.inst = inst;
  f.ibag = ibag;
  f.imod = kEndMod;
  f.igen = igen;
  f.shdr = shdr;
  return f;
}

TEST_F(SoundFontSubsetTest, ACutHoldsOnlyTheZonesAndSamplesItsNotesReach) {
  const std::string eos = Sample("EOS", 0, 0, 0, 0);
  // "Keys" at key 64: the global zone and B's, B renumbered to 0 with the 50 points up to C.
  const Font high =
      Expected(Preset("Keys", 1, 0, 0) + Preset("EOP", 0, 0, 1), Gen(41, 0) + Gen(0, 0),
               Inst("Split", 0) + Inst("EOI", 2), Bag(0, 0) + Bag(1, 0) + Bag(3, 0),
               Gen(52, 5) + KeyRange(60, 100) + Gen(53, 0) + Gen(0, 0),
               Sample("B", 0, 4, 1, 3) + eos, 50, 100);
  // Any note of "Keys": both zones, A and B; "Other" is gone.
  const Font keys = Expected(
      Preset("Keys", 1, 0, 0) + Preset("EOP", 0, 0, 1), Gen(41, 0) + Gen(0, 0),
      Inst("Split", 0) + Inst("EOI", 3), Bag(0, 0) + Bag(1, 0) + Bag(3, 0) + Bag(5, 0),
      Gen(52, 5) + KeyRange(0, 59) + Gen(53, 0) + KeyRange(60, 100) + Gen(53, 1) + Gen(0, 0),
      Sample("A", 0, 4, 1, 3) + Sample("B", 50, 54, 51, 53) + eos, 0, 100);
  // Any note of "Other": C, with what follows it up to the data's end.
  const Font other =
      Expected(Preset("Other", 2, 0, 0) + Preset("EOP", 0, 0, 1), Gen(41, 0) + Gen(0, 0),
               Inst("Other", 0) + Inst("EOI", 1), Bag(0, 0) + Bag(1, 0), Gen(53, 0) + Gen(0, 0),
               Sample("C", 0, 4, 1, 3) + eos, 100, 150);
  // Key 120 reaches no zone of "Keys": the preset is kept, empty.
  Font none = Expected(Preset("Keys", 1, 0, 0) + Preset("EOP", 0, 0, 0), Gen(0, 0), Inst("EOI", 0),
                       Bag(0, 0), Gen(0, 0), eos, 0, 0);
  none.pbag = Bag(0, 0);

  const struct {
    const char* what;
    std::vector<SoundFontSubset::Preset> keep;
    const Font& expected;
  } cases[] = {
      {"a high note of Keys", {{0, 1, {SoundFontSubset::Note(64, 100)}}}, high},
      {"any note of Keys, and a drum kit the file lacks", {{0, 1, {}}, {128, 1, {}}}, keys},
      {"any note of Other", {{0, 2, {}}}, other},
      {"a note above every zone of Keys", {{0, 1, {SoundFontSubset::Note(120, 100)}}}, none},
  };
  SoundFontSubset font;
  std::string why;
  ASSERT_TRUE(font.Open(Write(TinyFont().Bytes()), why)) << why;
  EXPECT_TRUE(font.Has(0, 2));
  EXPECT_FALSE(font.Has(128, 1));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<char> cut = font.Cut(c.keep, why);
    EXPECT_EQ(std::string(cut.begin(), cut.end()), c.expected.Bytes());
  }
}

// What the cutter does not follow is left to the synthesizer whole, with a reason.
TEST_F(SoundFontSubsetTest, AFontItCannotFollowIsRefusedWithAReason) {
  Font sm24 = TinyFont();
  sm24.extraSampleChunk = Chunk("sm24", std::string(150, '\0'));
  Font climbsDown = TinyFont();
  climbsDown.pbag = Bag(1, 0) + Bag(0, 0) + Bag(2, 0);
  Font noShdr = TinyFont();
  noShdr.shdr.clear();
  std::string notRiff = TinyFont().Bytes();
  notRiff[8] = 'x';
  const struct {
    const char* name;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"24bit.sf2", sm24.Bytes(), "has 24-bit samples"},
      {"down.sf2", climbsDown.Bytes(), "indices do not add up"},
      {"noshdr.sf2", noShdr.Bytes(), "damaged \"shdr\" chunk"},
      {"notsf.sf2", notRiff, "is not a SoundFont"},
      {"short.sf2", TinyFont().Bytes().substr(0, 30), "is cut short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SoundFontSubset font;
    std::string why;
    EXPECT_FALSE(font.Open(Write(c.bytes, c.name), why));
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
    EXPECT_FALSE(font.open());
  }
  // A zone naming a sample the file does not have: no cut.
  Font badSample = TinyFont();
  badSample.igen = Gen(52, 5) + KeyRange(0, 59) + Gen(53, 7) + KeyRange(60, 100) + Gen(53, 1) +
                   Gen(53, 2) + Gen(0, 0);
  SoundFontSubset font;
  std::string why;
  ASSERT_TRUE(font.Open(Write(badSample.Bytes(), "bad.sf2"), why)) << why;
  EXPECT_TRUE(font.Cut({{{0, 1, {}}}}, why).empty());
  EXPECT_NE(why.find("names an instrument or a sample it does not have"), std::string::npos);
}

}  // namespace
