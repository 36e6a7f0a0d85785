/*
 * Cuts a SoundFont down to chosen presets in two stages. Open walks the RIFF lists, keeps the INFO
 * list and the directory chunks in memory, and checks their indices before it sets path_, which
 * marks the object open. Cut then works down from presets to zones, instruments and samples,
 * marking what the given notes reach, and goes back to the file for the sample points. CutZones
 * copies the marked zone records with new indices. The directory stores only where a record's
 * range starts; its end is the start stored in the next record, so each list needs its terminal
 * record.
 */
#include "platform/sound/SoundFontSubset.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string_view>

namespace platform::sound {

namespace {

// Field offsets in the directory's records.
constexpr int kPresetProgram = 20, kPresetBank = 22, kPresetBag = 24;
constexpr int kInstBag = 20;
constexpr int kBagGen = 0, kBagMod = 2;
constexpr int kGenOper = 0, kGenAmount = 2;
constexpr int kSampleStart = 20, kSampleEnd = 24, kSampleLoopStart = 28, kSampleLoopEnd = 32,
              kSampleLink = 42, kSampleType = 44;
// A preset zone names its instrument with the first of these, an instrument zone its sample with
// the second; ZoneRef and CutZones take the one that fits the list they work on.
constexpr int kGenInstrument = 41, kGenSampleId = 53;
constexpr uint16_t kRomSample = 0x8000;
constexpr uint16_t kRightSample = 2, kLeftSample = 4, kLinkedSample = 8;
// A SoundFont puts at least 46 zero points after each sample, for the interpolation to read.
constexpr uint32_t kSampleGuard = 46;

// Built from single bytes, so the result depends on neither the host's byte order nor the
// alignment of `p`: the bytes 0x34 0x12 give 0x1234.
uint16_t U16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t U32(const unsigned char* p) {
  // Each byte is widened before its shift, because a top byte of 0x80 or more shifted by 24 as an
  // int would run into the sign bit.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
// Stores the low 16 bits and drops the rest, so callers must pass values that fit.
void Put16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v & 0xFF);
  p[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}
void Put32(unsigned char* p, uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}
void Append32(std::vector<char>& out, uint32_t v) {
  unsigned char b[4];
  Put32(b, v);
  out.insert(out.end(), b, b + 4);
}
void AppendId(std::vector<char>& out, std::string_view id) {
  out.insert(out.end(), id.begin(), id.end());
}

bool ReadAt(std::ifstream& in, uint64_t offset, void* to, size_t n) {
  // A read that hit the end leaves the stream failed, and a failed stream refuses to seek;
  // clearing first makes each call independent of the last. A short read counts as failure.
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  return static_cast<bool>(in.read(static_cast<char*>(to), static_cast<std::streamsize>(n)));
}

// One zone list (presets or instruments) cut down to `kept`, in the file's order: each kept
// header with its bags, their generators and modulators; generator `refOper` renumbered
// through `renumber`. The lists' terminal records end each list, their indices moved.
struct ZoneLists {
  // Raw record bytes, filled by CutZones; the number of records written so far is the size divided
  // by the record size, and that count is the next record's index.
  std::vector<unsigned char> headers, bags, mods, gens;
};

}  // namespace

// Starts from an empty object, so a failed call leaves open() false even after an earlier success.
// Chunks may already be filled when it fails; only path_ tells whether they can be used.
bool SoundFontSubset::Open(const std::string& path, std::string& why) {
  *this = SoundFontSubset{};
  std::ifstream in(path, std::ios::binary);
  unsigned char head[12];
  if (!in || !ReadAt(in, 0, head, sizeof head)) {
    why = "cannot be read";
    return false;
  }
  if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "sfbk", 4) != 0) {
    why = "is not a SoundFont";
    return false;
  }
  // The RIFF size leaves out the first eight bytes: a stored size of 100 puts the end at byte 108.
  // The sums are 64-bit, so a size near the 32-bit limit cannot wrap past the checks below.
  const uint64_t end = 8ull + U32(head + 4);
  bool haveSmpl = false;
  struct Want {
    const char* id;
    Chunk* chunk;
    int record;
  };
  const Want wants[] = {{"phdr", &phdr_, kPhdr}, {"pbag", &pbag_, kBag},  {"pmod", &pmod_, kMod},
                        {"pgen", &pgen_, kGen},  {"inst", &inst_, kInst}, {"ibag", &ibag_, kBag},
                        {"imod", &imod_, kMod},  {"igen", &igen_, kGen},  {"shdr", &shdr_, kShdr}};
  for (uint64_t at = 12; at + 12 <= end;) {
    unsigned char list[12];
    if (!ReadAt(in, at, list, sizeof list) || std::memcmp(list, "LIST", 4) != 0) {
      why = "has a chunk that is not a list where its lists should be";
      return false;
    }
    const uint64_t size = U32(list + 4);
    // Chunks start on even offsets, so an odd size is followed by a pad byte: a list at 12 with
    // size 7 ends at 27 and the next one starts at 28.
    const uint64_t next = at + 8 + size + (size & 1);
    // The pad byte is left out of this check. A size below 4 has no room for the list's type,
    // which is read next.
    if (at + 8 + size > end || size < 4) {
      why = "has a list that runs past its end";
      return false;
    }
    const std::string_view type(reinterpret_cast<const char*>(list + 8), 4);
    if (type == "INFO") {
      // Takes the eight header bytes and any pad byte along with the content, so Cut can write the
      // block unchanged and the list after it still starts on an even offset.
      info_.resize(static_cast<size_t>(next - at));
      if (!ReadAt(in, at, info_.data(), info_.size())) {
        why = "is cut short in its INFO list";
        return false;
      }
      // An odd list's pad byte is the file's; the cut's own is a zero.
      if (size & 1) info_.back() = 0;
    }
    for (uint64_t sub = at + 12; sub + 8 <= at + 8 + size;) {
      unsigned char ck[8];
      if (!ReadAt(in, sub, ck, sizeof ck)) {
        why = "is cut short";
        return false;
      }
      const uint64_t n = U32(ck + 4);
      if (sub + 8 + n > at + 8 + size) {
        why = "has a chunk that runs past its list";
        return false;
      }
      const std::string_view id(reinterpret_cast<const char*>(ck), 4);
      if (type == "sdta" && id == "sm24") {
        why = "has 24-bit samples";
        return false;
      }
      if (type == "sdta" && id == "smpl") {
        // Only the place and length are noted here; Cut reads the points it needs from the file
        // later.
        smplOffset_ = sub + 8;
        smplPoints_ = static_cast<uint32_t>(n / 2);
        haveSmpl = true;
      }
      if (type == "pdta")
        for (const Want& w : wants)
          if (id == w.id) {
            w.chunk->record = w.record;
            w.chunk->bytes.resize(static_cast<size_t>(n));
            // The size must be a whole number of records and at least one, since the code below
            // reads the last record as the terminal one. For example, 76 bytes of "phdr" are two
            // records of 38: one preset and the terminal.
            if (n % static_cast<uint64_t>(w.record) != 0 || n == 0 ||
                !ReadAt(in, sub + 8, w.chunk->bytes.data(), w.chunk->bytes.size())) {
              why = std::string("has a damaged \"") + w.id + "\" chunk";
              return false;
            }
          }
      sub += 8 + n + (n & 1);
    }
    at = next;
  }
  // Must come before the index check, which reads record count() - 1 and would reach in front of
  // an empty chunk.
  for (const Want& w : wants)
    if (w.chunk->bytes.empty()) {
      why = std::string("has no \"") + w.id + "\" chunk";
      return false;
    }
  if (info_.empty() || !haveSmpl) {
    why = info_.empty() ? "has no INFO list" : "has no sample data";
    return false;
  }
  // Each list's indices must climb and stay inside the list they index.
  const auto climbs = [](const Chunk& c, int field, int limit) {
    // Equal neighbours pass: they mean an empty range, such as a bag without modulators.
    for (int i = 0; i + 1 < c.count(); ++i)
      if (U16(c.at(i) + field) > U16(c.at(i + 1) + field)) return false;
    // The terminal record's index must name an existing record, not one past the end. Each real
    // range then stops at or before the last record, so reading at(b + 1) for a bag b inside a
    // range stays in the chunk.
    return U16(c.at(c.count() - 1) + field) < limit;
  };
  if (!climbs(phdr_, kPresetBag, pbag_.count()) || !climbs(pbag_, kBagGen, pgen_.count()) ||
      !climbs(pbag_, kBagMod, pmod_.count()) || !climbs(inst_, kInstBag, ibag_.count()) ||
      !climbs(ibag_, kBagGen, igen_.count()) || !climbs(ibag_, kBagMod, imod_.count())) {
    why = "has a preset directory whose indices do not add up";
    return false;
  }
  // Set last, because a path that is not empty is what open() reports.
  path_ = path;
  return true;
}

