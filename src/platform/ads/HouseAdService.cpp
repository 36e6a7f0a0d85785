#include "platform/ads/HouseAdService.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "engine/Color.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/SortingLayers.h"
#include "engine/Vec2.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "platform/ads/OverlayParts.h"

namespace platform::ads {

namespace {
constexpr engine::LogTopic kLog{"ads"};
}  // namespace

using engine::Color;
using engine::Vec2;
using namespace overlay;

// Lives on the "HouseAd" root. Its buttons call the service through it, so a click that lands
// after the service left (the overlay's destruction waits for the end of the frame) calls
// nothing; and its destructor tells the service when the world or a scene freed the overlay.
class HouseAdService::Anchor final : public engine::Component {
 public:
  explicit Anchor(HouseAdService* owner_) : owner(owner_) {}
  ~Anchor() override {
    if (owner) owner->AnchorGone();
  }
  void Close() {
    if (owner) owner->OnClose();
  }
  void GiveUp() {
    if (owner) owner->OnGiveUp();
  }
  void KeepWatching() {
    if (owner) owner->OnKeepWatching();
  }

  HouseAdService* owner;
};

namespace {

constexpr Color kBackdropColor = Color::Hex(0x07080f, 0.96f);
constexpr Color kAccent = Color::Hex(0xffd34d);
constexpr Color kBarBack = Color::Hex(0x2a3050);

constexpr const char* kCaption = "BEAT SWEEP - clean the street on the beat!";
constexpr const char* kConfirmText = "Close the video and give up the reward?";

}  // namespace

// ---------------------------------------------------------------------------- set-up

bool HouseAdService::ParseMode(std::string_view text, Mode& out) {
  static constexpr std::array<std::pair<std::string_view, Mode>, 5> kModes{{
      {"ok", Mode::Ok},
      {"skip", Mode::Skip},
      {"fail", Mode::Fail},
      {"never", Mode::Never},
      {"none", Mode::None},
  }};
  for (const auto& [name, mode] : kModes)
    if (name == text) {
      out = mode;
      return true;
    }
  return false;
}

const char* HouseAdService::ToString(Mode mode) {
  switch (mode) {
    case Mode::Ok:
      return "ok";
    case Mode::Skip:
      return "skip";
    case Mode::Fail:
      return "fail";
    case Mode::Never:
      return "never";
    case Mode::None:
      return "none";
  }
  return "ok";
}

HouseAdService::HouseAdService() : HouseAdService(Options{}) {}

HouseAdService::HouseAdService(Options options) : options_(options), mode_(options.mode) {
  const Options defaults;
  auto check = [](double& value, double fallback, bool zeroAllowed, const char* name) {
    const bool ok = std::isfinite(value) && (zeroAllowed ? value >= 0.0 : value > 0.0);
    if (ok) return;
    kLog.Warning(std::string("house video option ") + name + " = " + std::to_string(value) +
                 " is out of range (it must be " + (zeroAllowed ? "0 or more" : "more than 0") +
                 " seconds); using " + std::to_string(fallback));
    value = fallback;
  };
  check(options_.readySeconds, defaults.readySeconds, true, "readySeconds");
  check(options_.videoSeconds, defaults.videoSeconds, false, "videoSeconds");
  check(options_.selfSkipSeconds, defaults.selfSkipSeconds, false, "selfSkipSeconds");
  // Results wait here for the next pump; a handful covers any real frame.
  pending_.reserve(4);
}

HouseAdService::~HouseAdService() {
  Detach();
}

void HouseAdService::AttachTo(engine::World& world) {
  if (world_ == &world) return;
  Detach();
  world_ = &world;
  world.AddPump(this);
  MakeRoot();
}

void HouseAdService::Detach() {
  if (!world_) return;
  if (onScreen_) EndVideo(ShowResult::Failed);
  world_->RemovePump(this);
  if (anchor_) anchor_->owner = nullptr;
  anchor_ = nullptr;
  if (engine::SceneObject* root = root_.get()) world_->Destroy(root);
  ForgetOverlay();
  world_ = nullptr;
}

void HouseAdService::AnchorGone() {
  // The root is being freed: forget every piece of the overlay before anything reads a handle
  // (the half-destroyed root would still resolve).
  anchor_ = nullptr;
  ForgetOverlay();
  if (world_) world_->RemovePump(this);
  world_ = nullptr;
  if (onScreen_) EndVideo(ShowResult::Failed);
}

void HouseAdService::ForgetOverlay() {
  root_.reset();
  confirm_.reset();
  countdown_.reset();
  progress_.reset();
  trailer_.Forget();
  built_ = false;
}

void HouseAdService::MakeRoot() {
  engine::SortingLayers::Register(kSortingLayer, kSortingLayerOrder);
  engine::SceneObject* root = world_->CreateObject("HouseAd");
  root->SetActive(false);
  auto* canvas = root->AddComponent<engine::Canvas>();
  canvas->sortingLayer = std::string(kSortingLayer);
  Stretch(root);
  anchor_ = root->AddComponent<Anchor>(this);
  world_->Persist(root);
  root_ = root;
}

void HouseAdService::BuildOverlay() {
  engine::World& w = *world_;
  engine::SceneObject* root = root_.get();
  // A scene may have reset the layer table since the root was made.
  engine::SortingLayers::Register(kSortingLayer, kSortingLayerOrder);

  engine::SceneObject* backdrop = w.CreateObject("HouseAdBackdrop", root);
  Stretch(backdrop);
  Picture(backdrop, "", kBackdropColor);
  Shield(backdrop);

  // The video's picture: the street with its three lanes, the obstacles, the cleaner, the logo.
  trailer_.Build(w, root);

  // Around the picture: the countdown and the close control above, the caption and the
  // progress bar below.
  engine::SceneObject* countdown = w.CreateObject("HouseAdCountdown", root);
  Place(countdown, {-290.0f, 880.0f}, {440.0f, 80.0f});
  countdown_ = Label(countdown, "", 44, Color::White(), engine::TextAlignment::Left);
  engine::SceneObject* caption = w.CreateObject("HouseAdCaption", root);
  Place(caption, {0.0f, -760.0f}, {1000.0f, 100.0f});
  Label(caption, kCaption, 40, kAccent);
  engine::SceneObject* bar = w.CreateObject("HouseAdProgressBack", root);
  Place(bar, {0.0f, -860.0f}, {900.0f, 20.0f});
  Picture(bar, "", kBarBack);
  engine::SceneObject* fill = w.CreateObject("HouseAdProgress", bar);
  Stretch(fill);
  engine::Image* progress = Picture(fill, "", kAccent);
  progress->fillAmount = 0.0f;
  progress_ = progress;

  engine::SceneObject* close =
      PushButton(w, "HouseAdClose", root, {470.0f, 880.0f}, {110.0f, 110.0f}, "ui_close");
  close->GetComponent<engine::Button>()->onClick.Subscribe(anchor_, &Anchor::Close);

  // The rewarded video's question, over everything (its dimmer shields the close control too).
  engine::SceneObject* confirm = w.CreateObject("HouseAdConfirm", root);
  Stretch(confirm);
  Picture(confirm, "", Color::Hex(0x000000, 0.6f));
  Shield(confirm);
  engine::SceneObject* panel = w.CreateObject("HouseAdConfirmPanel", confirm);
  Place(panel, {0.0f, 0.0f}, {1000.0f, 560.0f});
  Picture(panel, "ui_panel", Color::White());
  engine::SceneObject* question = w.CreateObject("HouseAdConfirmText", panel);
  Place(question, {0.0f, 110.0f}, {920.0f, 160.0f});
  Label(question, kConfirmText, 40, Color::White());
  engine::SceneObject* giveUp =
      PushButton(w, "HouseAdGiveUp", panel, {-220.0f, -130.0f}, {380.0f, 150.0f}, "ui_button_pink");
  giveUp->GetComponent<engine::Button>()->onClick.Subscribe(anchor_, &Anchor::GiveUp);
  Stretch(w.CreateObject("Text", giveUp));
  Label(giveUp->child(0), "GIVE UP", 44, Color::White());
  engine::SceneObject* keep = PushButton(w, "HouseAdKeepWatching", panel, {220.0f, -130.0f},
                                         {380.0f, 150.0f}, "ui_button_green");
  keep->GetComponent<engine::Button>()->onClick.Subscribe(anchor_, &Anchor::KeepWatching);
  Stretch(w.CreateObject("Text", keep));
  Label(keep->child(0), "KEEP WATCHING", 40, Color::White());
  confirm->SetActive(false);
  confirm_ = confirm;

  built_ = true;
}

// ---------------------------------------------------------------------------- the service

bool HouseAdService::KnownPlacement(std::string_view placementId) {
  return placementId == kVideoPlacement || placementId == kRewardedPlacement;
}

void HouseAdService::Initialize(std::string_view gameId, bool testMode) {
  if (gameId.empty())
    kLog.Warning(
        "Initialize got an empty game id; house videos play anyway, but set the game's ad "
        "id in the config");
  gameId_.assign(gameId);
  testMode_ = testMode;
  // Readiness counts from the first initialisation; a repeated one changes nothing else.
  if (!initialized_) readyAt_ = clock_ + options_.readySeconds;
  initialized_ = true;
  kLog.Info("house videos for game '" + gameId_ + "', test mode " + (testMode ? "on" : "off") +
            ", ad mode \"" + ToString(mode_) + "\"");
}

bool HouseAdService::IsReady(std::string_view placementId) const {
  return initialized_ && mode_ != Mode::Never && KnownPlacement(placementId) && !IsShowing() &&
         clock_ + 1e-9 >= readyAt_;
}

std::optional<AdContent> HouseAdService::GetContent(std::string_view placementId) {
  if (mode_ == Mode::None || !KnownPlacement(placementId)) return std::nullopt;
  AdContent content;
  content.placementId.assign(placementId);
  content.showable = true;
  content.rewarded = placementId == kRewardedPlacement;
  return content;
}

void HouseAdService::Fail(ShowCallback done, std::string_view why) {
  kLog.Warning("a house video could not be shown: " + std::string(why));
  pending_.push_back(Pending{std::move(done), ShowResult::Failed, pumpCount_});
}

void HouseAdService::Show(const AdContent& content, ShowCallback done) {
  const std::string& id = content.placementId;
  if (IsShowing()) return Fail(std::move(done), "another video is showing, so '" + id + "' fails");
  if (!KnownPlacement(id))
    return Fail(std::move(done),
                "the placement '" + id + "' has no content (use \"video\" or \"rewardedVideo\")");
  if (!content.showable)
    return Fail(std::move(done), "the content of '" + id + "' is not showable");
  if (!initialized_) return Fail(std::move(done), "call Initialize before showing '" + id + "'");
  if (!world_)
    return Fail(std::move(done), "the service is not attached to a world (call AttachTo)");
  if (mode_ == Mode::Fail) {
    // Configured to fail: counts as a show that ended, so readiness starts over.
    kLog.Info("the house video '" + id + "' fails on purpose (ad mode \"fail\")");
    pending_.push_back(Pending{std::move(done), ShowResult::Failed, pumpCount_});
    readyAt_ = clock_ + options_.readySeconds;
    return;
  }
  if (!IsReady(id))
    return Fail(std::move(done), "'" + id + "' is not ready yet (wait until IsReady)");

  if (!built_) BuildOverlay();
  rewarded_ = content.rewarded;
  confirmOpen_ = false;
  videoTime_ = 0.0;
  shownSeconds_ = -1;
  current_ = std::move(done);
  onScreen_ = true;
  if (engine::SceneObject* confirm = confirm_.get()) confirm->SetActive(false);
  Animate(0.0);
  if (engine::SceneObject* root = root_.get()) root->SetActive(true);
}

void HouseAdService::EndVideo(ShowResult result) {
  onScreen_ = false;
  confirmOpen_ = false;
  if (engine::SceneObject* confirm = confirm_.get()) confirm->SetActive(false);
  if (engine::SceneObject* root = root_.get()) root->SetActive(false);
  pending_.push_back(Pending{std::move(current_), result, pumpCount_});
  current_ = nullptr;
  readyAt_ = clock_ + options_.readySeconds;
}

void HouseAdService::Pump(double realDelta) {
  if (!(realDelta >= 0.0) || !std::isfinite(realDelta)) realDelta = 0.0;
  ++pumpCount_;
  clock_ += realDelta;
  // Results wait here only between a show's end and the next pump: nearly every frame has none.
  if (!pending_.empty()) DeliverDue();
  if (!onScreen_) return;
  // Escape (a phone's back button) is the close control; on the rewarded video's question it
  // keeps watching, so a back press alone never throws a reward away.
  if (world_ && world_->input().GetKeyDown(engine::Key::Escape)) {
    if (confirmOpen_)
      OnKeepWatching();
    else
      OnClose();
    if (!onScreen_) return;
  }
  if (!confirmOpen_) {
    videoTime_ += realDelta;
    if (mode_ == Mode::Skip && videoTime_ + 1e-9 >= options_.selfSkipSeconds)
      return EndVideo(ShowResult::Skipped);
    if (videoTime_ + 1e-9 >= options_.videoSeconds) return EndVideo(ShowResult::Finished);
  }
  Animate(videoTime_);
}

void HouseAdService::DeliverDue() {
  // One at a time, each taken out before its call: a callback may Show again, and that show's
  // result (stamped with this pump) waits for the next one.
  for (;;) {
    size_t i = 0;
    while (i < pending_.size() && pending_[i].pump >= pumpCount_) ++i;
    if (i == pending_.size()) return;
    ShowCallback done = std::move(pending_[i].done);
    const ShowResult result = pending_[i].result;
    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
    if (done) done(result);
  }
}

// ---------------------------------------------------------------------------- the controls

void HouseAdService::OnClose() {
  if (!onScreen_ || confirmOpen_) return;
  if (!rewarded_) return EndVideo(ShowResult::Skipped);
  confirmOpen_ = true;
  if (engine::SceneObject* confirm = confirm_.get()) confirm->SetActive(true);
}

void HouseAdService::OnGiveUp() {
  if (onScreen_ && confirmOpen_) EndVideo(ShowResult::Skipped);
}

void HouseAdService::OnKeepWatching() {
  if (!onScreen_ || !confirmOpen_) return;
  confirmOpen_ = false;
  if (engine::SceneObject* confirm = confirm_.get()) confirm->SetActive(false);
}

// ---------------------------------------------------------------------------- the picture

void HouseAdService::UpdateCountdown(double t) {
  const double remaining = std::max(0.0, options_.videoSeconds - t);
  const int seconds = static_cast<int>(std::ceil(remaining - 1e-9));
  if (seconds == shownSeconds_) return;
  shownSeconds_ = seconds;
  engine::Text* text = countdown_.get();
  if (!text) return;
  // Short enough for the string's own buffer: rewriting it allocates nothing.
  char buffer[32];
  if (rewarded_)
    std::snprintf(buffer, sizeof buffer, "REWARD IN %d", seconds);
  else
    std::snprintf(buffer, sizeof buffer, "AD %d:%02d", seconds / 60, seconds % 60);
  text->text.assign(buffer);
}

void HouseAdService::Animate(double videoT) {
  UpdateCountdown(videoT);
  if (engine::Image* bar = progress_.get())
    bar->fillAmount = static_cast<float>(std::clamp(videoT / options_.videoSeconds, 0.0, 1.0));
  trailer_.Animate(videoT);
}

}  // namespace platform::ads
