// The browser build's SynthChannels: FluidSynth is not built for the browser, so there is no
// synthesizer to lend channels from. Load says so in one (developer's) line and fails; the
// session then leaves SynthRenderer out (GameSession) and the page's music comes from the
// stems rendered at build time instead (WebAudio, StemPlayback). Every other call is what the
// class does while nothing is loaded.
#include "platform/sound/SynthChannels.h"

#include "engine/Log.h"

namespace platform::sound {

namespace {
constexpr engine::LogTopic kLog{"sound"};
}  // namespace

SynthChannels::SynthChannels() = default;
SynthChannels::~SynthChannels() = default;

bool SynthChannels::Load(const std::string& soundFont, const std::string& fix) {
  (void)soundFont;
  (void)fix;
  kLog.Info(
      "the browser build has no synthesizer; the page plays the stems rendered at build time");
  return false;
}

bool SynthChannels::UsePresets(std::vector<SoundFontSubset::Preset> presets) {
  (void)presets;
  return false;  // none is loaded
}

bool SynthChannels::HasProgram(bool drums, int program) const {
  (void)drums;
  (void)program;
  return true;  // none is loaded
}

SynthChannels::Start SynthChannels::StartNote(int owner, bool drums, int program, int64_t mixTime,
                                              int key, int velocity, int64_t lengthSamples) {
  (void)owner;
  (void)drums;
  (void)program;
  (void)mixTime;
  (void)key;
  (void)velocity;
  (void)lengthSamples;
  return Start::Dropped;
}

void SynthChannels::AdvanceTo(int64_t until) {
  (void)until;
}
void SynthChannels::Reclaim() {}
void SynthChannels::Silence(int owner) {
  (void)owner;
}
void SynthChannels::SilenceAll() {}

void SynthChannels::AddOwned(int owner, int64_t mix0, int64_t frames, float* left,
                             float* right) const {
  (void)owner;
  (void)mix0;
  (void)frames;
  (void)left;
  (void)right;
}

}  // namespace platform::sound