bool SoundFontSubset::Has(int bank, int program) const {
  // The last header is the terminal record, not a preset, so the loop stops one short. On an
  // unopened object the count is 0 and the answer is false.
  for (int i = 0; i + 1 < phdr_.count(); ++i)
    if (U16(phdr_.at(i) + kPresetBank) == bank && U16(phdr_.at(i) + kPresetProgram) == program)
      return true;
  return false;
}

std::vector<SoundFontSubset::Preset> SoundFontSubset::presets() const {
  std::vector<Preset> all;
  // The notes stay empty, which Cut takes as any note, so these entries can be passed to it as
  // they are.
  for (int i = 0; i + 1 < phdr_.count(); ++i)
    all.push_back({U16(phdr_.at(i) + kPresetBank), U16(phdr_.at(i) + kPresetProgram), {}});
  return all;
}

namespace {

constexpr int kGenKeyRange = 43, kGenVelRange = 44;

// A zone's key and velocity ranges as the synthesizer reads them: a key range only as the
// zone's first generator, a velocity range only first or right after a key range.
struct Range {
  // The defaults cover everything, so a zone without range generators answers every note.
  int keyLo = 0, keyHi = 127, velLo = 0, velHi = 127;
  bool Has(uint16_t note) const {
    // Undoes SoundFontSubset::Note: key 60 at velocity 100 is packed as 60 * 128 + 100 = 7780, and
    // 7780 >> 7 gives 60, 7780 & 127 gives 100.
    const int key = note >> 7, vel = note & 127;
    return key >= keyLo && key <= keyHi && vel >= velLo && vel <= velHi;
  }
};

// The notes a zone must answer: all of them, or a set.
struct Notes {
  // When set, `some` is ignored, whatever it holds.
  bool all = false;
  std::set<uint16_t> some;
  bool empty() const { return !all && some.empty(); }
  bool AnyIn(const Range& r) const {
    if (all) return true;
    return std::any_of(some.begin(), some.end(), [&r](uint16_t n) { return r.Has(n); });
  }
  // Narrows a set to the notes inside the range. "All" stays "all" and is not narrowed, so a
  // preset that may play anything also keeps instrument zones outside its own zone's range.
  Notes In(const Range& r) const {
    Notes in{all, {}};
    if (!all)
      for (uint16_t n : some)
        if (r.Has(n)) in.some.insert(n);
    return in;
  }
  void Add(const Notes& o) {
    all = all || o.all;
    some.insert(o.some.begin(), o.some.end());
  }
};

// A template because SoundFontSubset::Chunk is private and cannot be named in a free function; the
// type is deduced from the members Cut passes.
template <typename Chunk>
Range ZoneRange(const Chunk& bags, const Chunk& gens, int bag) {
  Range r;
  const int first = U16(bags.at(bag) + kBagGen), last = U16(bags.at(bag + 1) + kBagGen);
  // Two generators are enough to look at: a key range counts only in first place and a velocity
  // range in second place at the latest. A key range that follows a velocity range ends the loop
  // and leaves the keys at 0 to 127.
  for (int g = first; g < last && g < first + 2; ++g) {
    const unsigned char* gen = gens.at(g);
    const int oper = U16(gen + kGenOper);
    if (oper == kGenKeyRange && g == first) {
      // A range packs two bytes into the amount, low bound first.
      r.keyLo = gen[kGenAmount];
      r.keyHi = gen[kGenAmount + 1];
    } else if (oper == kGenVelRange &&
               (g == first || U16(gens.at(first) + kGenOper) == kGenKeyRange)) {
      r.velLo = gen[kGenAmount];
      r.velHi = gen[kGenAmount + 1];
    } else {
      break;
    }
  }
  return r;
}

// The zone's generator `oper` (its instrument or its sample), or -1: a global zone.
template <typename Chunk>
int ZoneRef(const Chunk& bags, const Chunk& gens, int bag, int oper) {
  // The first match wins; a later generator of the same kind in the zone is not seen here.
  for (int g = U16(bags.at(bag) + kBagGen); g < U16(bags.at(bag + 1) + kBagGen); ++g)
    if (U16(gens.at(g) + kGenOper) == oper) return U16(gens.at(g) + kGenAmount);
  return -1;
}

// The kept headers of one zone list with their kept bags (`keepBag`), the bags' modulators and
// generators, in the file's order; generator `refOper` (an instrument or a sample) renumbered
// through `renumber`. Each of the four lists ends in the file's terminal record, its index
// moved to the new list's end.
template <typename Chunk>
bool CutZones(const Chunk& headers, int bagField, const std::vector<int>& kept,
              const std::vector<char>& keepBag, const Chunk& bags, const Chunk& mods,
              const Chunk& gens, int refOper, const std::map<int, int>& renumber, ZoneLists& out) {
  // Returns a pointer to the copied record so the caller can patch it. It holds only until the
  // same vector grows again.
  const auto add = [](std::vector<unsigned char>& to, const unsigned char* from, int n) {
    to.insert(to.end(), from, from + n);
    return to.data() + to.size() - n;
  };
  const auto count = [](const std::vector<unsigned char>& v, int record) {
    return static_cast<uint32_t>(v.size() / static_cast<size_t>(record));
  };
  for (int h : kept) {
    // The new index is the number of bags written so far. If the first kept header keeps 3 of its
    // 5 bags, the second one gets index 3.
    Put16(add(out.headers, headers.at(h), headers.record) + bagField,
          count(out.bags, SoundFontSubset::kBag));
    for (int b = U16(headers.at(h) + bagField); b < U16(headers.at(h + 1) + bagField); ++b) {
      if (!keepBag[static_cast<size_t>(b)]) continue;
      unsigned char bag[SoundFontSubset::kBag];
      // Taken before this bag's own generators and modulators are added, so the counts are where
      // they will start. They count a subset of the file's records, so they fit 16 bits as the
      // file's own indices did.
      Put16(bag + kBagGen, count(out.gens, SoundFontSubset::kGen));
      Put16(bag + kBagMod, count(out.mods, SoundFontSubset::kMod));
      add(out.bags, bag, SoundFontSubset::kBag);
      for (int m = U16(bags.at(b) + kBagMod); m < U16(bags.at(b + 1) + kBagMod); ++m)
        add(out.mods, mods.at(m), mods.record);
      for (int g = U16(bags.at(b) + kBagGen); g < U16(bags.at(b + 1) + kBagGen); ++g) {
        unsigned char* gen = add(out.gens, gens.at(g), gens.record);
        if (U16(gen + kGenOper) != refOper) continue;
        const auto to = renumber.find(U16(gen + kGenAmount));
        // Cut marks zones by their first reference only, so a second one in the same zone that
        // names something not kept ends here. `out` is then half filled and must be dropped.
        if (to == renumber.end()) return false;
        Put16(gen + kGenAmount, static_cast<uint32_t>(to->second));
      }
    }
  }
  Put16(add(out.headers, headers.at(headers.count() - 1), headers.record) + bagField,
        count(out.bags, SoundFontSubset::kBag));
  unsigned char bag[SoundFontSubset::kBag];
  // The terminal bag must point at the terminal generator and modulator, so the counts are taken
  // before those two are added.
  Put16(bag + kBagGen, count(out.gens, SoundFontSubset::kGen));
  Put16(bag + kBagMod, count(out.mods, SoundFontSubset::kMod));
  add(out.bags, bag, SoundFontSubset::kBag);
  add(out.mods, mods.at(mods.count() - 1), mods.record);
  add(out.gens, gens.at(gens.count() - 1), gens.record);
  return true;
}

}  // namespace

