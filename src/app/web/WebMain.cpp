// The game in a browser page: the same session, scenes and trace as the desktop window, driven
// by the browser's animation frames.
//
// The page's address carries the command line: "?trace&seed=7&autoplay=perfect" runs as
// "--trace - --seed 7 --autoplay perfect" would (see ArgsFromPage). The trace goes to the
// browser's console, one line per event, as the desktop writes it to its file.
//
// Progress lives in the browser's IndexedDB: shell/pre.js mounts it at /save before main runs
// and writes it back after every file the game saves there (the settings store's rename of its
// temporary file, the preferences, the local leaderboard). What the game changed in a frame is
// saved at the end of that frame (SaveWhatChanged).
//
// Every visit is recorded as the window records (ReplayRecorder): each new best score writes
// the visit so far beside the progress (/save/data/best-<board>.replay, so IndexedDB keeps it
// too), and the shared board's client sends it with the score, so that a service that plays
// every submission again ranks the page's scores as it ranks the desktop's.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/run/AppOptions.h"
#include "app/run/AutoPlayer.h"
#include "app/run/GameSession.h"
#include "app/run/MenuPilot.h"
#include "app/run/PageMenu.h"
#include "app/run/ReplayRecorder.h"
#include "app/run/RouterSink.h"
#include "app/run/RunObserver.h"
#include "app/run/RunSummary.h"
#include "app/web/WebApp.h"
#include "app/web/WebAudio.h"
#include "app/web/WebLinkOpener.h"
#include "common/Trace.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "game/run/GameManager.h"
#include "game/screens/MenuScript.h"
#include "game/screens/OptionsScreen.h"
#include "platform/Services.h"
#include "platform/preferences/Preferences.h"
#include "platform/settings/FileSettingsStore.h"
#include "platform/settings/SettingsStore.h"

extern "C" void beatsweep_web_save();

namespace {

// Where the IndexedDB folder is mounted (shell/pre.js).
constexpr const char* kSaveFolder = "/save";

// The recording's room: the page's heap is the memory the tab holds, and never shrinks. The
// frames are kept as the replay file's bytes, 13 to 17 a frame (a page's delta changes every
// frame): 256 KiB at the start (4 to 5 minutes at 60 frames a second), and the recording stops
// at 2 MiB (35 to 45 minutes at 60 frames a second, half that at 120 Hz). A visit longer than
// that keeps its best runs from before, and the console says so once.
constexpr size_t kReserveBytes = 256u << 10;
constexpr size_t kMaxBytes = (2u << 20) - (8u << 10);  // a frame's bytes fit in the last room

// clang-format off
// 1 when the screen has fingers only: a touch screen and no mouse or trackpad (a phone).
EM_JS(int, beatsweep_page_for_fingers, (), {
  return self.matchMedia && matchMedia("(pointer: coarse)").matches &&
         !matchMedia("(any-pointer: fine)").matches ? 1 : 0;
});
EM_JS(char*, beatsweep_page_query, (), {
  return stringToNewUTF8(self.location && self.location.search ? self.location.search : "");
});
// clang-format on

// "?a=1&b&c=x%20y" as {"--a", "1", "--b", "--c", "x y"}. "trace" without a value writes the
// trace to the console; "log=info" shows the developers' info lines there.
std::vector<std::string> ArgsFromPage() {
  char* raw = beatsweep_page_query();
  std::string query = raw ? raw : "";
  std::free(raw);
  auto decode = [](const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '+') {
        out += ' ';
      } else if (s[i] == '%' && i + 2 < s.size()) {
        out += static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
        i += 2;
      } else {
        out += s[i];
      }
    }
    return out;
  };
  std::vector<std::string> args;
  if (!query.empty() && query[0] == '?') query.erase(0, 1);
  size_t start = 0;
  while (start < query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string part = query.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    const size_t eq = part.find('=');
    const std::string key = decode(part.substr(0, eq));
    if (key == "log") {  // ?log=info: the developers' info lines, as BEATSWEEP_LOG=info
      setenv("BEATSWEEP_LOG",
             eq == std::string::npos ? "info" : decode(part.substr(eq + 1)).c_str(), 1);
      continue;
    }
    args.push_back("--" + key);
    if (eq != std::string::npos)
      args.push_back(decode(part.substr(eq + 1)));
    else if (key == "trace")
      args.push_back("/dev/stdout");
  }
  return args;
}

// Everything the page keeps for its whole life: main returns into the browser's loop, so
// nothing of the game may live on main's stack.
struct Page {
  AppOptions options;
  std::unique_ptr<GameSession> session;
  std::unique_ptr<web::WebApp> app;
  std::unique_ptr<web::WebAudio> audio;
  web::WebLinkOpener links;
  RunSummary summary;
  std::unique_ptr<RunObserver> observer;
  std::unique_ptr<RouterSink> sink;
  std::unique_ptr<AutoPlayer> player;
  std::unique_ptr<ReplayRecorder> recorder;
  PageMenu menu;  // no Quit button
};
Page* page = nullptr;

