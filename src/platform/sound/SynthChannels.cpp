#include "platform/sound/SynthChannels.h"

#include <fluidsynth.h>

#if defined(__linux__)
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#include "engine/Log.h"
#include "platform/LogText.h"
#include "platform/sound/SoundTypes.h"

namespace platform::sound {

namespace {
// The SoundFont loader converts its samples on an OpenMP team, as wide as the machine; after
// the load the team's threads spin, waiting for more work that never comes: 0.35 s of CPU on
// other cores in a three-minute headless render (0.74 s of user time instead of 1.11 s), taken
// from whatever else the machine runs. The synthesizer renders on one core anyway
// (synth.cpu-cores), so the team gets one thread. Looked up at run time: OpenMP is the
// synthesizer's own dependency, loaded with it, not ours.
void OneOpenMpThread() {
#if defined(__linux__)
  if (void* omp = dlopen("libgomp.so.1", RTLD_LAZY | RTLD_NOLOAD)) {
    using SetThreads = void (*)(int);
    if (auto set = reinterpret_cast<SetThreads>(dlsym(omp, "omp_set_num_threads"))) set(1);
    dlclose(omp);
  }
#endif
}
}  // namespace
namespace {
constexpr engine::LogTopic kLog{"sound"};

constexpr int64_t kBlock = SynthChannels::kBlockFrames;
constexpr int kKeys = 128;
// FluidSynth's own output gain. With it and the bank's stem trims the busiest piece ("Song_3",
// its kick under a crash) peaks near -3.5 dBFS and the others near -6, so the limiter at -1
// dBFS only meets pile-ups such as the death sting over a full mix.
constexpr double kSynthGain = 0.36;

int64_t CeilBlock(int64_t t) {
  return (t + kBlock - 1) / kBlock * kBlock;
}

// FluidSynth logs from whichever thread calls it. While a SoundFont loads (main thread) its
// errors are collected for our log; at any other time they are dropped, so the audio thread
// never formats or allocates a message.
std::string* g_fluidMessages = nullptr;

void CollectFluidMessage(int level, const char* message, void* /*data*/) {
  if (g_fluidMessages && message && (level == FLUID_ERR || level == FLUID_PANIC)) {
    if (!g_fluidMessages->empty()) *g_fluidMessages += "; ";
    *g_fluidMessages += message;
  }
}

// The synthesizer's file readers (libinstpatch, for files it does not know) report through
// GLib's log, whose default handler prints "** CRITICAL **" lines and a blank one on stderr.
// While a SoundFont loads, GLib's messages join the synthesizer's own; the handler is looked up
// at run time, as GLib is the synthesizer's dependency and not ours.
using GlibLogFunc = void (*)(const char* domain, int level, const char* message, void* data);
using GlibSetDefaultHandler = GlibLogFunc (*)(GlibLogFunc handler, void* data);

void CollectGlibMessage(const char* /*domain*/, int /*level*/, const char* message, void* data) {
  CollectFluidMessage(FLUID_ERR, message, data);
}

GlibSetDefaultHandler GlibHandlerSetter() {
#if defined(__linux__)
  if (void* glib = dlopen("libglib-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD)) {
    auto set = reinterpret_cast<GlibSetDefaultHandler>(dlsym(glib, "g_log_set_default_handler"));
    dlclose(glib);  // still loaded: the synthesizer holds it
    return set;
  }
#endif
  return nullptr;
}

void RouteFluidLog(std::string* collectInto) {
  g_fluidMessages = collectInto;
  for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
    fluid_set_log_function(level, CollectFluidMessage, nullptr);
  static GlibLogFunc previous = nullptr;
  if (const GlibSetDefaultHandler set = GlibHandlerSetter()) {
    if (collectInto)
      previous = set(CollectGlibMessage, nullptr);
    else if (previous)
      set(previous, nullptr);
  }
}

// Why `path` cannot be a SoundFont, or "": checked before the synthesizer sees the file, whose
// loader reports a file that is not one through its library's own channel (several CRITICAL
// lines and a blank one on stderr, past our log). A SoundFont 2 file is a RIFF form of type
// "sfbk" whose length fills the file.
std::string SoundFontProblem(const std::string& path) {
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(st)) return "not found";
  if (std::filesystem::is_directory(st)) return "is a folder, not a SoundFont file";
  if (!std::filesystem::is_regular_file(st))
    return "is not a regular file (a device, a pipe or a socket)";
  std::ifstream in(path, std::ios::binary);
  char head[12] = {};
  if (!in.read(head, sizeof head)) return "is too short to be a SoundFont";
  if (std::string_view(head, 4) != "RIFF" || std::string_view(head + 8, 4) != "sfbk")
    return "is not a SoundFont (SF2) file: it does not start with a RIFF \"sfbk\" header";
  const uint32_t length = static_cast<uint32_t>(static_cast<unsigned char>(head[4])) |
                          static_cast<uint32_t>(static_cast<unsigned char>(head[5])) << 8 |
                          static_cast<uint32_t>(static_cast<unsigned char>(head[6])) << 16 |
                          static_cast<uint32_t>(static_cast<unsigned char>(head[7])) << 24;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size < static_cast<uintmax_t>(length) + 8)
    return "is cut short: its header promises " + std::to_string(length + 8ull) +
           " bytes and the file has " + std::to_string(size);
  return "";
}

// A cut of the SoundFont (SoundFontSubset) handed to the synthesizer's loader from memory, as
// a file of that name while it loads (main thread).
struct CutFile {
  const std::vector<char>* bytes;
  std::string name;
};
const CutFile* g_cut = nullptr;
struct CutCursor {
  const std::vector<char>* bytes;
  fluid_long_long_t at = 0;
};

void* CutOpen(const char* filename) {
  if (!g_cut || !filename || g_cut->name != filename) return nullptr;
  return new CutCursor{g_cut->bytes};
}
int CutRead(void* buf, fluid_long_long_t count, void* handle) {
  auto* c = static_cast<CutCursor*>(handle);
  const auto size = static_cast<fluid_long_long_t>(c->bytes->size());
  if (count < 0 || count > size - c->at) return FLUID_FAILED;
  std::memcpy(buf, c->bytes->data() + c->at, static_cast<size_t>(count));
  c->at += count;
  return FLUID_OK;
}
int CutSeek(void* handle, fluid_long_long_t offset, int origin) {
  auto* c = static_cast<CutCursor*>(handle);
  const auto size = static_cast<fluid_long_long_t>(c->bytes->size());
  const fluid_long_long_t from = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? c->at : size;
  if (offset < -from || offset > size - from) return FLUID_FAILED;
  c->at = from + offset;
  return FLUID_OK;
}
int CutClose(void* handle) {
  delete static_cast<CutCursor*>(handle);
  return FLUID_OK;
}
fluid_long_long_t CutTell(void* handle) {
  return static_cast<CutCursor*>(handle)->at;
}

}  // namespace

