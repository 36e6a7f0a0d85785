// The Leaderboard screen: the shared board's best ten, the player's own line under them, a
// button to watch the top run and a close button, on a panel of its own that the menu's LEADERBOARD
// button brings in front.
#include <string>

#include "engine/Color.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/screens/LeaderboardPanel.h"
#include "scenes/MenuParts.h"

namespace {
constexpr engine::LogTopic kLog{"scenes"};
}  // namespace

namespace scenes::menu {
namespace {

using engine::Color;
using engine::SceneObject;
using engine::TextAlignment;
using engine::Vec2;

constexpr Color kLilac = Color::Hex(0xd8ccff);
// Behind the player's own lines: the gold of the texts, faint enough to read them on.
constexpr Color kSelfBand{1.0f, 0.82f, 0.25f, 0.18f};

// The panel is 940 x 1560 (edges at y = +-780). Ten rows of 86 from y = 470 down to
// 470 - 9 x 86 = -304, the own line at -440 under a rule at -372, the watch note (three lines
// from -485 to -595) under it, the watch and close buttons side by side at -665.
constexpr float kRowWidth = 840.0f;
constexpr float kRowHeight = 80.0f;
constexpr float kRowStep = 86.0f;
constexpr float kFirstRowY = 470.0f;
constexpr float kRuleY = -372.0f;
constexpr float kOwnRowY = -440.0f;
constexpr int kRowFont = 42;

// One line: a band (lit for the player's own), "#12" right-aligned in the first 130 px, the
// name from there, the score right-aligned at the right edge. Built hidden.
LeaderboardPanel::Row BuildRow(engine::World& world, SceneObject* parent, const std::string& name,
                               float y) {
  LeaderboardPanel::Row row;
  SceneObject* obj = world.CreateObject(name, parent);
  Place(obj, {0.0f, y}, {kRowWidth, kRowHeight});
  auto* band = obj->AddComponent<engine::Image>("", kSelfBand);
  band->SetEnabled(false);
  row.object = obj;
  row.highlight = band;
  // Columns across the 840 px row (x from -420 to 420).
  row.rank = Label(world, obj, name + " Rank", "", {-345.0f, 0.0f}, {130.0f, kRowHeight}, kRowFont,
                   Color::White(), TextAlignment::Right);
  row.name = Label(world, obj, name + " Name", "", {-30.0f, 0.0f}, {460.0f, kRowHeight}, kRowFont,
                   Color::White(), TextAlignment::Left);
  row.score = Label(world, obj, name + " Score", "", {305.0f, 0.0f}, {210.0f, kRowHeight}, kRowFont,
                    Color::White(), TextAlignment::Right);
  obj->SetActive(false);
  return row;
}

}  // namespace

LeaderboardPanel* BuildLeaderboard(engine::World& world, SceneObject* mainMenu) {
  SceneObject* canvas = PanelCanvas(world, "Leaderboard", kLeaderboardOrder);
  Shield(world, canvas);
  ui::Dim(world, canvas, "LeaderboardDim");

  SceneObject* box = world.CreateObject("LeaderboardPanel", canvas);
  Place(box, {0.0f, 0.0f}, {940.0f, 1560.0f});
  box->AddComponent<engine::Image>("ui_panel");
  Shielding(box);
  SceneObject* header = world.CreateObject("LeaderboardHeader", box);
  Place(header, {0.0f, 700.0f}, {800.0f, 175.0f});
  header->AddComponent<engine::Image>("ui_panel_header");
  Label(world, header, "LeaderboardTitle", "LEADERBOARD", {0.0f, 6.0f}, {760.0f, 160.0f}, 80,
        Color::White());

  auto* panel = canvas->AddComponent<LeaderboardPanel>();
  panel->mainMenu = mainMenu;
  panel->players =
      Label(world, box, "LeaderboardPlayers", "", {0.0f, 565.0f}, {800.0f, 56.0f}, 36, kLilac);
  for (int i = 0; i < LeaderboardPanel::kTopCount; ++i)
    panel->rows.push_back(BuildRow(world, box, "LeaderboardRow " + std::to_string(i + 1),
                                   kFirstRowY - kRowStep * static_cast<float>(i)));
  // Over the list's middle: "Loading...", "Offline" (with the reason under it), "No scores yet".
  panel->status = Label(world, box, "LeaderboardStatus", "", {0.0f, 140.0f}, {820.0f, 110.0f}, 64,
                        Color::White());
  // Room for three lines of the reason, wrapped at LeaderboardPanel::kDetailWidth.
  panel->detail =
      Label(world, box, "LeaderboardDetail", "", {0.0f, 0.0f}, {840.0f, 150.0f}, 32, kLilac);

  SceneObject* rule = world.CreateObject("LeaderboardRule", box);
  Place(rule, {0.0f, kRuleY}, {kRowWidth, 4.0f});
  rule->AddComponent<engine::Image>("", Color{kLilac.r, kLilac.g, kLilac.b, 0.45f});
  panel->ownRow = BuildRow(world, box, "LeaderboardOwnRow", kOwnRowY);
  panel->ownHint = Label(world, box, "LeaderboardOwnHint", "", {0.0f, kOwnRowY},
                         {kRowWidth, kRowHeight}, 38, kLilac);
  panel->ownHint->object().SetActive(false);

  panel->watchNote = Label(world, box, "LeaderboardWatchNote", "", {0.0f, -540.0f},
                           {kRowWidth, 110.0f}, 30, kLilac);
  MakeButton(world, box, "LeaderboardWatchButton", "ui_button_green", {-220.0f, -665.0f},
             {400.0f, 130.0f}, "WATCH", "ui_play", 56)
      ->onClick.Subscribe(panel, &LeaderboardPanel::Watch);
  MakeButton(world, box, "LeaderboardCloseButton", "ui_button", {220.0f, -665.0f}, {400.0f, 130.0f},
             "CLOSE", "ui_close", 56)
      ->onClick.Subscribe(panel, &LeaderboardPanel::Close);

  // The menu's button opens it (made with the main menu panel, which is built first).
  SceneObject* open = mainMenu ? mainMenu->FindChild("LeaderboardButton") : nullptr;
  if (auto* button = open ? open->GetComponent<engine::Button>() : nullptr)
    button->onClick.Subscribe(panel, &LeaderboardPanel::Open);
  else
    kLog.Warning(
        "the Leaderboard screen finds no \"LeaderboardButton\" on the main menu, so nothing "
        "opens it; build the main menu panel first.");
  return panel;
}

}  // namespace scenes::menu
