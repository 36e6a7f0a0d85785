#include "platform/sound/SoundEngine.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"

#ifndef BEATSWEEP_ASSET_DIR
#define BEATSWEEP_ASSET_DIR "assets"
#endif

namespace platform::sound {
namespace {

std::string Quoted(std::string_view s) {
  return "\"" + std::string(s) + "\"";
}

const SoundBank& EmptyBank() {
  static const SoundBank empty;
  return empty;
}

}  // namespace

SoundEngine::SoundEngine() {
  sequencer_.SetListener(this);
}

SoundEngine::~SoundEngine() {
  Detach();
}

std::string SoundEngine::DefaultBankPath() {
  return std::string(BEATSWEEP_ASSET_DIR) + "/sound/bank.json";
}

bool SoundEngine::LoadBank(const std::string& path) {
  std::vector<std::string> errors;
  auto bank = SoundBank::LoadFile(path, errors);
  return InstallBank(std::move(bank), path, errors);
}

bool SoundEngine::LoadBankText(std::string_view json, std::string_view source) {
  std::vector<std::string> errors;
  auto bank = SoundBank::Parse(json, source, errors);
  return InstallBank(std::move(bank), std::string(source), errors);
}

bool SoundEngine::InstallBank(std::optional<SoundBank> bank, const std::string& source,
                              const std::vector<std::string>& errors) {
  std::lock_guard lock(mutex_);
  // Whatever played belonged to the old sound project: forget it, and its pending callbacks.
  sequencer_.SetBank(nullptr);
  voicePostings_ = {};
  QueuedCallback drained;
  while (queue_.Pop(drained)) {
  }
  bank_ = std::move(bank);
  bankSource_ = source;
  sequencer_.SetBank(bank_ ? &*bank_ : nullptr);
  parameters_.clear();
  switchStates_.clear();
  postCounts_.assign(bank_ ? bank_->events().size() : 0, 0);
  postLog_ = {};
  totalPosts_ = 0;
  if (renderer_) renderer_->SetBank(bank_ ? &*bank_ : nullptr);

  if (!bank_) {
    engine::Log::Error("Sound bank " + Quoted(source) + " not loaded (" +
                       std::to_string(errors.size()) +
                       " problem(s) below): the game runs without sound and without music "
                       "callbacks until the bank file is fixed.");
    for (const std::string& e : errors) engine::Log::Error("Sound bank: " + e);
    return false;
  }
  for (const auto& p : bank_->parameters()) parameters_.push_back(p.defaultValue);
  for (const auto& g : bank_->switches()) switchStates_.push_back(g.defaultState);
  engine::Log::Info("Sound bank " + Quoted(source) +
                    " loaded: " + std::to_string(bank_->events().size()) + " events, " +
                    std::to_string(bank_->pieces().size()) + " pieces, " +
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
}

void SoundEngine::Detach() {
  // Only the current World can be reached safely; one that is gone is not the current one
  // (and a new World at the same address simply has no such pump to remove).
  if (world_ && engine::World::HasCurrent() && &engine::World::Current() == world_)
    world_->RemovePump(this);
  world_ = nullptr;
}

void SoundEngine::Pump(double realDelta) {
  if (!clockFromDevice_) Advance(nullOutput_.FramesFor(realDelta));
  DeliverCallbacks();
}

void SoundEngine::Advance(int64_t frames, float* out) {
  if (frames <= 0) return;
  std::lock_guard lock(mutex_);
  if (out) std::fill(out, out + frames * kChannels, 0.0f);
  out_ = out;
  outFirstSample_ = sequencer_.clock();
  sequencer_.Advance(frames);
  out_ = nullptr;
}

void SoundEngine::DeliverCallbacks() {
  // Only what is queued now: what these callbacks cause waits for the next pump, so a callback
  // that posts again cannot keep this loop going.
  size_t due = queue_.size();
  QueuedCallback item;
  while (due-- > 0 && queue_.Pop(item)) {
    const EventPosting& posting = *item.posting;
    if (!posting.gameObject.empty() && !posting.gameObject) continue;  // its object is gone
    CallbackInfo info;
    info.cookie = posting.cookie;
    info.gameObject = posting.gameObject;
    info.playingId = posting.id;
    info.sample = item.sample;
    info.sync = item.sync;
    posting.callback(item.kind, info);
  }
  item.posting.reset();
}

void SoundEngine::SetClockFromDevice(bool fromDevice) {
  std::lock_guard lock(mutex_);
  clockFromDevice_ = fromDevice;
  nullOutput_.Reset();
}

void SoundEngine::SetRenderer(SoundRenderer* renderer) {
  std::lock_guard lock(mutex_);
  renderer_ = renderer;
  sequencer_.SetNotesWanted(renderer != nullptr);
  if (renderer_) renderer_->SetBank(bank_ ? &*bank_ : nullptr);
}

void SoundEngine::OnCue(const SequencerCue& cue) {
  if (renderer_) renderer_->OnCue(cue);
  if (!IsCallbackKind(cue.kind)) return;
  auto& posting = voicePostings_[static_cast<size_t>(cue.voice)];
  if (posting) {
    const SoundBank::Piece& piece = bank_->pieces()[static_cast<size_t>(cue.piece)];
    const uint32_t bit = static_cast<uint32_t>(cue.kind);
    if ((posting->mask & bit) && (piece.reports & bit)) {
      QueuedCallback item;
      item.sample = cue.sample;
      item.kind = static_cast<CallbackKind>(bit);
      item.sync.beatDuration = piece.beatSeconds;
      item.sync.barDuration = piece.beatSeconds * static_cast<float>(piece.beatsPerBar);
      item.sync.positionSamples = cue.position - piece.entrySample;
      // 48000 samples a second: 48 samples a millisecond.
      item.sync.positionMs = static_cast<int32_t>(item.sync.positionSamples / 48);
      item.sync.activeDurationMs = static_cast<int32_t>(piece.activeSamples() / 48);
      item.sync.beat = cue.beat;
      item.sync.bar = cue.bar;
      item.sync.pass = cue.pass;
      item.sync.piece = cue.piece;
      item.posting = posting;
      queue_.Push(std::move(item));
    }
  }
  if (cue.kind == CueKind::Finished) posting.reset();
}

void SoundEngine::OnSpan(int64_t firstSample, int64_t frames) {
  if (!renderer_) return;
  float* out = out_ ? out_ + (firstSample - outFirstSample_) * kChannels : nullptr;
  renderer_->Render(firstSample, frames, out, parameters_);
}

// ---- what the game calls

PlayingId SoundEngine::Post(std::string_view event, engine::ObjectHandle gameObject) {
  return Post(event, gameObject, 0, nullptr, Cookie());
}

PlayingId SoundEngine::Post(std::string_view event, engine::ObjectHandle gameObject,
                            uint32_t callbackMask, SoundCallback callback, std::string cookie) {
  return Post(event, gameObject, callbackMask, std::move(callback),
              std::make_shared<const std::string>(std::move(cookie)));
}

PlayingId SoundEngine::Post(std::string_view event, engine::ObjectHandle gameObject,
                            uint32_t callbackMask, SoundCallback callback, Cookie cookie) {
  std::lock_guard lock(mutex_);
  const int index = bank_ ? bank_->FindEvent(event) : -1;
  if (index < 0) {
    engine::Log::Error(
        "Sound event " + Quoted(event) +
        (bank_ ? " is not in the sound bank " + Quoted(bankSource_) +
                     ": nothing was played; add the event to the bank or fix the name."
               : " was not played: no sound bank is loaded (see the bank error above)."));
    return 0;
  }
  const PlayingId id = nextId_++;
  if (nextId_ == 0) nextId_ = 1;
  std::shared_ptr<const EventPosting> posting;
  if (callback && callbackMask != 0) {
    auto p = std::make_shared<EventPosting>();
    p->id = id;
    p->event = index;
    p->gameObject = gameObject;
    p->mask = callbackMask;
    p->callback = std::move(callback);
    p->cookie = std::move(cookie);
    posting = std::move(p);
  }
  for (const SoundBank::Action& action : bank_->events()[static_cast<size_t>(index)].actions) {
    switch (action.kind) {
      case SoundBank::ActionKind::Play:
        StartPiece(action.piece, id, posting);
        break;
      case SoundBank::ActionKind::PlayBySwitch: {
        const int state = switchStates_[static_cast<size_t>(action.switchGroup)];
        StartPiece(action.pieceForState[static_cast<size_t>(state)], id, posting);
        break;
      }
      case SoundBank::ActionKind::Pause:
        sequencer_.PauseBus(action.bus);
        break;
      case SoundBank::ActionKind::Resume:
        sequencer_.ResumeBus(action.bus);
        break;
      case SoundBank::ActionKind::Stop:
        sequencer_.StopBus(action.bus);
        break;
    }
  }
  postCounts_[static_cast<size_t>(index)]++;
  postLog_[totalPosts_ % kPostLogSize] = {index, id, sequencer_.clock()};
  totalPosts_++;
  return id;
}

void SoundEngine::StartPiece(int piece, PlayingId id,
                             const std::shared_ptr<const EventPosting>& posting) {
  // Every piece starts with its instruments at their defaults (full volume): a hit or miss of
  // the last piece does not carry over into the next.
  for (const SoundBank::Stem& stem : bank_->pieces()[static_cast<size_t>(piece)].stems)
    if (stem.parameter >= 0)
      parameters_[static_cast<size_t>(stem.parameter)] =
          bank_->parameters()[static_cast<size_t>(stem.parameter)].defaultValue;
  const int voice = sequencer_.Play(piece, id);
  if (voice >= 0) voicePostings_[static_cast<size_t>(voice)] = posting;
}

bool SoundEngine::SetParameter(std::string_view name, float value) {
  std::lock_guard lock(mutex_);
  const int index = bank_ ? bank_->FindParameter(name) : -1;
  if (index < 0) {
    engine::Log::Error("Game parameter " + Quoted(name) + " is not in the sound bank: nothing " +
                       "changed; add it to the bank's \"parameters\" or fix the name.");
    return false;
  }
  if (std::isnan(value)) {
    engine::Log::Error("Game parameter " + Quoted(name) +
                       " was given NaN: nothing changed; pass a number from its range.");
    return false;
  }
  const SoundBank::Parameter& p = bank_->parameters()[static_cast<size_t>(index)];
  const float clamped = std::clamp(value, p.min, p.max);
  if (clamped != value)
    engine::Log::Warning("Game parameter " + Quoted(name) + " set to " + std::to_string(value) +
                         ", outside " + std::to_string(p.min) + ".." + std::to_string(p.max) +
                         ": clamped to " + std::to_string(clamped) + ".");
  parameters_[static_cast<size_t>(index)] = clamped;
  return true;
}

bool SoundEngine::SetSwitch(std::string_view group, std::string_view state) {
  std::lock_guard lock(mutex_);
  const int g = bank_ ? bank_->FindSwitch(group) : -1;
  if (g < 0) {
    engine::Log::Error("Switch group " + Quoted(group) + " is not in the sound bank: nothing " +
                       "changed; add it to the bank's \"switches\" or fix the name.");
    return false;
  }
  const SoundBank::SwitchGroup& sg = bank_->switches()[static_cast<size_t>(g)];
  const int s = SoundBank::FindState(sg, state);
  if (s < 0) {
    std::string known;
    for (const std::string& st : sg.states) known += (known.empty() ? "" : ", ") + Quoted(st);
    engine::Log::Error(
        "Switch group " + Quoted(group) + " has no state " + Quoted(state) + ": it stays " +
        Quoted(sg.states[static_cast<size_t>(switchStates_[static_cast<size_t>(g)])]) +
        "; use one of " + known + ".");
    return false;
  }
  switchStates_[static_cast<size_t>(g)] = s;
  return true;
}

// ---- read access

int64_t SoundEngine::clock() const {
  std::lock_guard lock(mutex_);
  return sequencer_.clock();
}

std::optional<float> SoundEngine::parameter(std::string_view name) const {
  std::lock_guard lock(mutex_);
  const int index = bank_ ? bank_->FindParameter(name) : -1;
  if (index < 0) return std::nullopt;
  return parameters_[static_cast<size_t>(index)];
}

std::string_view SoundEngine::switchState(std::string_view group) const {
  std::lock_guard lock(mutex_);
  const int g = bank_ ? bank_->FindSwitch(group) : -1;
  if (g < 0) return {};
  return bank_->switches()[static_cast<size_t>(g)]
      .states[static_cast<size_t>(switchStates_[static_cast<size_t>(g)])];
}

std::optional<SoundEngine::PlayingPiece> SoundEngine::playing(std::string_view bus) const {
  std::lock_guard lock(mutex_);
  const int b = bank_ ? bank_->FindBus(bus) : -1;
  const int voice = b >= 0 ? sequencer_.NewestOnBus(b) : -1;
  if (voice < 0) return std::nullopt;
  const Sequencer::Voice& v = sequencer_.voice(voice);
  const SoundBank::Piece& piece = bank_->pieces()[static_cast<size_t>(v.piece)];
  PlayingPiece result;
  result.piece = v.piece;
  result.name = piece.name;
  result.id = v.playingId;
  result.position = v.position;
  result.positionFromEntry = v.position - piece.entrySample;
  result.pass = v.pass;
  result.paused = v.paused;
  return result;
}

uint64_t SoundEngine::postCount(std::string_view event) const {
  std::lock_guard lock(mutex_);
  const int index = bank_ ? bank_->FindEvent(event) : -1;
  return index < 0 ? 0 : postCounts_[static_cast<size_t>(index)];
}

const SoundEngine::PostRecord* SoundEngine::recentPost(size_t back) const {
  if (back >= kPostLogSize || back >= totalPosts_) return nullptr;
  return &postLog_[(totalPosts_ - 1 - back) % kPostLogSize];
}

}  // namespace platform::sound
