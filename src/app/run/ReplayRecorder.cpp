/*
 * Captures a running session as a replay by sitting between the game and two of its inputs, the UI
 * router and the sound port. Events gather in pending_ until BeginFrame moves them into the frame
 * it opens; callbacks go straight into the open frame. The next BeginFrame closes that frame into
 * frames_, so a frame's events come before its World::Frame and its callbacks during it. Encode
 * can take a complete replay at any point without disturbing the recording, and the submit hook
 * uses it to save each new best run. Once full_ is set, nothing more is recorded, but the game
 * still gets its events and sounds.
 */
#include "app/run/ReplayRecorder.h"

#include <algorithm>
#include <utility>

#include "app/run/GameSession.h"
#include "engine/Camera.h"
#include "engine/Log.h"
#include "engine/ui/UiInputRouter.h"
#include "game/run/GameManager.h"
#include "game/screens/OptionsScreen.h"
#include "game/shop/Shop.h"
#include "game/state/ItemFlagsHelper.h"
#include "platform/GameConfig.h"
#include "platform/SafeFile.h"
#include "platform/leaderboard/BestRun.h"
#include "platform/leaderboard/LeaderboardService.h"
#include "platform/leaderboard/OnlineLeaderboard.h"
#include "platform/preferences/Preferences.h"
#include "platform/settings/SettingsStore.h"
#include "scenes/GameLayout.h"

#ifndef BEATSWEEP_VERSION
#error "BEATSWEEP_VERSION (the project's version) comes from src/app/CMakeLists.txt"
#endif

namespace {
constexpr engine::LogTopic kLog{"replay"};
}  // namespace

// The start state is read here once, so it must be taken before play changes the settings or the
// skin. The bound on the frames' bytes stays at least 1 MiB below the body's limit, even when the
// caller asks for more.
ReplayRecorder::ReplayRecorder(GameSession& session, engine::UiInputRouter& router, Start start)
    : router_(router),
      inner_(SoundPort::Current()),
      maxBytes_(std::min(start.maxBytes, Replay::kMaxBodyBytes - (1u << 20))) {
  replay_.gameVersion = BEATSWEEP_VERSION;
  replay_.recordedBy = std::move(start.recordedBy);
  replay_.player = std::move(start.player);
  // Who plays, as the shared board knows them: the service ranks the replay only for them.
  if (platform::OnlineLeaderboard* online = session.onlineLeaderboard())
    replay_.playerId = online->identity().publicId();
  replay_.seed = start.seed;
  replay_.developmentMode = start.developmentMode;
  replay_.forFingers = OptionsScreen::forFingers;
  const platform::GameConfig& config = platform::GameConfig::Current();
  replay_.board = config.leaderboardId;
  replay_.adMode = config.adMode;
  replay_.adReadySeconds = config.AdReadySeconds();
  replay_.pauseOnFocusLoss = platform::Preferences::Current().values().pauseOnFocusLoss;
  for (auto& [key, value] : session.settings().Entries())
    replay_.progress.emplace_back(std::move(key), value);
  const int skin = ItemFlagsHelper::ToIndex(Shop::GetSelectedItem());
  // An index without a name is written as its digits: -1 becomes "-1".
  replay_.skin = skin >= 0 && skin < game_layout::kSkinCount ? game_layout::kSkinNames[skin]
                                                             : std::to_string(skin);
  // Untouched, the room costs address space, not memory (but on the page the heap is the memory
  // the tab holds).
  frames_.Reserve(std::min(start.reserveBytes, maxBytes_));
  pending_.reserve(64);
  currentEvents_.reserve(64);
  currentCallbacks_.reserve(16);
  // The size at the start goes in the header; NoteScreen then records only changes from it.
  screen_ = engine::Camera::screenSize();
  replay_.screenWidth = screen_.x;
  replay_.screenHeight = screen_.y;
  router_.SetTap(this);
  // inner_ was bound to the former port in the initialiser list, before this call; otherwise posts
  // would come back here.
  SoundPort::Set(this);
  platform::LeaderboardService::SetSubmitHook([this](int score, std::string_view board) {
    // Noted before the checks below, so lastBest() is right even when no file is kept or the
    // recording is full.
    lastBest_ = score;
    if (dataFolder_.empty()) return;
    if (full_) {
      kLog.Error("a new best score of " + std::to_string(score) +
                 " is not kept as a replay: the recording stopped at its bound (start the game "
                 "again to record anew).");
      return;
    }
    Replay::Result result;
    // The game is still inside the submission here, so the file ends with the frame being played
    // and the events handed over so far.
    result.score = score;
    result.best = score;
    result.ending = "new best";
    const std::filesystem::path file = BestRunFile(dataFolder_, board);
    if (const std::string failure = Write(file, result); !failure.empty())
      kLog.Error("the best run's replay was not saved to " + platform::safe_file::Quoted(file) +
                 ": " + failure + "; the score goes out without it.");
  });
}