// A browser tab may be closed or killed at any moment (a phone does it to save memory), and
// nothing runs at a quit: progress the game changed in a frame (the tutorial done, coins, a
// bought skin) is written at the end of that frame, and pre.js takes it to IndexedDB. A frame
// that changed nothing writes nothing.
void SaveWhatChanged() {
  if (auto* file = dynamic_cast<platform::FileSettingsStore*>(&platform::Services::Settings()))
    if (file->HasUnflushedChanges() && !file->readOnly() && !file->savingBlocked()) file->Flush();
  platform::Preferences::Current().SaveIfChanged();
}

// A web app has no Quit: the browser or the phone closes it (and the page saves whenever it is
// hidden). The menu's Quit button is taken away on the page; should the game still ask to quit,
// it stops where it is, saved, under a card that offers to play again (not over buttons that
// look alive).
void Quit() {
  beatsweep_web_save();
  emscripten_cancel_main_loop();
  EM_ASM({
    if (Module.showNotice)
      Module.showNotice(
          "Beat Sweep is closed. You can close this tab.", "Play again",
          function() { location.reload(); });
  });
  std::printf("web: the game quit\n");
}

void Frame(void*) {
  page->app->Frame();
  if (page->session->world().quitRequested()) Quit();
}

}  // namespace

// Called by the page when it is hidden or closed (shell/pre.js): whatever the game has not
// written yet goes to the save folder, which pre.js then writes back to IndexedDB.
extern "C" EMSCRIPTEN_KEEPALIVE void beatsweep_web_save() {
  if (!page || !page->session) return;
  platform::Services::Settings().Flush();
  platform::Preferences::Current().SaveIfChanged();
  Trace::Flush();
}

int main() {
  // The fonts are packed into the page at /fonts (see CMakeLists.txt).
  setenv("BEATSWEEP_FONT_DIR", "/fonts", 0);
  setenv("BEATSWEEP_ASSET_DIR", "/assets", 0);
  std::vector<std::string> args{"beatsweep", "--data-dir", std::string(kSaveFolder) + "/data",
                                "--config-dir", std::string(kSaveFolder) + "/config"};
  for (std::string& a : ArgsFromPage()) args.push_back(std::move(a));
  const char* log = std::getenv("BEATSWEEP_LOG");
  engine::Log::SetVerbose(log && std::string(log) == "info");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  ParsedOptions parsed = ParseAppOptions(static_cast<int>(argv.size()), argv.data());
  if (parsed.exitNow) {
    std::fprintf(stderr,
                 "beatsweep: the page's address asks for something the game cannot do; "
                 "see the line above, and remove it from the address\n");
    return *parsed.exitNow;
  }

  // A phone's options: rows for a finger, none for keys (before any scene is built).
  OptionsScreen::forFingers = beatsweep_page_for_fingers() != 0;
  page = new Page;
  page->options = parsed.options;
  const AppOptions& options = page->options;
  if (!options.tracePath.empty()) Trace::Open(options.tracePath.c_str());
  page->session = std::make_unique<GameSession>(options);
  // The session has said why in one line (the save folder is unusable): nothing to play.
  if (!page->session->usable()) return 2;
  MenuScript::linkOpener = &page->links;
  page->app = std::make_unique<web::WebApp>(page->session->world());
  if (!page->app->Open()) {
    std::fprintf(stderr, "beatsweep: %s\n", page->app->error().c_str());
    return 2;
  }
  // The music: the stems on the page's audio clock from the first touch on (audio.js).
  page->audio = std::make_unique<web::WebAudio>(page->session->sound());
  page->app->audio = page->audio.get();
  // Before the first scene, as in the window: every posting and every event is recorded.
  ReplayRecorder::Start start{PageMenu::kRecordedBy, options.autoplay, options.seed,
                              options.noIntro};
  start.reserveBytes = kReserveBytes;
  start.maxBytes = kMaxBytes;
  page->recorder = std::make_unique<ReplayRecorder>(*page->session, page->app->router(), start);
  page->recorder->KeepBestRuns(page->session->dataFolder());
  page->session->Start();

  page->sink = std::make_unique<RouterSink>(page->app->router());
  AutoPlayer::Skill skill;
  if (!options.autoplay.empty() && AutoPlayer::ParseSkill(options.autoplay, skill)) {
    MenuPilot::Configure({options.shop, options.freeCoins});
    page->player = std::make_unique<AutoPlayer>(skill, options.seed);
    AutoPlayer::ParseAtOffer(options.continueChoice, page->player->screens().atOffer);
    page->player->screens().skipVideos = options.ads == "skip";
    page->player->screens().anotherRun = true;  // a demo that plays on
    page->player->screens().toMenu = !options.shop.empty();
  }
  // The frame's events are all handed over (the autoplay player's too): the frame begins.
  page->app->beforeFrame = [](double dt) {
    if (page->player) page->player->BeforeFrame(page->session->world(), *page->sink, dt);
    page->recorder->BeginFrame(dt);
  };
  if (Trace::On()) page->observer = std::make_unique<RunObserver>(page->summary);
  page->app->afterFrame = [] {
    SaveWhatChanged();
    page->menu.AfterFrame(page->session->world());
    if (!page->observer) return;
    if (GameManager::gameManager) page->observer->Attach();
    page->observer->AfterFrame();
    Trace::Flush();
  };
  // 0: the browser's own rate (one frame per display refresh). Main returns into it.
  emscripten_set_main_loop_arg(Frame, nullptr, 0, 1);
  return 0;
}