SynthChannels::SynthChannels()
    : history_(static_cast<size_t>(kGroups) * 2 * kHistoryFrames, 0.0f),
      keySerial_(static_cast<size_t>(kGroups) * kKeys, 0),
      voiceList_(kPolyphony + 1, nullptr),
      fluidOut_(2 * kGroups, nullptr) {
  noteOffs_.reserve(kMaxNoteOffs);
  for (int g = 0; g < kGroups; ++g) {
    float* base = history_.data() + static_cast<size_t>(g) * 2 * kHistoryFrames;
    groups_[static_cast<size_t>(g)].left = base;
    groups_[static_cast<size_t>(g)].right = base + kHistoryFrames;
  }
}

SynthChannels::~SynthChannels() {
  Unload();
}

void SynthChannels::Unload() {
  if (synth_) delete_fluid_synth(synth_);
  if (settings_) delete_fluid_settings(settings_);
  synth_ = nullptr;
  settings_ = nullptr;
  soundFontId_ = -1;
  directory_ = SoundFontSubset{};
  presets_.clear();
}

bool SynthChannels::Load(const std::string& soundFont, const std::string& fix) {
  Unload();
  soundFont_ = soundFont;
  fix_ = fix;
  if (const std::string problem = SoundFontProblem(soundFont); !problem.empty()) {
    kLog.Error("SoundFont " + LogQuoted(soundFont, 240) + " " + problem + fix);
    return false;
  }
  // A font the cutter cannot follow is the synthesizer's to read, whole and now.
  std::string why;
  const bool cut = directory_.Open(soundFont, why);

  std::string messages;
  RouteFluidLog(&messages);
  settings_ = new_fluid_settings();
  fluid_settings_setnum(settings_, "synth.sample-rate", static_cast<double>(kSampleRate));
  fluid_settings_setint(settings_, "synth.reverb.active", 0);
  fluid_settings_setint(settings_, "synth.chorus.active", 0);
  fluid_settings_setint(settings_, "synth.polyphony", kPolyphony);
  fluid_settings_setint(settings_, "synth.threadsafe-api", 0);
  fluid_settings_setint(settings_, "synth.midi-channels", kGroups);
  fluid_settings_setint(settings_, "synth.audio-channels", kGroups);
  fluid_settings_setint(settings_, "synth.audio-groups", kGroups);
  fluid_settings_setint(settings_, "synth.lock-memory", 0);
  fluid_settings_setint(settings_, "synth.cpu-cores", 1);
  fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 0);
  fluid_settings_setnum(settings_, "synth.gain", kSynthGain);
  synth_ = new_fluid_synth(settings_);
  OneOpenMpThread();  // before the load below starts the team
  if (synth_) {
    // Reads cuts from memory; any other name falls through to the synthesizer's own loader.
    fluid_sfloader_t* loader = new_fluid_defsfloader(settings_);
    fluid_sfloader_set_callbacks(loader, CutOpen, CutRead, CutSeek, CutTell, CutClose);
    fluid_synth_add_sfloader(synth_, loader);
    if (!cut) soundFontId_ = fluid_synth_sfload(synth_, soundFont.c_str(), 1);
  }
  RouteFluidLog(nullptr);

  if (!synth_ || (!cut && soundFontId_ == FLUID_FAILED)) {
    kLog.Error("SoundFont " + LogQuoted(soundFont, 240) + " could not be loaded" +
               (messages.empty() ? "" : " (" + LogText(messages, 300) + ")") + fix);
    Unload();
    return false;
  }
  return true;
}

