#include "platform/sound/StemMixer.h"

#include <algorithm>
#include <cmath>

namespace platform::sound {
namespace {

constexpr int64_t kLatencyFrames = SynthChannels::kBlockFrames;
constexpr float kRate = static_cast<float>(kSampleRate);
// The low-pass sweep: cutoff 300 Hz at 0, 22 kHz at 100, exponential in between.
constexpr float kSweepLowHz = 300.0f;
constexpr float kSweepHighHz = 22000.0f;
constexpr float kSweepQ = 0.707f;  // no resonant peak: every step down is darker
// The sweep's parameter glides with a time constant of 60 ms, recomputed every 32 frames:
// 1 - exp(-32 / (0.06 * 48000)) = 0.0110.
constexpr int64_t kSweepStep = 32;
constexpr float kSweepGlide = 0.0110f;
// Above this the sweep counts as at rest (its cutoff is then 21.9 kHz).
constexpr float kSweepRest = 99.9f;

}  // namespace

StemMixer::StemMixer()
    : stemL_(kChunkFrames), stemR_(kChunkFrames), mixL_(kChunkFrames), mixR_(kChunkFrames) {
  for (int b = 0; b < kMaxBuses; ++b) {
    busL_[static_cast<size_t>(b)].assign(kChunkFrames, 0.0f);
    busR_[static_cast<size_t>(b)].assign(kChunkFrames, 0.0f);
    // Starting at rest keeps the filter out of the path until the parameter first drops.
    busSweep_[static_cast<size_t>(b)] = 100.0f;
  }
}

void StemMixer::SetBank(const SoundBank* bank) {
  instances_ = {};
  busLevelSet_.fill(false);
  bank_ = bank;
}

int StemMixer::Allocate() {
  auto free = std::find_if(instances_.begin(), instances_.end(),
                           [](const StemInstance& i) { return !i.used; });
  if (free == instances_.end()) return -1;
  *free = StemInstance{};
  free->used = true;
  return static_cast<int>(free - instances_.begin());
}

int StemMixer::StartStem(int voice, int pieceIndex, const SoundBank::Piece& piece, int stem) {
  const int i = Allocate();
  if (i < 0) return -1;
  const SoundBank::Stem& s = piece.stems[static_cast<size_t>(stem)];
  StemInstance& inst = instance(i);
  inst.voice = voice;
  inst.piece = pieceIndex;
  inst.stem = stem;
  // Buses past the last slot share it: bus 9 lands in slot 7.
  inst.bus = std::min(piece.bus, kMaxBuses - 1);
  inst.parameter = s.parameter;
  inst.drums = s.drums;
  // Decibels to an amplitude factor: -6 dB gives about 0.5.
  inst.trim = std::pow(10.0f, s.gainDb / 20.0f);
  // The empty span makes ParameterGain fall back to the parameter's default. If the game's value
  // differs, the next MixStem schedules a ramp to it.
  inst.level.Jump(s.parameter >= 0 ? ParameterGain(s.parameter, {}) : 1.0f);
  return i;
}

// Only records the request; MixStem starts the ramp at frame `at`, or at its next frame if that
// has passed. A later call replaces one still waiting, and fading in also cancels the silencing.
// `at` must not be negative, since that means no fade is pending.
void StemMixer::FadeFrom(int i, int64_t at, bool out) {
  StemInstance& inst = instance(i);
  inst.fadeAt = at;
  inst.fadeTo = out ? 0.0f : 1.0f;
  inst.silenceAfterFade = out;
}

void StemMixer::Unfade(int i) {
  StemInstance& inst = instance(i);
  inst.fade.Jump(1.0f);
  inst.fadeAt = -1;
  inst.silenceAfterFade = false;
}

void StemMixer::ReleaseIdle(const OwnedSound& channels) {
  for (int i = 0; i < kMaxStems; ++i) {
    StemInstance& inst = instances_[static_cast<size_t>(i)];
    // A pending fade or level change holds the slot until Mix has passed its frame.
    if (inst.used && inst.voice < 0 && channels.channelsOf(i) == 0 && inst.fadeAt < 0 &&
        inst.levelAt < 0)
      inst.used = false;
  }
}

void StemMixer::Mix(int64_t first, int64_t frames, int64_t mix0, float* out,
                    std::span<const float> parameters, OwnedSound& channels,
                    StemObserver* observer) {
  std::fill(mixL_.begin(), mixL_.begin() + frames, 0.0f);
  std::fill(mixR_.begin(), mixR_.begin() + frames, 0.0f);
  busUsed_.fill(false);
  for (int i = 0; i < kMaxStems; ++i)
    if (instances_[static_cast<size_t>(i)].used)
      MixStem(i, first, frames, mix0, parameters, channels, observer);

  const size_t busCount = bank_ ? std::min(bank_->buses().size(), size_t{kMaxBuses}) : 0;
  for (size_t b = 0; b < busCount; ++b) {
    const SoundBank::Bus& bus = bank_->buses()[b];
    float* left = busL_[b].data();
    float* right = busR_[b].data();
    if (bus.lowpassParameter >= 0) {
      // The sweep keeps moving (and its filter keeps its state) even while the bus is quiet,
      // so the next note comes in at the filter's present colour.
      const float target = static_cast<size_t>(bus.lowpassParameter) < parameters.size()
                               ? parameters[static_cast<size_t>(bus.lowpassParameter)]
                               : 100.0f;
      if (!busUsed_[b]) {
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
      }
      for (int64_t at = 0; at < frames; at += kSweepStep) {
        const int64_t n = std::min(kSweepStep, frames - at);
        float& sweep = busSweep_[b];
        sweep += (target - sweep) * kSweepGlide;
        // At rest at 100 the filter is out of the path (bit-exact, and silence stays exactly
        // silent); it comes back in primed, so the switch does not step.
        if (target >= kSweepRest && sweep >= kSweepRest) {
          sweep = 100.0f;
          busFiltering_[b] = false;
          continue;
        }
        if (!busFiltering_[b]) {
          busFilter_[b].Prime(left[at], right[at]);
          busFiltering_[b] = true;
        }
        busFilter_[b].SetCutoff(LowPassCutoff(sweep), kSweepQ, kRate);
        busFilter_[b].Process(left + at, right + at, n);
      }
      busUsed_[b] = true;
    }
    if (!busUsed_[b]) continue;
    if (bus.volumeParameter >= 0) {
      GainRamp& level = busLevel_[b];
      const float gain = ParameterGain(bus.volumeParameter, parameters);
      // A bus's first sound starts at its volume: a ramp from full would let the first 10 ms
      // of the menu's theme through for a player who turned the music off.
      if (busLevelSet_[b]) {
        level.SetTarget(gain, kRampFrames);
      } else {
        level.Jump(gain);
        busLevelSet_[b] = true;
      }
      if (level.settled()) {
        const float g = level.value();
        if (g != 1.0f) {
          for (int64_t k = 0; k < frames; ++k) left[k] *= g;
          for (int64_t k = 0; k < frames; ++k) right[k] *= g;
        }
      } else {
        for (int64_t k = 0; k < frames; ++k) {
          const float g = level.Next();
          left[k] *= g;
          right[k] *= g;
        }
      }
    }
    for (int64_t k = 0; k < frames; ++k) {
      mixL_[static_cast<size_t>(k)] += left[k];
      mixR_[static_cast<size_t>(k)] += right[k];
    }
  }

  limitedFrames_ += limiter_.Process(mixL_.data(), mixR_.data(), frames);
  for (int64_t k = 0; k < frames; ++k) {
    const float l = mixL_[static_cast<size_t>(k)], r = mixR_[static_cast<size_t>(k)];
    peak_ = std::max(peak_, std::max(std::fabs(l), std::fabs(r)));
    if (out) {
      out[2 * k] += l;
      out[2 * k + 1] += r;
    }
  }
}

void StemMixer::MixStem(int instance, int64_t first, int64_t frames, int64_t mix0,
                        std::span<const float> params, OwnedSound& channels,
                        StemObserver* observer) {
  StemInstance& inst = instances_[static_cast<size_t>(instance)];
  // A change made at clock c is heard from the sound of sample c, that is from output c plus
  // the latency, like the notes.
  if (inst.parameter >= 0) {
    const float target = ParameterGain(inst.parameter, params);
    const float pending = inst.levelAt >= 0 ? inst.levelTo : inst.level.target();
    if (target != pending) {
      inst.levelAt = first + kLatencyFrames;
      inst.levelTo = target;
    }
  }
  const bool sounding = channels.channelsOf(instance) > 0;
  float* left = stemL_.data();
  float* right = stemR_.data();
  if (sounding) {
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    channels.AddOwned(instance, mix0, frames, left, right);
  }
  const auto startsIn = [&](int64_t at) { return at >= 0 && at < first + frames; };
  if (inst.level.settled() && inst.fade.settled() && !startsIn(inst.levelAt) &&
      !startsIn(inst.fadeAt)) {
    // Nothing moves in this chunk (the usual case): one gain, the same product per frame as
    // below, in a loop the compiler vectorises; a gain of exactly 1 changes nothing.
    const float g = inst.trim * inst.level.value() * inst.fade.value();
    if (sounding && g != 1.0f) {
      for (int64_t k = 0; k < frames; ++k) left[k] *= g;
      for (int64_t k = 0; k < frames; ++k) right[k] *= g;
    }
  } else {
    for (int64_t k = 0; k < frames; ++k) {
      if (inst.levelAt >= 0 && first + k >= inst.levelAt) {
        inst.level.SetTarget(inst.levelTo, kRampFrames);
        inst.levelAt = -1;
      }
      if (inst.fadeAt >= 0 && first + k >= inst.fadeAt) {
        inst.fade.SetTarget(inst.fadeTo, kRampFrames);
        inst.fadeAt = -1;
      }
      const float g = inst.trim * inst.level.Next() * inst.fade.Next();
      if (sounding) {
        left[k] *= g;
        right[k] *= g;
      }
    }
  }
  if (inst.silenceAfterFade && inst.fadeAt < 0 && inst.fade.settled() &&
      inst.fade.value() == 0.0f) {
    channels.Silence(instance);
    inst.silenceAfterFade = false;
  }
  if (!sounding) return;
  if (observer) {
    StemAudio audio;
    audio.piece = inst.piece;
    audio.stem = inst.stem;
    audio.voice = inst.voice;
    audio.soundSample = first - kLatencyFrames;
    audio.frames = frames;
    audio.left = left;
    audio.right = right;
    observer->OnStemAudio(audio);
  }
  const auto b = static_cast<size_t>(inst.bus);
  float* busLeft = busL_[b].data();
  float* busRight = busR_[b].data();
  if (!busUsed_[b]) {
    std::copy(left, left + frames, busLeft);
    std::copy(right, right + frames, busRight);
    busUsed_[b] = true;
  } else {
    for (int64_t k = 0; k < frames; ++k) {
      busLeft[k] += left[k];
      busRight[k] += right[k];
    }
  }
}

// An unknown parameter or a missing bank gives unity gain, and a value absent from `params` is
// taken as the default. With a range of 0 to 100, a value of 50 gives 0.5 squared, 0.25.
float StemMixer::ParameterGain(int parameter, std::span<const float> params) const {
  if (!bank_ || parameter < 0 || static_cast<size_t>(parameter) >= bank_->parameters().size())
    return 1.0f;
  const SoundBank::Parameter& p = bank_->parameters()[static_cast<size_t>(parameter)];
  const float value = static_cast<size_t>(parameter) < params.size()
                          ? params[static_cast<size_t>(parameter)]
                          : p.defaultValue;
  const float x = std::clamp((value - p.min) / (p.max - p.min), 0.0f, 1.0f);
  return x * x;
}

// Equal steps of the value multiply the cutoff by equal factors: 0, 25 and 50 give 300, about 878
// and about 2569 Hz.
float StemMixer::LowPassCutoff(float value) {
  const float x = std::clamp(value / 100.0f, 0.0f, 1.0f);
  return kSweepLowHz * std::pow(kSweepHighHz / kSweepLowHz, x);
}

}  // namespace platform::sound