ReplayRecorder::~ReplayRecorder() {
  router_.SetTap(nullptr);
  if (&SoundPort::Current() == this) SoundPort::Set(&inner_);
  // The hook holds `this` and must not outlive the recorder.
  platform::LeaderboardService::SetSubmitHook(nullptr);
}

// Queues a size change as an event of its own. Callers run it before they add an event or open a
// frame, so that playback changes the size before anything that was laid out for it.
void ReplayRecorder::NoteScreen() {
  const engine::Vec2 now = engine::Camera::screenSize();
  if (now == screen_) return;
  screen_ = now;
  Replay::Event e;
  e.type = engine::RouterEvent::Type::Screen;
  e.x = now.x;
  e.y = now.y;
  pending_.push_back(e);
}

uint32_t ReplayRecorder::TextIndex(std::string_view text) {
  // Each distinct text is stored once, and events refer to it by index. The key is the whole text
  // while the stored copy is cut to kMaxText, so two long texts with the same beginning get
  // separate entries.
  if (const auto it = textIndex_.find(text); it != textIndex_.end()) return it->second;
  const auto index = static_cast<uint32_t>(replay_.texts.size());
  replay_.texts.emplace_back(text.substr(0, Replay::kMaxText));
  textIndex_.emplace(std::string(text), index);
  return index;
}

// Returns true in every case: as a tap, the recorder listens and never holds an event back.
bool ReplayRecorder::Pass(const engine::RouterEvent& event) {
  if (full_) return true;
  NoteScreen();
  Replay::Event e;
  e.type = event.type;
  // The finger is kept in one byte: 3 stays 3, while -1 and 300 both become 255.
  e.finger = static_cast<uint8_t>(event.finger >= 0 && event.finger < 256 ? event.finger : 255);
  e.key = event.key;
  e.x = event.pixels.x;
  e.y = event.pixels.y;
  e.notches = event.notches;
  // The other types keep the event's default time.
  if (event.type == engine::RouterEvent::Type::Down ||
      event.type == engine::RouterEvent::Type::Move ||
      event.type == engine::RouterEvent::Type::Up ||
      event.type == engine::RouterEvent::Type::Cancel ||
      event.type == engine::RouterEvent::Type::CancelAll ||
      event.type == engine::RouterEvent::Type::Key)
    e.time = event.time;
  if (event.type == engine::RouterEvent::Type::KeyName ||
      event.type == engine::RouterEvent::Type::Text)
    e.text = TextIndex(event.text);
  pending_.push_back(e);
  return true;
}

void ReplayRecorder::CloseFrame() {
  if (!inFrame_) return;
  // Written only now because the callback count grows until the frame ends.
  frames_.Append(current_, currentEvents_.data(), currentCallbacks_.data());
  currentEvents_.clear();
  currentCallbacks_.clear();
  inFrame_ = false;
}

void ReplayRecorder::BeginFrame(double delta) {
  if (full_) return;
  // The frame before is closed first, so its callbacks are kept even when the bound stops the
  // recording here.
  CloseFrame();
  // Checked between frames, so the bytes can pass maxBytes_ by what one frame takes. The recording
  // never resumes: a gap would leave later frames without the input that led to them.
  if (frames_.frames() >= Replay::kMaxFrames || frames_.bytes().size() >= maxBytes_) {
    full_ = true;
    pending_.clear();
    kLog.Error("the replay's recording stops after " + std::to_string(frames_.frames()) +
               " frames (" + std::to_string(frames_.bytes().size()) +
               " bytes); best runs from now on are not kept as replays (start the game again "
               "to record anew).");
    return;
  }
  NoteScreen();
  current_ = Replay::Frame{};
  current_.delta = delta;
  current_.eventCount = static_cast<uint32_t>(pending_.size());
  // currentEvents_ is empty here, as CloseFrame cleared it, so pending_ gets an empty list back.
  currentEvents_.swap(pending_);  // both keep their room
  pending_.clear();
  inFrame_ = true;
}