bool SynthChannels::UsePresets(std::vector<SoundFontSubset::Preset> presets) {
  if (!synth_) return false;
  if (!directory_.open()) return true;  // loaded whole
  // One entry per preset the font has, with the union of its notes (none: any note).
  std::erase_if(presets, [this](const SoundFontSubset::Preset& p) {
    return !directory_.Has(p.bank, p.program);
  });
  std::sort(presets.begin(), presets.end());
  std::vector<SoundFontSubset::Preset> merged;
  for (SoundFontSubset::Preset& p : presets) {
    if (merged.empty() || merged.back().bank != p.bank || merged.back().program != p.program) {
      merged.push_back(std::move(p));
    } else if (merged.back().notes.empty() || p.notes.empty()) {
      merged.back().notes.clear();
    } else {
      merged.back().notes.insert(merged.back().notes.end(), p.notes.begin(), p.notes.end());
    }
    std::vector<uint16_t>& notes = merged.back().notes;
    std::sort(notes.begin(), notes.end());
    notes.erase(std::unique(notes.begin(), notes.end()), notes.end());
  }
  presets = std::move(merged);
  if (soundFontId_ >= 0 && presets == presets_) return true;

  SilenceAll();
  if (soundFontId_ >= 0) fluid_synth_sfunload(synth_, soundFontId_, 1);
  soundFontId_ = -1;
  std::string why;
  std::string messages;
  RouteFluidLog(&messages);
  {
    std::vector<char> bytes = presets.empty() ? std::vector<char>{} : directory_.Cut(presets, why);
    if (!bytes.empty()) {
      // Its own name for each cut: the synthesizer keeps loaded samples by file name.
      const CutFile cut{&bytes, soundFont_ + "#cut" + std::to_string(++cuts_)};
      g_cut = &cut;
      soundFontId_ = fluid_synth_sfload(synth_, cut.name.c_str(), 1);
      g_cut = nullptr;
    } else {
      soundFontId_ = fluid_synth_sfload(synth_, soundFont_.c_str(), 1);  // whole
    }
  }
  RouteFluidLog(nullptr);
  if (soundFontId_ == FLUID_FAILED) {
    kLog.Error("SoundFont " + LogQuoted(soundFont_, 240) + " could not be loaded" +
               (messages.empty() ? "" : " (" + LogText(messages, 300) + ")") + fix_);
    Unload();
    return false;
  }
  presets_ = std::move(presets);
  return true;
}

