#include "platform/sound/SoundEngine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "engine/Log.h"
#include "platform/AssetPath.h"

namespace platform::sound {
namespace {
constexpr engine::LogTopic kLog{"sound"};

std::string Quoted(std::string_view s) {
  return "\"" + std::string(s) + "\"";
}

// Lets bank() return a reference even when nothing is loaded. The object is made once and lives
// until the program ends.
const SoundBank& EmptyBank() {
  static const SoundBank empty;
  return empty;
}

}  // namespace

SoundEngine::SoundEngine() {
  sequencer_.SetListener(this);
  sequencer_.SetSpansWanted(false);  // OnSpan only renders: on with a renderer
  voiceSlot_.fill(-1);
  Publish();
}

SoundEngine::~SoundEngine() {
  // The World would otherwise go on pumping an engine that no longer exists.
  Detach();
}

std::string SoundEngine::DefaultBankPath() {
  return AssetPath("sound/bank.json").string();
}

bool SoundEngine::LoadBank(const std::string& path) {
  std::vector<std::string> errors;
  auto bank = SoundBank::LoadFile(path, errors);
  return InstallBank(std::move(bank), path, errors);
}

bool SoundEngine::LoadBank(const std::string& path, std::string_view fallbackJson) {
  std::vector<std::string> errors;
  auto bank = SoundBank::LoadFile(path, errors);
  if (bank || clockFromDevice_) return InstallBank(std::move(bank), path, errors);
  kLog.Error("Sound bank " + Quoted(path) +
             " not loaded (the problems below): the game plays on with the built-in copy of the "
             "bank, its beat and music as shipped, until the bank file is fixed.");
  for (const std::string& e : errors) kLog.Error(e);
  std::vector<std::string> fallbackErrors;
  InstallBank(SoundBank::Parse(fallbackJson, "built-in bank", fallbackErrors), "built-in bank",
              fallbackErrors);
  return false;
}

bool SoundEngine::LoadBankText(std::string_view json, std::string_view source) {
  std::vector<std::string> errors;
  auto bank = SoundBank::Parse(json, source, errors);
  return InstallBank(std::move(bank), std::string(source), errors);
}

bool SoundEngine::InstallBank(std::optional<SoundBank> bank, const std::string& source,
                              const std::vector<std::string>& errors) {
  if (clockFromDevice_) {
    kLog.Error("Sound bank " + Quoted(source) +
               " not loaded: an audio device is playing from the current bank; stop "
               "the audio output first, then load the bank.");
    return false;
  }
  // Whatever played belonged to the old sound project: forget it, its commands and its pending
  // callbacks. No other thread runs the clock now, so both sides are this thread's.
  sequencer_.SetBank(nullptr);
  commands_.Clear();
  queue_.Clear();
  postings_.Clear();
  voiceSlot_.fill(-1);
  slotRefs_ = {};
  slotMask_ = {};
  pendingReleases_ = 0;
  bank_ = std::move(bank);
  bankSource_ = source;
  sequencer_.SetBank(bank_ ? &*bank_ : nullptr);
  parameters_.clear();
  switchStates_.clear();
  postLog_.Reset(bank_ ? bank_->events().size() : 0);
  if (renderer_) renderer_->SetBank(bank_ ? &*bank_ : nullptr);

  if (!bank_) {
    renderParameters_.clear();
    Publish();
    kLog.Error("Sound bank " + Quoted(source) +
               " not loaded (the problems below): the game runs without sound and without music "
               "callbacks until the bank file is fixed.");
    for (const std::string& e : errors) kLog.Error(e);
    return false;
  }
  for (const auto& p : bank_->parameters()) parameters_.push_back(p.defaultValue);
  for (const auto& g : bank_->switches()) switchStates_.push_back(g.defaultState);
  renderParameters_ = parameters_;
  Publish();
  kLog.Info("Sound bank " + Quoted(source) + " loaded: " + std::to_string(bank_->events().size()) +
            " events, " + std::to_string(bank_->pieces().size()) + " pieces, " +
            std::to_string(bank_->parameters().size()) + " game parameters.");
  return true;
}

const SoundBank& SoundEngine::bank() const {
  return bank_ ? *bank_ : EmptyBank();
}

// ---- the frame loop

void SoundEngine::AttachTo(engine::World& world) {
  Detach();
  world.AddPump(this);
  world_ = &world;
  worldSerial_ = world.serial();
}

void SoundEngine::Detach() {
  // Only the current World can be reached safely, and only the one attached to: one that is gone
  // is not the current one, and a new World made at its address has another serial.
  if (world_ && engine::World::HasCurrent() && engine::World::Current().serial() == worldSerial_)
    engine::World::Current().RemovePump(this);
  world_ = nullptr;
}

void SoundEngine::Pump(double realDelta) {
  // A device that went away is noticed here, before this pump decides who moves the clock.
  if (deviceWatch_) deviceWatch_->CheckDevice();
  if (!clockFromDevice_) {
    const int64_t frames = nullOutput_.FramesFor(realDelta);
    if (frameSink_)
      RenderToSink(frames);
    else
      Advance(frames);
  }
  // Most frames queue nothing (two or three callbacks a beat, a beat every 30 frames).
  if (queue_.Front()) DeliverCallbacks();
}

void SoundEngine::RenderToSink(int64_t frames) {
  const int64_t latency = renderer_ ? renderer_->latencyFrames() : 0;
  while (frames > 0) {
    // The buffer holds one block, so longer stretches are cut up. If a block were 512 frames, 1200
    // frames would go out as 512, 512 and 176.
    const int64_t n = std::min(frames, kSinkBlockFrames);
    // Read before Advance moves the clock. The renderer's output lags by its latency, so a block
    // rendered at clock 0 with a latency of 256 frames is written at position -256.
    const int64_t first = sequencer_.clock();
    Advance(n, sinkBuffer_.data());
    frameSink_->Write(first - latency, sinkBuffer_.data(), n);
    frames -= n;
  }
}

void SoundEngine::Advance(int64_t frames, float* out) {
  if (frames <= 0) return;
  if (pendingReleases_) RetryReleases();
  if (commands_.Front()) ApplyCommands();
  if (out) std::fill(out, out + frames * kChannels, 0.0f);
  out_ = out;
  outFirstSample_ = sequencer_.clock();
  sequencer_.Advance(frames);
  out_ = nullptr;
  Publish();
}

void SoundEngine::DeliverCallbacks() {
  // A device renders ahead of what is heard, so its gate can hold callbacks back to a given
  // sample. Without a device or a gate, the largest possible sample lets everything through.
  const bool gated = clockFromDevice_ && releaseGate_;
  DeliverCallbacksUpTo(gated ? releaseGate_->ReleaseSample() : std::numeric_limits<int64_t>::max());
}

void SoundEngine::DeliverCallbacksUpTo(int64_t lastSample) {
  // Only what is queued now: what these callbacks cause waits for the next pump, so a callback
  // that posts again cannot keep this loop going.
  size_t due = queue_.size();
  QueuedCallback item;
  while (due-- > 0) {
    const QueuedCallback* front = queue_.Front();
    // Stops at the first item that is not due yet. Anything behind it waits too, which keeps
    // callbacks in the order they were queued.
    if (!front || front->sample > lastSample) break;
    queue_.Pop(item);
    if (item.slot < 0 || item.slot >= kMaxPostings) continue;
    if (item.releasesSlot) {
      // A slot's release is queued behind its callbacks, so the posting is still there for each of
      // them.
      postings_.Release(item.slot);
      continue;
    }
    // A copy: the callback may post, or load another bank, which would reset the slot.
    const std::shared_ptr<const EventPosting> posting = postings_.Get(item.slot);
    if (!posting) continue;
    // A post made with an empty owner handle has no object to outlive and still gets its
    // callbacks.
    if (!posting->owner.empty() && !posting->owner) continue;  // its object is gone
    CallbackInfo info;
    info.cookie = posting->cookie;
    info.owner = posting->owner;
    info.playingId = posting->id;
    info.sample = item.sample;
    info.sync = item.sync;
    posting->callback(item.kind, info);
  }
}

void SoundEngine::SetClockFromDevice(bool fromDevice) {
  // The device must have stopped calling Advance before this is given false, because the commands
  // left over are then applied on the calling thread. Switching to a device leaves waiting
  // commands for its first block.
  clockFromDevice_ = fromDevice;
  nullOutput_.Reset();
  // Back on the null output: what a device did not take yet is applied now.
  if (!fromDevice) ApplyCommands();
}

void SoundEngine::SetRenderer(SoundRenderer* renderer) {
  if (clockFromDevice_) {
    kLog.Error(
        "Sound renderer not changed: an audio device is playing through the current one; stop "
        "the audio output first.");
    return;
  }
  renderer_ = renderer;
  sequencer_.SetNotesWanted(renderer != nullptr);
  sequencer_.SetSpansWanted(renderer != nullptr);
  if (renderer_) renderer_->SetBank(bank_ ? &*bank_ : nullptr);
}

void SoundEngine::SetFrameSink(FrameSink* sink) {
  // A null sink leaves the buffer empty and sends Pump back to the plain advance.
  frameSink_ = sink;
  sinkBuffer_.assign(sink ? static_cast<size_t>(kSinkBlockFrames * kChannels) : 0, 0.0f);
}

// ---- whoever advances the clock

void SoundEngine::ApplyCommands() {
  EngineCommand c;
  bool any = false;
  while (commands_.Pop(c)) {
    any = true;
    switch (c.kind) {
      case EngineCommand::Kind::BeginPost:
        slotRefs_[static_cast<size_t>(c.slot)] = 1;
        slotMask_[static_cast<size_t>(c.slot)] = c.mask;
        break;
      case EngineCommand::Kind::Play: {
        if (!bank_) break;
        ResetPieceParameters(c.index, renderParameters_);
        const int voice = sequencer_.Play(c.index, c.id);
        if (voice >= 0 && c.slot >= 0) {
          voiceSlot_[static_cast<size_t>(voice)] = c.slot;
          slotRefs_[static_cast<size_t>(c.slot)]++;
        }
        break;
      }
      case EngineCommand::Kind::EndPost:
        DropSlotRef(c.slot);
        break;
      case EngineCommand::Kind::PauseBus:
        sequencer_.PauseBus(c.index);
        break;
      case EngineCommand::Kind::ResumeBus:
        sequencer_.ResumeBus(c.index);
        break;
      case EngineCommand::Kind::StopBus:
        sequencer_.StopBus(c.index);
        break;
      case EngineCommand::Kind::StopBusWithEndings:
        StopBusWithEndings(c.index, c.id);
        break;
      case EngineCommand::Kind::SetParameter:
        if (c.index >= 0 && static_cast<size_t>(c.index) < renderParameters_.size())
          renderParameters_[static_cast<size_t>(c.index)] = c.value;
        break;
    }
  }
  if (any) Publish();
}

void SoundEngine::StopBusWithEndings(int bus, PlayingId id) {
  if (!bank_) return;
  // The endings of the pieces that sound now (not the paused ones: a run that froze ends in
  // silence), started on the very sample their pieces stop. An ending reports nothing.
  std::array<int, Sequencer::kMaxVoices> endings{};
  size_t count = 0;
  for (int i = 0; i < Sequencer::kMaxVoices; ++i) {
    const Sequencer::Voice& v = sequencer_.voice(i);
    if (!v.active || v.paused || v.piece < 0) continue;
    const SoundBank::Piece& piece = bank_->pieces()[static_cast<size_t>(v.piece)];
    if (piece.bus == bus && piece.ending >= 0) endings[count++] = piece.ending;
  }
  sequencer_.StopBus(bus);
  for (size_t k = 0; k < count; ++k) {
    ResetPieceParameters(endings[k], renderParameters_);
    sequencer_.Play(endings[k], id);
  }
}

// A negative slot belongs to a post without callbacks and is ignored. The last reference does not
// free the slot here, since the postings belong to the game's side; it queues a release that
// DeliverCallbacksUpTo carries out.
void SoundEngine::DropSlotRef(int32_t slot) {
  if (slot < 0 || slot >= kMaxPostings) return;
  if (--slotRefs_[static_cast<size_t>(slot)] > 0) return;
  QueuedCallback release;
  release.sample = sequencer_.clock();
  release.slot = slot;
  release.releasesSlot = true;
  // When the queue is full the release is remembered as one bit per slot, slot 5 as the value 32,
  // so the 64 bits must cover every slot number.
  if (!queue_.Push(release)) pendingReleases_ |= uint64_t{1} << static_cast<unsigned>(slot);
}

void SoundEngine::RetryReleases() {
  while (pendingReleases_) {
    // Takes the lowest waiting slot. Binary 101000 gives slot 3, and clearing the lowest bit
    // afterwards leaves 100000 for slot 5.
    const int slot = std::countr_zero(pendingReleases_);
    QueuedCallback release;
    release.sample = sequencer_.clock();
    release.slot = slot;
    release.releasesSlot = true;
    // Still full: the bit stays set and the next advance tries again.
    if (!queue_.Push(release)) return;
    pendingReleases_ &= pendingReleases_ - 1;
  }
}

void SoundEngine::Publish() {
  // Between two changes of the voices every running voice moves on with the clock, so a copy
  // taken at the last change still tells every position (playing() adds the clock's progress
  // since). A 120 BPM piece changes its voices at its beats and bars, about 2 frames in 30:
  // the rest publish the clock alone.
  if (sequencer_.changes() == publishedChanges_) {
    clock_.store(sequencer_.clock(), std::memory_order_release);
    return;
  }
  publishedChanges_ = sequencer_.changes();
  Published& p = published_.Back();
  p.clock = sequencer_.clock();
  // Voices past the span were never played (each of the three copies holds them as a
  // VoiceView{} starts); the span never shrinks, so a voice a new bank forgot is copied as
  // reset into every copy too. Two or three voices a frame instead of 16.
  publishSpan_ = std::max(publishSpan_, sequencer_.voiceSpan());
  for (int i = 0; i < publishSpan_; ++i) {
    const Sequencer::Voice& v = sequencer_.voice(i);
    VoiceView& view = p.voices[static_cast<size_t>(i)];
    view.active = v.active;
    view.paused = v.paused;
    view.piece = v.piece;
    view.id = v.playingId;
    view.serial = v.serial;
    view.position = v.position;
    view.pass = v.pass;
  }
  published_.Publish();
  clock_.store(p.clock, std::memory_order_release);
}

void SoundEngine::OnCue(const SequencerCue& cue) {
  if (renderer_) renderer_->OnCue(cue);
  // Finished has to count as a callback kind, or the slot release at the end of this method would
  // not be reached.
  if (!IsCallbackKind(cue.kind)) return;
  // A reference, because a finished voice must give up its slot below.
  int32_t& slot = voiceSlot_[static_cast<size_t>(cue.voice)];
  if (slot >= 0) {
    const SoundBank::Piece& piece = bank_->pieces()[static_cast<size_t>(cue.piece)];
    // Cue kinds double as mask bits and as the values of CallbackKind, so the three must keep the
    // same numbers. A callback needs the bit in both masks: the post must have asked for it and
    // the piece must report it.
    const uint32_t bit = static_cast<uint32_t>(cue.kind);
    if ((slotMask_[static_cast<size_t>(slot)] & bit) && (piece.reports & bit)) {
      QueuedCallback item;
      item.sample = cue.sample;
      item.kind = static_cast<CallbackKind>(bit);
      item.sync.beatDuration = piece.beatSeconds;
      // At 120 beats a minute a beat lasts 0.5 seconds, so a bar of four lasts 2.
      item.sync.barDuration = piece.beatSeconds * static_cast<float>(piece.beatsPerBar);
      // Counted from the entry cue and negative before it. Position 72000 with the entry at 24000
      // gives 48000 samples, which is 1000 milliseconds.
      item.sync.positionSamples = cue.position - piece.entrySample;
      // 48000 samples a second: 48 samples a millisecond.
      item.sync.positionMs = static_cast<int32_t>(item.sync.positionSamples / 48);
      item.sync.activeDurationMs = static_cast<int32_t>(piece.activeSamples() / 48);
      item.sync.beat = cue.beat;
      item.sync.bar = cue.bar;
      item.sync.pass = cue.pass;
      item.sync.piece = cue.piece;
      item.slot = slot;
      queue_.Push(item);
    }
  }
  if (cue.kind == CueKind::Finished && slot >= 0) {
    const int32_t done = slot;
    // The voice lets go of the slot before the reference is dropped, so it cannot report to a
    // later post that gets the same slot. The Finished callback was queued above and therefore
    // precedes the release.
    slot = -1;
    DropSlotRef(done);
  }
}

void SoundEngine::OnSpan(int64_t firstSample, int64_t frames) {
  if (!renderer_) return;
  // The sequencer may split a block into several spans. One that starts 100 frames into the block
  // is written 100 times kChannels floats into the buffer. Without a buffer the renderer is still
  // called, with null.
  float* out = out_ ? out_ + (firstSample - outFirstSample_) * kChannels : nullptr;
  renderer_->Render(firstSample, frames, out, renderParameters_);
}

// ---- what the game calls

PlayingId SoundEngine::Post(std::string_view event, engine::ObjectHandle owner) {
  // An empty mask and no callback mean that the post takes no slot.
  return Post(event, owner, 0, nullptr, Cookie());
}

PlayingId SoundEngine::Post(std::string_view event, engine::ObjectHandle owner,
                            uint32_t callbackMask, SoundCallback callback, std::string cookie) {
  // The text is moved once into a shared constant string, the form the next overload takes.
  return Post(event, owner, callbackMask, std::move(callback),
              std::make_shared<const std::string>(std::move(cookie)));
}

PlayingId SoundEngine::Post(std::string_view event, engine::ObjectHandle owner,
                            uint32_t callbackMask, SoundCallback callback, Cookie cookie) {
  const int index = bank_ ? bank_->FindEvent(event) : -1;
  if (index < 0) {
    kLog.Error("Sound event " + Quoted(event) +
               (bank_ ? " is not in the sound bank " + Quoted(bankSource_) +
                            ": nothing was played; add the event to the bank or fix the name."
                      : " was not played: no sound bank is loaded (see the bank error above)."));
    return 0;
  }
  const SoundBank::Event& ev = bank_->events()[static_cast<size_t>(index)];

  // A slot for the callbacks, if any were asked for.
  int32_t slot = -1;
  if (callback && callbackMask != 0) {
    slot = postings_.FreeSlot();
    if (slot < 0)
      kLog.Error("Sound event " + Quoted(event) +
                 " played without callbacks: " + std::to_string(kMaxPostings) +
                 " posts with callbacks are still alive; deliver callbacks (pump the "
                 "engine) so that finished pieces free theirs.");
  }

  // Every action as a command, sent all or none.
  std::array<EngineCommand, 2 + 16> commands{};
  size_t count = 0;
  const PlayingId id = nextId_;
  if (slot >= 0) {
    commands[count].kind = EngineCommand::Kind::BeginPost;
    commands[count].slot = slot;
    commands[count].mask = callbackMask;
    ++count;
  }
  // The pieces this post starts: at most one per action, and the actions fit `commands`.
  std::array<int, 16> started{};
  size_t startedCount = 0;
  for (const SoundBank::Action& action : ev.actions) {
    if (count + 2 > commands.size()) {
      kLog.Error("Sound event " + Quoted(event) +
                 " has more than 16 actions: the rest were not played; split it.");
      break;
    }
    EngineCommand& c = commands[count++];
    c.slot = slot;
    c.id = id;
    switch (action.kind) {
      case SoundBank::ActionKind::Play:
        c.kind = EngineCommand::Kind::Play;
        c.index = action.piece;
        started[startedCount++] = action.piece;
        break;
      case SoundBank::ActionKind::PlayBySwitch: {
        const int state = switchStates_[static_cast<size_t>(action.switchGroup)];
        c.kind = EngineCommand::Kind::Play;
        c.index = action.pieceForState[static_cast<size_t>(state)];
        started[startedCount++] = c.index;
        break;
      }
      case SoundBank::ActionKind::Pause:
        c.kind = EngineCommand::Kind::PauseBus;
        c.index = action.bus;
        break;
      case SoundBank::ActionKind::Resume:
        c.kind = EngineCommand::Kind::ResumeBus;
        c.index = action.bus;
        break;
      case SoundBank::ActionKind::Stop:
        c.kind = action.withEndings ? EngineCommand::Kind::StopBusWithEndings
                                    : EngineCommand::Kind::StopBus;
        c.index = action.bus;
        break;
    }
  }
  if (slot >= 0) {
    commands[count].kind = EngineCommand::Kind::EndPost;
    commands[count].slot = slot;
    ++count;
  }
  if (!Send(std::span<const EngineCommand>(commands.data(), count))) {
    kLog.Error("Sound event " + Quoted(event) +
               " was not played: the audio device has not taken the last " +
               std::to_string(commands_.size()) + " changes (is it stalled?).");
    return 0;
  }

  nextId_++;
  if (nextId_ == 0) nextId_ = 1;
  if (slot >= 0)
    postings_.Fill(slot, id, index, owner, callbackMask, std::move(callback), std::move(cookie));
  // The game's view of the parameters follows the pieces' resets at once.
  for (size_t i = 0; i < startedCount; ++i) ResetPieceParameters(started[i], parameters_);
  postLog_.Add(index, id, clock());
  if (!clockFromDevice_) ApplyCommands();
  return id;
}

void SoundEngine::ResetPieceParameters(int piece, std::vector<float>& values) const {
  // Every piece starts with its instruments at their defaults (full volume): a hit or miss of
  // the last piece does not carry over into the next.
  if (piece < 0 || static_cast<size_t>(piece) >= bank_->pieces().size()) return;
  // Stems without a parameter are skipped. Stems that share one set it to the same default, so
  // their order does not matter.
  for (const SoundBank::Stem& stem : bank_->pieces()[static_cast<size_t>(piece)].stems)
    if (stem.parameter >= 0 && static_cast<size_t>(stem.parameter) < values.size())
      values[static_cast<size_t>(stem.parameter)] =
          bank_->parameters()[static_cast<size_t>(stem.parameter)].defaultValue;
}

// Room is checked for the whole batch before the first push, so no half of a post can get through.
// With a capacity of 64 and 60 waiting, four commands fit and five are all refused.
bool SoundEngine::Send(std::span<const EngineCommand> commands) {
  if (commands.empty()) return true;
  // Only this thread pushes, so the room seen here can only grow before the pushes.
  if (commands_.size() + commands.size() > commands_.capacity()) return false;
  for (const EngineCommand& c : commands) commands_.Push(c);
  return true;
}

bool SoundEngine::SetParameter(std::string_view name, float value) {
  const int index = bank_ ? bank_->FindParameter(name) : -1;
  if (index < 0) {
    kLog.Error("Game parameter " + Quoted(name) + " is not in the sound bank: nothing " +
               "changed; add it to the bank's \"parameters\" or fix the name.");
    return false;
  }
  // Tested before the clamp, whose comparisons are all false for NaN and would let it through.
  if (std::isnan(value)) {
    kLog.Error("Game parameter " + Quoted(name) +
               " was given NaN: nothing changed; pass a number from its range.");
    return false;
  }
  const SoundBank::Parameter& p = bank_->parameters()[static_cast<size_t>(index)];
  // A value out of range is still a success: 130 in a range of 0 to 100 sets 100, logs a warning
  // and returns true.
  const float clamped = std::clamp(value, p.min, p.max);
  if (clamped != value)
    kLog.Warning("Game parameter " + Quoted(name) + " set to " + std::to_string(value) +
                 ", outside " + std::to_string(p.min) + ".." + std::to_string(p.max) +
                 ": clamped to " + std::to_string(clamped) + ".");
  EngineCommand c;
  c.kind = EngineCommand::Kind::SetParameter;
  c.index = index;
  c.value = clamped;
  if (!Send(std::span<const EngineCommand>(&c, 1))) {
    kLog.Error("Game parameter " + Quoted(name) +
               " not changed: the audio device has not taken the last changes (is it "
               "stalled?).");
    return false;
  }
  // Changed only after the command was sent, so a refused change does not leave the game's value
  // ahead of the one used for rendering.
  parameters_[static_cast<size_t>(index)] = clamped;
  if (!clockFromDevice_) ApplyCommands();
  return true;
}

bool SoundEngine::SetSwitch(std::string_view group, std::string_view state) {
  const int g = bank_ ? bank_->FindSwitch(group) : -1;
  if (g < 0) {
    kLog.Error("Switch group " + Quoted(group) + " is not in the sound bank: nothing " +
               "changed; add it to the bank's \"switches\" or fix the name.");
    return false;
  }
  const SoundBank::SwitchGroup& sg = bank_->switches()[static_cast<size_t>(g)];
  const int s = SoundBank::FindState(sg, state);
  if (s < 0) {
    std::string known;
    for (const std::string& st : sg.states) known += (known.empty() ? "" : ", ") + Quoted(st);
    kLog.Error("Switch group " + Quoted(group) + " has no state " + Quoted(state) + ": it stays " +
               Quoted(sg.states[static_cast<size_t>(switchStates_[static_cast<size_t>(g)])]) +
               "; use one of " + known + ".");
    return false;
  }
  // No command is needed, because Post looks the state up when it builds its batch. Pieces already
  // playing or posted keep their choice.
  switchStates_[static_cast<size_t>(g)] = s;
  return true;
}

// ---- read access

std::optional<float> SoundEngine::parameter(std::string_view name) const {
  const int index = bank_ ? bank_->FindParameter(name) : -1;
  if (index < 0) return std::nullopt;
  // This is the game's own value, which may be ahead of what a device has rendered.
  return parameters_[static_cast<size_t>(index)];
}

std::string_view SoundEngine::switchState(std::string_view group) const {
  const int g = bank_ ? bank_->FindSwitch(group) : -1;
  if (g < 0) return {};
  // The view points into the bank's text, so it must not be kept past the next bank change.
  return bank_->switches()[static_cast<size_t>(g)]
      .states[static_cast<size_t>(switchStates_[static_cast<size_t>(g)])];
}

std::optional<SoundEngine::PlayingPiece> SoundEngine::playing(std::string_view bus) const {
  const int b = bank_ ? bank_->FindBus(bus) : -1;
  if (b < 0) return std::nullopt;
  // The clock first: a copy published before a clock it has seen is the one read (or a newer
  // one), so no running voice is told further than the clock has gone.
  const int64_t clockNow = clock();
  const Published& now = published_.Read();
  const VoiceView* newest = nullptr;
  for (const VoiceView& v : now.voices) {
    if (!v.active || v.piece < 0 || static_cast<size_t>(v.piece) >= bank_->pieces().size() ||
        bank_->pieces()[static_cast<size_t>(v.piece)].bus != b)
      continue;
    if (!newest || v.serial > newest->serial) newest = &v;
  }
  if (!newest) return std::nullopt;
  const SoundBank::Piece& piece = bank_->pieces()[static_cast<size_t>(newest->piece)];
  PlayingPiece result;
  result.piece = newest->piece;
  result.name = piece.name;
  result.id = newest->id;
  const int64_t moved = newest->paused || clockNow < now.clock ? 0 : clockNow - now.clock;
  result.position = newest->position + moved;
  result.positionFromEntry = result.position - piece.entrySample;
  result.pass = newest->pass;
  result.paused = newest->paused;
  return result;
}

uint64_t SoundEngine::postCount(std::string_view event) const {
  return postLog_.count(bank_ ? bank_->FindEvent(event) : -1);
}

const SoundEngine::PostRecord* SoundEngine::recentPost(size_t back) const {
  return postLog_.recent(back);
}

}  // namespace platform::sound
