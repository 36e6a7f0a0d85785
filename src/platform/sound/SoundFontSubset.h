#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <tuple>
#include <vector>

namespace platform::sound {

// A SoundFont 2 file cut down to the presets a sound bank plays. The shipped General MIDI font
// holds 136 presets over 5.8 MB of samples and 2,063 instrument zones; the bank plays 18 of the
// presets, whose 135 samples are 1 MB and whose zones are 473. The synthesizer keeps every zone
// it loads as a 2 KB structure and every sample in memory, so loading the cut instead of the
// file saves about 8 MB of the window's memory (and the load's time).
//
// The cut is a SoundFont of its own: the file's INFO list as it is, the kept presets with their
// zones, generators and modulators, the instruments they name and the samples those name, each
// in the file's order, with their indices renumbered. A zone is kept when one of the notes its
// preset plays falls in its key and velocity ranges (or it is a global zone): the synthesizer
// makes a voice only from such zones, so the voices of every note played are those the whole
// file would give. The bank plays 123 of the 473 zones of its presets' instruments, and 55 of
// their 135 samples (0.35 MB). Each kept sample's data is copied with
// what follows it in the file up to the next sample's start (at least the 46 points a
// SoundFont puts after every sample), so every point the synthesizer reads for a kept preset
// is the one it read from the whole file, and renders are byte for byte the same.
//
// Only what this reader follows is cut: a file with 24-bit samples (an "sm24" chunk), ROM
// samples, or a directory that does not add up is left to the synthesizer to load whole.
class SoundFontSubset {
 public:
  struct Preset {
    int bank = 0;  // 128: drum kits
    int program = 0;
    // The notes played with it, each Note(key, velocity), sorted; empty: it may play any.
    std::vector<uint16_t> notes;
    bool operator==(const Preset&) const = default;
    bool operator<(const Preset& o) const {
      return std::tie(bank, program, notes) < std::tie(o.bank, o.program, o.notes);
    }
  };
  static uint16_t Note(int key, int velocity) {
    return static_cast<uint16_t>((key & 127) << 7 | (velocity & 127));
  }

  // Reads the file's chunk layout and preset directory (not its samples). False with `why` when
  // the file is not one this reader can cut.
  bool Open(const std::string& path, std::string& why);
  bool open() const { return !path_.empty(); }
  bool Has(int bank, int program) const;
  // Every preset of the file, in its order.
  std::vector<Preset> presets() const;

  // The bytes of a SoundFont holding only the presets of `keep` that the file has (the others
  // are left out), the zones their notes play, and the instruments and samples those name; the
  // samples are read from the file. Empty
  // with `why` when the file cannot be read or names a ROM sample for a kept preset.
  std::vector<char> Cut(std::span<const Preset> keep, std::string& why) const;

  // Record sizes of the directory's chunks, in the order a SoundFont lists them.
  static constexpr int kPhdr = 38, kBag = 4, kMod = 10, kGen = 4, kInst = 22, kShdr = 46;

 private:
  struct Chunk {
    std::vector<unsigned char> bytes;
    int record = 1;
    int count() const { return static_cast<int>(bytes.size()) / record; }
    const unsigned char* at(int i) const { return bytes.data() + static_cast<size_t>(i) * record; }
  };
  std::string path_;
  std::vector<char> info_;   // the INFO list with its header, as in the file
  uint64_t smplOffset_ = 0;  // of the sample data in the file
  uint32_t smplPoints_ = 0;  // 16-bit points
  Chunk phdr_, pbag_, pmod_, pgen_, inst_, ibag_, imod_, igen_, shdr_;
};

}  // namespace platform::sound