// Settles what to keep, then reads the samples, then writes the file. An empty result means
// failure, with the reason in `why`. A `keep` that matches no preset is not a failure: it gives a
// font with only terminal records.
std::vector<char> SoundFontSubset::Cut(std::span<const Preset> keep, std::string& why) const {
  if (!open()) {
    why = "is not open";
    return {};
  }
  why = "has a zone that names an instrument or a sample it does not have";
  // The kept presets, each with the notes it plays.
  std::vector<int> presets;
  std::map<int, Notes> presetNotes;
  for (int i = 0; i + 1 < phdr_.count(); ++i)
    for (const Preset& p : keep)
      if (U16(phdr_.at(i) + kPresetBank) == p.bank &&
          U16(phdr_.at(i) + kPresetProgram) == p.program) {
        // Several entries of `keep` may name the same preset with different notes. It is listed
        // once and its notes are merged; one entry without notes makes it "all".
        if (presetNotes.find(i) == presetNotes.end()) presets.push_back(i);
        presetNotes[i].Add(Notes{p.notes.empty(), {p.notes.begin(), p.notes.end()}});
      }
  // A zone that is not a preset's or instrument's first and names nothing is one the
  // synthesizer drops; the first such zone is the global one, kept.
  std::vector<char> keepPBag(static_cast<size_t>(pbag_.count()), 0);
  std::vector<char> keepIBag(static_cast<size_t>(ibag_.count()), 0);
  // A preset zone that some notes reach. Whether it stays is decided only after the instruments'
  // zones have been marked, so it waits here with those notes.
  struct PresetZone {
    int bag, inst;
    Notes notes;
  };
  std::vector<PresetZone> zones;
  std::map<int, Notes> instNotes;
  for (int h : presets)
    for (int b = U16(phdr_.at(h) + kPresetBag); b < U16(phdr_.at(h + 1) + kPresetBag); ++b) {
      const int inst = ZoneRef(pbag_, pgen_, b, kGenInstrument);
      if (inst < 0) {
        keepPBag[static_cast<size_t>(b)] = b == U16(phdr_.at(h) + kPresetBag);
        continue;
      }
      // The last instrument record is the terminal one, so naming it is as wrong as naming one
      // past the end.
      if (inst >= inst_.count() - 1) return {};
      Notes notes = presetNotes[h].In(ZoneRange(pbag_, pgen_, b));
      if (notes.empty()) continue;
      // An instrument is written once and shared, so it gathers the notes of every preset zone
      // that leads to it. If one preset plays key 40 through it and another key 70, the zones for
      // both stay.
      instNotes[inst].Add(notes);
      zones.push_back({b, inst, std::move(notes)});
    }
  const auto instBags = [this](int inst) {
    return std::pair<int, int>(U16(inst_.at(inst) + kInstBag), U16(inst_.at(inst + 1) + kInstBag));
  };
  for (const auto& [inst, notes] : instNotes) {
    const auto [first, last] = instBags(inst);
    for (int z = first; z < last; ++z) {
      const int sample = ZoneRef(ibag_, igen_, z, kGenSampleId);
      if (sample < 0) {
        keepIBag[static_cast<size_t>(z)] = z == first;
        continue;
      }
      if (sample >= shdr_.count() - 1) return {};
      keepIBag[static_cast<size_t>(z)] = notes.AnyIn(ZoneRange(ibag_, igen_, z));
    }
  }
  // A preset zone stays when one of its notes reaches one of its instrument's kept zones.
  std::set<int> instSet, sampleSet;
  for (const PresetZone& pz : zones) {
    const auto [first, last] = instBags(pz.inst);
    // The instrument's marks come from all presets' notes together, so this zone's own notes are
    // tested again; otherwise a zone kept for another preset would keep this one too.
    for (int z = first; z < last; ++z)
      if (keepIBag[static_cast<size_t>(z)] && ZoneRef(ibag_, igen_, z, kGenSampleId) >= 0 &&
          pz.notes.AnyIn(ZoneRange(ibag_, igen_, z))) {
        keepPBag[static_cast<size_t>(pz.bag)] = 1;
        instSet.insert(pz.inst);
        break;
      }
  }
  // The sets iterate in ascending order, which is the file's order. The numbers given below and
  // the order in which CutZones writes the records both rest on it and must agree.
  const std::vector<int> insts(instSet.begin(), instSet.end());
  for (int inst : insts) {
    const auto [first, last] = instBags(inst);
    for (int z = first; z < last; ++z)
      if (keepIBag[static_cast<size_t>(z)])
        if (const int sample = ZoneRef(ibag_, igen_, z, kGenSampleId); sample >= 0)
          sampleSet.insert(sample);
  }
  // Clears the message set in advance for the early returns above; from here on each failure sets
  // its own.
  why.clear();
  // A stereo half keeps its other half, so the kept sample's link still points at it.
  for (bool grew = true; grew;) {
    grew = false;
    // Goes over a copy, so a pass has a fixed list while the set grows. Another pass follows
    // whenever a sample was added, as its link may lead to one more; it ends because the set is
    // bounded by the file's samples.
    for (int s : std::vector<int>(sampleSet.begin(), sampleSet.end())) {
      const uint16_t type = U16(shdr_.at(s) + kSampleType);
      const int link = U16(shdr_.at(s) + kSampleLink);
      if ((type & (kRightSample | kLeftSample | kLinkedSample)) && link < shdr_.count() - 1 &&
          sampleSet.insert(link).second)
        grew = true;
    }
  }
  std::map<int, int> instNumber, sampleNumber;
  // The size is read before the insertion, so numbers count up from 0: instruments 3, 7 and 9
  // become 0, 1 and 2.
  for (int i : insts) instNumber.emplace(i, static_cast<int>(instNumber.size()));
  for (int s : sampleSet) sampleNumber.emplace(s, static_cast<int>(sampleNumber.size()));

  // Where each kept sample's data ends: at the next sample's start in the file, and at least
  // its guard points past its end.
  std::vector<uint32_t> starts;
  for (int s = 0; s + 1 < shdr_.count(); ++s) starts.push_back(U32(shdr_.at(s) + kSampleStart));
  std::sort(starts.begin(), starts.end());
  std::map<uint32_t, uint32_t> regions;  // start -> end, in points of the file
  for (int s : sampleSet) {
    const unsigned char* h = shdr_.at(s);
    const uint32_t start = U32(h + kSampleStart), end = U32(h + kSampleEnd);
    // A ROM sample's points are not in the file, so its positions mean nothing for the sample
    // data; this is tested before the bounds.
    if (U16(h + kSampleType) & kRomSample) {
      why = "plays a ROM sample";
      return {};
    }
    if (start > end || end > smplPoints_) {
      why = "has a sample outside its sample data";
      return {};
    }
    // Looks for a strictly greater start, so another sample with the same start does not cut this
    // one down to nothing.
    const auto next = std::upper_bound(starts.begin(), starts.end(), start);
    uint32_t stop = next == starts.end() ? smplPoints_ : *next;
    // With end 5000 and the next sample at 5010, the guard moves the stop to 5046. The sum cannot
    // wrap: `end` is at most smplPoints_, which is half of a 32-bit byte count.
    stop = std::min(smplPoints_, std::max(stop, end + kSampleGuard));
    // Samples that share a start share one copy, long enough for the longest of them.
    uint32_t& region = regions[start];
    region = std::max(region, stop);
  }

  std::vector<char> samples;
  std::map<uint32_t, uint32_t> base;  // start in the file -> start in the cut
  {
    // Open keeps no stream, so the file is opened again. It must still have the layout Open saw,
    // because smplOffset_ and the sample headers come from then.
    std::ifstream in(path_, std::ios::binary);
    for (const auto& [start, stop] : regions) {
      // Positions are in points, two bytes each. If the first region runs from 1000 to 5046, its
      // base is 0 and the next region's is 4046.
      base[start] = static_cast<uint32_t>(samples.size() / 2);
      const size_t at = samples.size();
      samples.resize(at + 2 * static_cast<size_t>(stop - start));
      if (!in ||
          !ReadAt(in, smplOffset_ + 2ull * start, samples.data() + at, samples.size() - at)) {
        why = "cannot be read in its sample data";
        return {};
      }
    }
  }
  std::vector<unsigned char> shdr;
  for (int s : sampleSet) {
    shdr.insert(shdr.end(), shdr_.at(s), shdr_.at(s) + kShdr);
    unsigned char* h = shdr.data() + shdr.size() - kShdr;
    // Saved before the loop, which overwrites this field first while the other fields still need
    // the old value. With start 9000 and base 4046, an end of 9454 becomes 454 + 4046 = 4500.
    const uint32_t start = U32(h + kSampleStart);
    for (int field : {kSampleStart, kSampleEnd, kSampleLoopStart, kSampleLoopEnd}) {
      // Loop points keep their distance from the start, even a (damaged) one before it.
      const int64_t moved = static_cast<int64_t>(U32(h + field)) - start + base[start];
      Put32(h + field, static_cast<uint32_t>(std::max<int64_t>(0, moved)));
    }
    // Only linked types pulled their partner in above. Another sample's link may name one that is
    // not in the cut, and is written as 0.
    const auto link = sampleNumber.find(U16(h + kSampleLink));
    Put16(h + kSampleLink, link == sampleNumber.end() ? 0u : static_cast<uint32_t>(link->second));
  }
  shdr.insert(shdr.end(), shdr_.at(shdr_.count() - 1), shdr_.at(shdr_.count() - 1) + kShdr);

  ZoneLists p, i;
  if (!CutZones(phdr_, kPresetBag, presets, keepPBag, pbag_, pmod_, pgen_, kGenInstrument,
                instNumber, p) ||
      !CutZones(inst_, kInstBag, insts, keepIBag, ibag_, imod_, igen_, kGenSampleId, sampleNumber,
                i)) {
    why = "has a zone that names an instrument or a sample it does not have";
    return {};
  }

  std::vector<char> pdta;
  AppendId(pdta, "pdta");
  const auto chunk = [&pdta](std::string_view id, const std::vector<unsigned char>& bytes) {
    AppendId(pdta, id);
    // The size is that of the content alone, without the eight bytes of id and size.
    Append32(pdta, static_cast<uint32_t>(bytes.size()));
    pdta.insert(pdta.end(), bytes.begin(), bytes.end());  // every record size is even
  };
  // The SoundFont format fixes the order of these nine chunks.
  chunk("phdr", p.headers);
  chunk("pbag", p.bags);
  chunk("pmod", p.mods);
  chunk("pgen", p.gens);
  chunk("inst", i.headers);
  chunk("ibag", i.bags);
  chunk("imod", i.mods);
  chunk("igen", i.gens);
  chunk("shdr", shdr);

  std::vector<char> out;
  const size_t smplBytes = samples.size();
  // The 12 bytes are "RIFF", its size and "sfbk"; the 20 are the sample list's three ids and two
  // sizes; the 8 are the header of the directory list, whose type is already in `pdta`.
  out.reserve(12 + info_.size() + 20 + smplBytes + 8 + pdta.size());
  AppendId(out, "RIFF");
  // Leaves out "RIFF" and the size itself, so it is eight less than the total reserved above.
  Append32(out, static_cast<uint32_t>(4 + info_.size() + 20 + smplBytes + 8 + pdta.size()));
  AppendId(out, "sfbk");
  out.insert(out.end(), info_.begin(), info_.end());
  AppendId(out, "LIST");
  // Counts "sdta", "smpl" and the chunk's size besides the data. Points are two bytes, so the data
  // is even and needs no pad byte.
  Append32(out, static_cast<uint32_t>(12 + smplBytes));
  AppendId(out, "sdta");
  AppendId(out, "smpl");
  Append32(out, static_cast<uint32_t>(smplBytes));
  out.insert(out.end(), samples.begin(), samples.end());
  // The points are in `out` now. Swapping with an empty vector gives the memory back at once,
  // where clear() would keep the capacity.
  std::vector<char>().swap(samples);
  AppendId(out, "LIST");
  Append32(out, static_cast<uint32_t>(pdta.size()));
  out.insert(out.end(), pdta.begin(), pdta.end());
  return out;
}

}  // namespace platform::sound