bool SynthChannels::HasProgram(bool drums, int program) const {
  if (directory_.open()) return directory_.Has(drums ? 128 : 0, program);
  fluid_sfont_t* font = synth_ ? fluid_synth_get_sfont_by_id(synth_, soundFontId_) : nullptr;
  return !font || fluid_sfont_get_preset(font, drums ? 128 : 0, program) != nullptr;
}

SynthChannels::Start SynthChannels::StartNote(int owner, bool drums, int program, int64_t mixTime,
                                              int key, int velocity, int64_t lengthSamples) {
  Start result = Start::Played;
  // The synthesizer starts the note at its next block; the channel's delay brings that block
  // out exactly where the note's sample (plus the latency) lies.
  const int64_t block = CeilBlock(synthPos_);
  const int delay = static_cast<int>(
      std::clamp<int64_t>(mixTime + kBlockFrames - block, kBlockFrames, 2 * kBlockFrames));
  int g = FindGroup(owner, delay);
  if (g < 0) {
    for (int i = 0; i < kGroups; ++i)
      if (groups_[static_cast<size_t>(i)].owner < 0) {
        g = i;
        AssignGroup(g, owner, delay, drums, program);
        break;
      }
  }
  if (g < 0) {
    // Every channel is taken: the owner's channel with the nearest delay, a few frames off.
    int best = -1;
    for (int i = 0; i < kGroups; ++i) {
      const Group& grp = groups_[static_cast<size_t>(i)];
      if (grp.owner == owner &&
          (best < 0 || std::abs(grp.delay - delay) <
                           std::abs(groups_[static_cast<size_t>(best)].delay - delay)))
        best = i;
    }
    if (best < 0) return Start::Dropped;
    g = best;
    result = Start::Shifted;
  }
  if (!drums && noteOffs_.size() >= static_cast<size_t>(kMaxNoteOffs))
    return Start::Dropped;  // it could never be stopped
  if (drums) {
    // A drum struck again cuts its last stroke, and a closed hi-hat chokes the open one, as on
    // one MIDI channel; the stroke may sit on another of the owner's channels.
    for (int i = 0; i < kGroups; ++i) {
      if (i == g || groups_[static_cast<size_t>(i)].owner != owner) continue;
      fluid_synth_noteoff(synth_, i, key);
      if (key == 42 || key == 44) fluid_synth_noteoff(synth_, i, 46);
    }
  }
  fluid_synth_noteon(synth_, g, key, std::max<int>(1, velocity));
  const uint32_t serial = nextSerial_++;
  keySerial_[static_cast<size_t>(g) * kKeys + static_cast<size_t>(key)] = serial;
  if (!drums) {
    // The note's end, to the nearest block: at most 32 frames (0.7 ms) from its sample.
    int64_t off = (block + lengthSamples + kBlock / 2) / kBlock * kBlock;
    if (off <= block) off = block + kBlock;
    noteOffs_.push_back({off, g, serial, static_cast<uint8_t>(key)});
  }
  return result;
}

int SynthChannels::FindGroup(int owner, int delay) const {
  for (int g = 0; g < kGroups; ++g) {
    const Group& grp = groups_[static_cast<size_t>(g)];
    if (grp.owner == owner && grp.delay == delay) return g;
  }
  return -1;
}

void SynthChannels::AssignGroup(int g, int owner, int delay, bool drums, int program) {
  Group& grp = groups_[static_cast<size_t>(g)];
  // The ring may still hold the last owner's final frames: the new delay would bring them out.
  std::fill(grp.left, grp.left + kHistoryFrames, 0.0f);
  std::fill(grp.right, grp.right + kHistoryFrames, 0.0f);
  grp.owner = owner;
  grp.delay = delay;
  ownerGroups_[static_cast<size_t>(owner)]++;
  fluid_synth_set_channel_type(synth_, g, drums ? CHANNEL_TYPE_DRUM : CHANNEL_TYPE_MELODIC);
  fluid_synth_program_select(synth_, g, soundFontId_, drums ? 128 : 0, program);
  int used = 0;
  for (const Group& other : groups_) used += other.owner >= 0;
  maxGroups_ = std::max(maxGroups_, used);
}

