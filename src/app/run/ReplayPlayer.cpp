/*
 * Turns a recorded replay back into input, time steps and music callbacks for a running World.
 * BeforeFrame routes one frame's events and gives its delta; the World::Frame call that follows
 * reaches Pump, which delivers that frame's callbacks. A callback finds its target by number:
 * posts with a callback are listed in the order the game makes them, so the game must repeat the
 * recorded order. FramesDue only paces a window and plays nothing itself.
 */
#include "app/run/ReplayPlayer.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

#include "engine/Camera.h"
#include "engine/ui/UiInputRouter.h"
#include "platform/SafeFile.h"

// The version is checked on the decoded replay, so `out` can be filled even when a problem is
// returned.
std::string ReplayPlayer::Load(const std::string& path, Replay& out) {
  namespace sf = platform::safe_file;
  constexpr off_t kMaxFileBytes = 64 << 20;
  std::string bytes;
  if (const int err = sf::ReadWhole(path, bytes, kMaxFileBytes); err != 0)
    return "the replay " + sf::Quoted(path) + " cannot be read: " +
           (err == ENOENT ? std::string("there is no such file")
                          : sf::ReadProblem(err, kMaxFileBytes));
  if (std::string why = Replay::Decode(bytes, out); !why.empty())
    return "the replay " + sf::Quoted(path) + " cannot be played: " + why;
  if (std::string why = Unplayable(out); !why.empty())
    return "the replay " + sf::Quoted(path) + " cannot be played: " + why;
  return {};
}

std::string ReplayPlayer::Unplayable(const Replay& replay) {
  // Equality, not an order: an older simulation version is refused like a newer one. The game
  // version only appears in the message.
  if (replay.simulationVersion == Replay::kSimulationVersion) return {};
  return "it was recorded by game " + replay.gameVersion + " with simulation version " +
         std::to_string(replay.simulationVersion) + ", and this build plays version " +
         std::to_string(Replay::kSimulationVersion) + " only";
}

ReplayPlayer::ReplayPlayer(const Replay& replay, engine::World& world,
                           engine::UiInputRouter& router, SoundPort* inner)
    : replay_(replay),
      world_(world),
      router_(router),
      inner_(inner),
      replaced_(&SoundPort::Current()),
      screen_(replay.screenWidth, replay.screenHeight) {
  // replaced_ was read in the initialiser list, before this call; read afterwards it would be this
  // player.
  SoundPort::Set(this);
  world_.AddPump(this);
  router_.SetTap(this);
}

ReplayPlayer::~ReplayPlayer() {
  router_.SetTap(nullptr);
  world_.RemovePump(this);
  // If another port was set in the meantime, it stays.
  if (&SoundPort::Current() == this) SoundPort::Set(replaced_);
}

bool ReplayPlayer::BeforeFrame(double& delta) {
  if (done() || diverged()) return false;
  const Replay::Frame& f = replay_.frames[next_];
  // The events' pixel positions were taken at this size, so it is put back before they are routed.
  if (!(engine::Camera::screenSize() == screen_))
    engine::Camera::SetScreenSize(screen_.x, screen_.y);
  for (uint32_t i = 0; i < f.eventCount; ++i) {
    const Replay::Event& e = replay_.events[f.firstEvent + i];
    engine::RouterEvent ev;
    ev.type = e.type;
    ev.finger = e.finger;
    ev.key = e.key;
    ev.pixels = {e.x, e.y};
    ev.notches = e.notches;
    ev.time = e.time;
    if (e.type == engine::RouterEvent::Type::KeyName || e.type == engine::RouterEvent::Type::Text)
      ev.text = replay_.texts[e.text];
    if (e.type == engine::RouterEvent::Type::Screen) screen_ = ev.pixels;
    // Pass() answers with this flag, so the tap lets events through only during this call.
    feeding_ = true;
    router_.Apply(ev);
    feeding_ = false;
  }
  delta = f.delta;
  // One past the frame's index, as 0 means none: for frame 0 both become 1, and Pump reads
  // frames[0].
  pumping_ = ++next_;
  return true;
}

