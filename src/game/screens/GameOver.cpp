#include "game/screens/GameOver.h"

#include <string>

#include "common/ProcessState.h"
#include "common/StaticInstance.h"
#include "common/Trace.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "engine/animation/Animator.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/music/MusicController.h"
#include "game/run/GameManager.h"
#include "game/scoring/Score.h"
#include "game/screens/ContinueScreen.h"
#include "game/screens/OptionsScreen.h"
#include "game/shop/Shop.h"
#include "game/state/ItemFlagsHelper.h"
#include "platform/preferences/Preferences.h"

namespace {
constexpr engine::LogTopic kLog{"screens"};
}  // namespace

engine::Handle<GameOver> GameOver::gameOverMenu;
bool& GameOver::ispaused = RunState::paused;

namespace {
[[maybe_unused]] const int kReset = ProcessState::Register([] {
  GameOver::gameOverMenu.reset();
  GameOver::ispaused = false;
});

MusicController* Music() {
  return static_instance::Get(MusicController::musicController);
}
GameManager* Controller() {
  return static_instance::Get(GameManager::gameManager);
}
}  // namespace

// ---------------------------------------------------------------- life cycle

void GameOver::Created() {
  // Every load of the game scene starts unfrozen and unpaused.
  world().time().timeScale = 1.0f;
  ispaused = false;
  if (GameOver* current = static_instance::Get(gameOverMenu); current && current != this) {
    world().Destroy(this);
    return;
  }
  std::vector<engine::Image*> images;
  object().GetComponentsInChildren<engine::Image>(images);
  children.clear();
  for (engine::Image* image : images) children.emplace_back(image);
  for (engine::Image* image : images) image->object().SetActive(false);
  engine::SceneObject* coins = world().FindIncludingInactive(kCoinsEarned);
  coinsEarned = coins;
  if (coins)
    coins->SetActive(false);
  else
    kLog.Warning(std::string("GameOver finds no \"") + kCoinsEarned +
                 "\", so the coins of a run are not shown; add it to the scene.");
  gameOverMenu = this;
}

void GameOver::Started() {
  ContinueScreen::OnGameOver.Subscribe(this, &GameOver::ContinueScreen_OnGameOver);
  anim = object().GetComponent<engine::Animator>();
}

void GameOver::Destroyed() {
  ContinueScreen::OnGameOver.Unsubscribe(this, &GameOver::ContinueScreen_OnGameOver);
  MusicController::onCountdownExit.Unsubscribe(this, &GameOver::CountdownExit);
}

void GameOver::EveryFrame() {
  const engine::Input& input = world().input();
  // Desktop habits: Esc or P pause a running run; Esc again resumes through the count-in. A
  // run left by the player's attention pauses at once.
  const bool esc = input.GetKeyDown(engine::Key::Escape);
  // Only Esc, P or a focus loss can do anything; nearly every frame has none of them, and then
  // this returns after a few loads instead of asking the options screen and the pause menu.
  if (!esc && !input.GetKeyDown(engine::Key::P) && !input.focusLost()) return;
  HandlePauseKeys(esc);
}

void GameOver::HandlePauseKeys(bool esc) {
  const engine::Input& input = world().input();
  // The options screen over the pause menu has the keys (its Escape goes back to this menu).
  if (OptionsScreen::KeysAreTaken(world())) return;
  // A finished run: Escape (a phone's back button) is the MAIN MENU button, and like it takes
  // no press before the button does. The run's best score and coins are already saved.
  if (shown_) {
    if (esc && MainMenuTakesPresses()) MainMenu();
    return;
  }
  if (pauseMenuShown()) {
    if (esc) Resume();
    return;
  }
  const bool key = esc || input.GetKeyDown(engine::Key::P);
  // Focus loss pauses also during the intro and the first seconds of play, while the button is
  // still hidden: a player who alt-tabs at second 3 would otherwise come back to a lost run.
  // The player can turn that off in the options (on by default).
  const bool away = input.focusLost() && !ispaused && !shown_ &&
                    platform::Preferences::Current().values().pauseOnFocusLoss;
  if ((key && CanPause()) || away) PauseGame();
}