void SynthChannels::FreeGroup(int g) {
  Group& grp = groups_[static_cast<size_t>(g)];
  if (grp.owner < 0) return;
  ownerGroups_[static_cast<size_t>(grp.owner)]--;
  grp.owner = -1;
  for (size_t i = 0; i < noteOffs_.size();) {
    if (noteOffs_[i].group == g) {
      noteOffs_[i] = noteOffs_.back();
      noteOffs_.pop_back();
    } else {
      ++i;
    }
  }
}

void SynthChannels::Silence(int owner) {
  for (int g = 0; g < kGroups; ++g)
    if (groups_[static_cast<size_t>(g)].owner == owner) {
      fluid_synth_all_sounds_off(synth_, g);
      FreeGroup(g);
    }
}

void SynthChannels::SilenceAll() {
  for (int g = 0; g < kGroups; ++g)
    if (groups_[static_cast<size_t>(g)].owner >= 0) {
      if (synth_) fluid_synth_all_sounds_off(synth_, g);
      FreeGroup(g);
    }
  noteOffs_.clear();
}

void SynthChannels::AdvanceTo(int64_t until) {
  constexpr int64_t kMask = kHistoryFrames - 1;
  while (synthPos_ < until) {
    // Note-offs due at this block start go in before it is rendered.
    int64_t next = until;
    for (size_t i = 0; i < noteOffs_.size();) {
      const NoteOff& off = noteOffs_[i];
      if (off.synthTime <= synthPos_) {
        // Only the note it belongs to: the key may have been struck again since.
        if (keySerial_[static_cast<size_t>(off.group) * kKeys + off.key] == off.serial)
          fluid_synth_noteoff(synth_, off.group, off.key);
        noteOffs_[i] = noteOffs_.back();
        noteOffs_.pop_back();
        continue;
      }
      next = std::min(next, off.synthTime);
      ++i;
    }
    next = std::min(next, (synthPos_ | kMask) + 1);  // the ring's end
    const int64_t len = next - synthPos_;
    const int64_t at = synthPos_ & kMask;
    for (int g = 0; g < kGroups; ++g) {
      Group& grp = groups_[static_cast<size_t>(g)];
      if (grp.owner < 0) {
        fluidOut_[static_cast<size_t>(2 * g)] = nullptr;
        fluidOut_[static_cast<size_t>(2 * g + 1)] = nullptr;
        continue;
      }
      std::fill(grp.left + at, grp.left + at + len, 0.0f);
      std::fill(grp.right + at, grp.right + at + len, 0.0f);
      fluidOut_[static_cast<size_t>(2 * g)] = grp.left + at;
      fluidOut_[static_cast<size_t>(2 * g + 1)] = grp.right + at;
    }
    fluid_synth_process(synth_, static_cast<int>(len), 0, nullptr, 2 * kGroups, fluidOut_.data());
    synthPos_ = next;
  }
}

void SynthChannels::Reclaim() {
  fluid_synth_get_voicelist(synth_, voiceList_.data(), static_cast<int>(voiceList_.size()), -1);
  channelBusy_.fill(false);
  int voices = 0;
  for (fluid_voice_t* v : voiceList_) {
    if (!v) break;
    ++voices;
    const int channel = fluid_voice_get_channel(v);
    if (channel >= 0 && channel < kGroups) channelBusy_[static_cast<size_t>(channel)] = true;
  }
  maxVoices_ = std::max(maxVoices_, voices);
  for (int g = 0; g < kGroups; ++g)
    if (groups_[static_cast<size_t>(g)].owner >= 0 && !channelBusy_[static_cast<size_t>(g)])
      FreeGroup(g);
}

void SynthChannels::AddOwned(int owner, int64_t mix0, int64_t frames, float* left,
                             float* right) const {
  constexpr int64_t kMask = kHistoryFrames - 1;
  for (const Group& grp : groups_) {
    if (grp.owner != owner) continue;
    // Synthesizer time t comes out at mix time t + delay.
    for (int64_t k = 0; k < frames;) {
      const int64_t t = mix0 + k - grp.delay;
      const int64_t at = t & kMask;
      const int64_t run = std::min(frames - k, kHistoryFrames - at);
      for (int64_t j = 0; j < run; ++j) {
        left[k + j] += grp.left[at + j];
        right[k + j] += grp.right[at + j];
      }
      k += run;
    }
  }
}

}  // namespace platform::sound