size_t ReplayPlayer::FramesDue(double realDelta, size_t maxFrames) {
  clock_ += realDelta > 0 ? realDelta : 0;
  // Frames played without being asked for here are not handed out again.
  paced_ = std::max(paced_, next_);
  size_t due = 0;
  // With 1/144 s frames and 1/60 s steps, the first step has 16.7 ms and takes two frames (13.9
  // ms), the second two more (27.8 of 33.3 ms), the third three (48.6 of 50 ms). The 1e-9 keeps a
  // rounding error in the sums from delaying a frame that is exactly due.
  while (due < maxFrames && paced_ < replay_.frames.size() &&
         played_ + replay_.frames[paced_].delta <= clock_ + 1e-9) {
    played_ += replay_.frames[paced_].delta;
    ++paced_;
    ++due;
  }
  // With 10 s on the clock and 9 s handed out, the clock drops to 9.25 and 0.75 s are forgotten.
  if (clock_ - played_ > kMaxBehind) clock_ = played_ + kMaxBehind;
  return due;
}

void ReplayPlayer::Pump(double /*realDelta*/) {
  if (pumping_ == 0) return;
  const Replay::Frame& f = replay_.frames[pumping_ - 1];
  // Cleared before the callbacks run, so a further pump without a new BeforeFrame delivers
  // nothing.
  pumping_ = 0;
  for (uint32_t i = 0; i < f.callbackCount && !diverged(); ++i) {
    const Replay::Callback& c = replay_.callbacks[f.firstCallback + i];
    // Numbers count from 0: with three postings made, number 3 is the first that does not fit.
    if (c.posting >= postings_.size()) {
      divergence_ = "frame " + std::to_string(next_ - 1) + " has a music callback for posting " +
                    std::to_string(c.posting) + ", and the game made only " +
                    std::to_string(postings_.size()) + ": this replay is not of this game";
      return;
    }
    // A copy: the callback may post again, which grows the list.
    const Posting p = postings_[c.posting];
    if (!p.owner.empty() && !p.owner) continue;  // its object is gone, as the engine would
    platform::sound::CallbackInfo info;
    info.cookie = p.cookie;
    info.owner = p.owner;
    info.playingId = p.id;
    // Set before the callback runs, so that ReleaseSample() called inside it gives this callback's
    // sample.
    info.sample = lastSample_ = c.sample;
    info.sync.beatDuration = c.beatDuration;
    info.sync.barDuration = c.barDuration;
    info.sync.positionMs = c.positionMs;
    info.sync.activeDurationMs = c.activeDurationMs;
    info.sync.positionSamples = c.positionSamples;
    info.sync.beat = c.beat;
    info.sync.bar = c.bar;
    info.sync.pass = c.pass;
    info.sync.piece = c.piece;
    if (p.callback) p.callback(static_cast<platform::sound::CallbackKind>(c.kind), info);
  }
}

platform::sound::PlayingId ReplayPlayer::PostEvent(std::string_view eventName,
                                                   engine::SceneObject& on) {
  if (inner_) inner_->PostEvent(eventName, on);
  // Takes an id but no place in postings_, as the recorder also numbers only the posts that can
  // have a callback.
  return nextId_++;
}

platform::sound::PlayingId ReplayPlayer::PostEvent(std::string_view eventName,
                                                   engine::SceneObject& on, uint32_t /*mask*/,
                                                   platform::sound::SoundCallback callback,
                                                   platform::sound::Cookie cookie) {
  if (inner_) inner_->PostEvent(eventName, on);
  if (!cookie) cookie = std::make_shared<const std::string>();  // as the engine's port does
  const platform::sound::PlayingId id = nextId_++;
  // Entries stay for the player's whole life: a recorded number is an index into this list, and
  // removing one would shift those after it.
  postings_.push_back({std::move(callback), std::move(cookie), engine::ObjectHandle(&on), id});
  return id;
}

void ReplayPlayer::SetGameParameter(std::string_view parameter, float value,
                                    engine::SceneObject& on) {
  if (inner_) inner_->SetGameParameter(parameter, value, on);
}

void ReplayPlayer::SetSwitch(std::string_view group, std::string_view state,
                             engine::SceneObject& on) {
  if (inner_) inner_->SetSwitch(group, state, on);
}