std::string ReplayRecorder::Encode(const Replay::Result& result) {
  replay_.result = result;
  // The frames so far, the one being played and, cut while the front end hands events over (a
  // button's press ends the run before the next frame), those events in a frame of no time, so
  // that the replay plays them too; then the recording goes on as it was.
  const Replay::FrameBytes::Mark mark = frames_.mark();
  if (inFrame_) frames_.Append(current_, currentEvents_.data(), currentCallbacks_.data());
  if (!pending_.empty()) {
    Replay::Frame last;
    last.eventCount = static_cast<uint32_t>(pending_.size());
    // No callbacks to pass: a new frame's callbackCount is 0.
    frames_.Append(last, pending_.data(), nullptr);
  }
  std::string bytes = replay_.Encode(frames_);
  frames_.Rewind(mark);
  return bytes;
}

void ReplayRecorder::Note(uint32_t posting, platform::sound::CallbackKind kind,
                          const platform::sound::CallbackInfo& info) {
  // Callbacks come from the frame's pump; one outside a frame cannot be played back in place.
  if (!inFrame_ || full_) return;
  Replay::Callback c;
  c.posting = posting;
  c.kind = static_cast<uint32_t>(kind);
  c.sample = info.sample;
  c.beatDuration = info.sync.beatDuration;
  c.barDuration = info.sync.barDuration;
  c.positionMs = info.sync.positionMs;
  c.activeDurationMs = info.sync.activeDurationMs;
  c.positionSamples = info.sync.positionSamples;
  c.beat = info.sync.beat;
  c.bar = info.sync.bar;
  c.pass = info.sync.pass;
  c.piece = info.sync.piece;
  currentCallbacks_.push_back(c);
  // Kept equal to the list's size, since Append is handed a bare pointer and takes the count from
  // the frame.
  ++current_.callbackCount;
}

platform::sound::PlayingId ReplayRecorder::PostEvent(std::string_view eventName,
                                                     engine::SceneObject& on) {
  // Not numbered, as no callback can come back for it; the player does not list such posts either.
  return inner_.PostEvent(eventName, on);
}

platform::sound::PlayingId ReplayRecorder::PostEvent(std::string_view eventName,
                                                     engine::SceneObject& on, uint32_t mask,
                                                     platform::sound::SoundCallback callback,
                                                     platform::sound::Cookie cookie) {
  // Numbered before the post goes on, in the order the game posts, which is the index ReplayPlayer
  // gives the same post in its list. A post with an empty callback is numbered too, on both sides.
  const uint32_t posting = postings_++;
  return inner_.PostEvent(
      eventName, on, mask,
      [this, posting, callback = std::move(callback)](platform::sound::CallbackKind kind,
                                                      const platform::sound::CallbackInfo& info) {
        // Noted before the game hears of it: the game's callback may submit a new best, and the
        // replay written then must already hold the callback that caused it.
        Note(posting, kind, info);
        if (callback) callback(kind, info);
      },
      std::move(cookie));
}

void ReplayRecorder::SetGameParameter(std::string_view parameter, float value,
                                      engine::SceneObject& on) {
  // Passed on without a record, as the game makes these calls again itself during playback.
  inner_.SetGameParameter(parameter, value, on);
}

void ReplayRecorder::SetSwitch(std::string_view group, std::string_view state,
                               engine::SceneObject& on) {
  inner_.SetSwitch(group, state, on);
}

int64_t ReplayRecorder::ReleaseSample() const {
  // Not recorded on its own: in playback, ReplayPlayer answers with the sample of the last
  // callback it delivered.
  return inner_.ReleaseSample();
}

std::filesystem::path ReplayRecorder::BestRunFile(const std::filesystem::path& dataFolder,
                                                  std::string_view board) {
  return platform::BestRun::File(dataFolder, board);
}

std::string ReplayRecorder::Write(const std::filesystem::path& file, const Replay::Result& result) {
  // The bytes are complete before the file is touched.
  return platform::safe_file::WriteAndReplace(file, Encode(result));
}

void ReplayRecorder::KeepBestRuns(const std::filesystem::path& dataFolder) {
  // The hook has been in place since construction and reads this folder at each submission, so a
  // call takes effect from the next new best. An empty path turns the keeping off.
  dataFolder_ = dataFolder;
}