bool GameOver::CanPause() const {
  if (ispaused || shown_) return false;
  // Only a run whose pause button shows: not during the intro or the first seconds of a piece,
  // not while lost, counting in or over (all of which hide it).
  const GameManager* gm = Controller();
  const engine::SceneObject* button = gm ? gm->pauseButton.get() : nullptr;
  return button && button->activeInHierarchy();
}

bool GameOver::MainMenuTakesPresses() const {
  for (const auto& handle : children) {
    const engine::Image* image = handle.get();
    if (!image || image->object().name() != kMainMenu) continue;
    const auto* button = image->object().GetComponent<engine::Button>();
    return image->object().activeInHierarchy() && button && button->interactable;
  }
  return false;
}

bool GameOver::pauseMenuShown() const {
  const engine::SceneObject* menu = pauseMenu.get();
  return menu && menu->activeSelf();
}

// ---------------------------------------------------------------- game over

void GameOver::ContinueScreen_OnGameOver(int score) {
  TriggerGameOver(score);
}

void GameOver::TriggerGameOver(int grade) {
  TogglePause(true);
  shown_ = true;
  for (const auto& handle : children) {
    engine::Image* image = handle.get();
    if (!image) continue;
    engine::SceneObject& obj = image->object();
    const std::string& name = obj.name();
    if (name == kRestart || name == kMainMenu) {
      StartRoutine(EnableButtons(&obj));
    } else {
      obj.SetActive(true);
      if (name == kCleanLevel) image->sprite = getPolaroidSpriteForGrade(grade);
    }
  }
  if (engine::Animator* a = anim.get()) a->SetTrigger(kTriggerGameOver);

  Score* score = static_instance::Get(Score::score);
  if (engine::SceneObject* o = world().FindIncludingInactive(kYourScore))
    if (auto* text = o->GetComponent<engine::Text>(); text && score)
      text->text = std::to_string(score->GetCurrentScore());
  if (score) score->UpdateMaxScore();
  EnableCoinText();
  world().time().timeScale = 0.0f;

  if (Trace::On())
    Trace::Line("gameover")
        .Int("grade", grade)
        .Int("score", score ? score->GetCurrentScore() : 0)
        .Int("coins", score ? score->coinsEarned : 0)
        .Int("best", GameManager::GetMaxScore())
        .End();
}

std::string GameOver::getPolaroidSpriteForGrade(int grade) {
  const int i = ItemFlagsHelper::ToIndex(Shop::GetSelectedItem());
  const bool gradeOk = grade >= 0 && grade < 3;
  if (i >= 0 && static_cast<size_t>(i) < polaroids.size() && gradeOk &&
      !polaroids[static_cast<size_t>(i)].array[static_cast<size_t>(grade)].empty())
    return polaroids[static_cast<size_t>(i)].array[static_cast<size_t>(grade)];
  if (!warnedPolaroid_) {
    warnedPolaroid_ = true;
    kLog.Warning("GameOver has no polaroid for item " + std::to_string(i) + " and grade " +
                 std::to_string(grade) +
                 "; showing the first item's. Give polaroids one entry per shop item "
                 "with a picture for grades 0, 1 and 2.");
  }
  if (!polaroids.empty() && gradeOk) return polaroids[0].array[static_cast<size_t>(grade)];
  return {};
}

engine::Routine GameOver::EnableButtons(engine::ObjectHandle button) {
  engine::SceneObject* obj = button.get();
  if (!obj) co_return;
  obj->SetActive(true);
  auto* b = obj->GetComponent<engine::Button>();
  if (b) b->interactable = false;
  co_await engine::WaitRealSeconds{kButtonDelay};
  if (auto* again = button.get())
    if (auto* bb = again->GetComponent<engine::Button>()) bb->interactable = true;
}

