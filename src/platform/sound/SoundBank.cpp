/*
 * Places the beats and ticks of a piece on exact samples and turns names into list indexes;
 * parsing is handed on to SoundBankSchema. The lookups scan from the front and give the first
 * match or -1, so an index holds only for the bank it came from.
 */
#include "platform/sound/SoundBank.h"

#include "platform/sound/SoundBankSchema.h"

namespace platform::sound {
namespace {

template <class T>
int IndexOf(const std::vector<T>& items, std::string_view name) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].name == name) return static_cast<int>(i);
  return -1;
}

}  // namespace
int64_t SoundBank::Piece::BeatSample(int64_t k) const {
  // tempoMilli must be above 0, as it divides. At 93.7 beats per minute beat 1 is 30736 samples
  // after the entry and beat 2 is 61473, not 2 * 30736.
  return entrySample + RoundedRatio(k * kSamplesPerBeatNumerator, tempoMilli);
}

int64_t SoundBank::Piece::TickSample(int64_t t) const {
  // Tick k * ticksPerBeat is the same ratio as beat k, so both round to the same sample.
  return entrySample + RoundedRatio(t * kSamplesPerBeatNumerator, tempoMilli * ticksPerBeat);
}

std::optional<SoundBank> SoundBank::Parse(std::string_view text, std::string_view source,
                                          std::vector<std::string>& errors) {
  return SoundBankSchema::Parse(text, source, errors);
}

// LoadFile is SoundBankTables.cpp's: it takes the shipped bank from the prepared tables, and
// this file stays free of them for the build-time tool that writes those tables.

int SoundBank::FindEvent(std::string_view name) const {
  return IndexOf(events_, name);
}
int SoundBank::FindPiece(std::string_view name) const {
  return IndexOf(pieces_, name);
}
int SoundBank::FindParameter(std::string_view name) const {
  return IndexOf(parameters_, name);
}
int SoundBank::FindSwitch(std::string_view name) const {
  return IndexOf(switches_, name);
}
int SoundBank::FindBus(std::string_view name) const {
  return IndexOf(buses_, name);
}

int SoundBank::FindState(const SwitchGroup& group, std::string_view state) {
  for (size_t i = 0; i < group.states.size(); ++i)
    if (group.states[i] == state) return static_cast<int>(i);
  return -1;
}

}  // namespace platform::sound