void GameOver::EnableCoinText() {
  if (engine::SceneObject* coins = coinsEarned.get()) coins->SetActive(true);
  engine::SceneObject* o = world().FindIncludingInactive(kCoinsText);
  auto* text = o ? o->GetComponent<engine::Text>() : nullptr;
  const Score* score = static_instance::Get(Score::score);
  // The count first, then the X: "12X ".
  if (text) text->text = std::to_string(score ? score->coinsEarned : 0) + "X ";
}

// ---------------------------------------------------------------- leaving

void GameOver::Restart() {
  Leave(false);
}

void GameOver::MainMenu() {
  Leave(true);
}

void GameOver::PauseRestartPressed() {
  if (asking_ == Asking::Restart) return Restart();
  Ask(Asking::Restart);
}

void GameOver::PauseMainMenuPressed() {
  if (asking_ == Asking::Menu) return MainMenu();
  Ask(Asking::Menu);
}

void GameOver::Ask(Asking what) {
  engine::Text* restart = pauseRestartLabel.get();
  engine::Text* menu = pauseMenuLabel.get();
  engine::Text* hint = pauseHint.get();
  if (asking_ == Asking::None) {  // keep what they said, to put back
    restartText_ = restart ? restart->text : "";
    menuText_ = menu ? menu->text : "";
    hintText_ = hint ? hint->text : "";
  }
  asking_ = what;
  if (restart) restart->text = what == Asking::Restart ? kAskAgain : restartText_;
  if (menu) menu->text = what == Asking::Menu ? kAskAgain : menuText_;
  if (hint) hint->text = what == Asking::None ? hintText_ : kAskHint;
}

void GameOver::Leave(bool toMenu) {
  if (MusicController* music = Music()) music->StopMusic();
  ContinueScreen::canContinue = true;
  world().time().timeScale = 1.0f;
  ispaused = false;
  if (GameManager* gm = Controller()) {
    if (toMenu)
      gm->MainMenu();
    else
      gm->Restart();
  } else {
    kLog.Warning("GameOver finds no game controller, so the scene cannot change");
  }
  for (const auto& handle : children)
    if (engine::Image* image = handle.get()) image->object().SetActive(false);
}

// ---------------------------------------------------------------- pause

void GameOver::PauseGame() {
  if (GameManager* gm = Controller()) gm->TogglePauseButton(false);
  // A count-in still under way from an earlier Resume no longer unfreezes the game.
  MusicController::onCountdownExit.Unsubscribe(this, &GameOver::CountdownExit);
  if (MusicController* music = Music()) music->PauseMusic();
  world().time().timeScale = 0.0f;
  ispaused = true;
  if (asking_ != Asking::None) Ask(Asking::None);
  if (engine::SceneObject* menu = pauseMenu.get()) menu->SetActive(true);
  if (Trace::On()) Trace::Line("pause").End();
}

void GameOver::Resume() {
  if (asking_ != Asking::None) Ask(Asking::None);
  // One count-in at a time: a second press while counting in is not a second subscription.
  MusicController::onCountdownExit.Unsubscribe(this, &GameOver::CountdownExit);
  MusicController::onCountdownExit.Subscribe(this, &GameOver::CountdownExit);
  if (MusicController* music = Music()) music->ResumeMusic();
  if (engine::SceneObject* menu = pauseMenu.get()) menu->SetActive(false);
}

void GameOver::CountdownExit() {
  if (GameManager* gm = Controller()) gm->TogglePauseButton(true);
  world().time().timeScale = 1.0f;
  ispaused = false;
  MusicController::onCountdownExit.Unsubscribe(this, &GameOver::CountdownExit);
  if (Trace::On()) Trace::Line("resume").Str("from", "pause").End();
}
