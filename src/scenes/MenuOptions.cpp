// The options screen: a list of rows (label, value, a slider where the value is a number) in
// sections under their headings, the highlight of the selected row, a line for hints and
// refusals, and the calibration panel with its tap pad. Canvas pixels of the 1080 x 1920 reference;
// y up, (0, 0) at the centre.
#include "scenes/MenuOptions.h"

#include <string>

#include "engine/Color.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "game/screens/OptionsScreen.h"
#include "platform/preferences/Preferences.h"
#include "scenes/MenuParts.h"

namespace scenes {
namespace {

using engine::Color;
using engine::SceneObject;
using engine::TextAlignment;
using engine::Vec2;
using menu::Label;
using menu::Place;
using menu::Stretch;

constexpr Color kLilac = Color::Hex(0xd8ccff);
constexpr Color kBackdrop = Color::Hex(0x1d1638);
constexpr Color kRowFill{1.0f, 1.0f, 1.0f, 0.07f};
constexpr Color kHighlight{1.0f, 0.82f, 0.25f, 0.30f};
constexpr Color kSliderBack{0.05f, 0.03f, 0.12f, 0.9f};
constexpr Color kRule{0.85f, 0.8f, 1.0f, 0.35f};

// Top down from y = 805, under the title: each section's heading (50 apart from what follows)
// over its rows, then BACK. 17 rows of 74 pixels, 80 apart, and 4 headings take 1560 pixels,
// down to y = -755. For fingers (OptionsScreen::forFingers) the 10 rows shown are 134 pixels
// tall, 140 apart, which with the 4 headings ends at y = -795: 44.7 CSS pixels a row on a
// 360 x 640 phone, whose 640 CSS pixels show the canvas's 1920. The message line sits under it.
constexpr float kTopY = 805.0f;
constexpr float kHeadingStep = 50.0f;
constexpr float kHeadingHeight = 46.0f;
constexpr float kRowStep = 80.0f;
constexpr Vec2 kRowSize{1000.0f, 74.0f};
constexpr float kFingerRowStep = 140.0f;
constexpr Vec2 kFingerRowSize{1000.0f, 134.0f};
constexpr float kMessageY = -830.0f;

// One line of the list. The name goes into the object names ("Options" + name + "Row", "Label",
// "Value", "Slider"); the label is the text the player reads.
struct RowInfo {
  const char* name;
  const char* label;
  float sliderMin = 0;
  float sliderMax = 0;  // equal: no slider
};

constexpr RowInfo kRows[OptionsScreen::kRowCount] = {
    {"Music", "Music volume", 0, 100},
    {"Effects", "Effects volume", 0, 100},
    {"Mute", "Mute"},
    {"AudioOffset", "Audio offset", -platform::Preferences::kMaxAudioOffsetMs,
     platform::Preferences::kMaxAudioOffsetMs},
    {"Calibrate", "Calibrate audio offset"},
    {"VisualOffset", "Visual offset", -platform::Preferences::kMaxVisualOffsetMs,
     platform::Preferences::kMaxVisualOffsetMs},
    {"Fullscreen", "Fullscreen"},
    {"FrameRateCap", "Frame-rate cap"},
    {"PauseOnFocusLoss", "Pause when unfocused"},
    {"KeySwipeUp", "Key: swipe up"},
    {"KeySwipeDown", "Key: swipe down"},
    {"KeySwipeLeft", "Key: swipe left"},
    {"KeySwipeRight", "Key: swipe right"},
    {"KeyTap", "Key: tap"},
    {"ResetKeys", "Reset keys"},
    {"PlayerName", "Name on the board"},
    {"Back", "BACK"},
};

// A section's heading: its title on the left in small capitals over a thin rule, on an object
// named "Options<Title>Section" (its centre at `y`).
void BuildHeading(engine::World& world, SceneObject* list, const char* title, float y) {
  std::string name = title;
  for (size_t i = 1; i < name.size(); ++i)
    name[i] = static_cast<char>(name[i] - 'A' + 'a');  // "SOUND" -> "Sound"
  SceneObject* heading = world.CreateObject("Options" + name + "Section", list);
  Place(heading, {0.0f, y}, {kRowSize.x, kHeadingHeight});
  Label(world, heading, "Options" + name + "Title", title, {-250.0f, 0.0f}, {500.0f, 44.0f}, 30,
        kLilac, TextAlignment::Left);
  SceneObject* rule = world.CreateObject("Options" + name + "Rule", heading);
  Place(rule, {0.0f, -kHeadingHeight * 0.5f + 2.0f}, {kRowSize.x, 3.0f});
  rule->AddComponent<engine::Image>("", kRule);
}

// `y`: the row's centre.
void BuildRow(engine::World& world, SceneObject* list, OptionsScreen* screen, int row, float y) {
  const RowInfo& info = kRows[row];
  const bool fingers = OptionsScreen::forFingers;
  const Vec2 size = fingers ? kFingerRowSize : kRowSize;
  SceneObject* obj = world.CreateObject(std::string("Options") + info.name + "Row", list);
  Place(obj, {0.0f, y}, size);
  if (!OptionsScreen::Shown(row)) obj->SetActive(false);
  obj->AddComponent<engine::Image>("", kRowFill);
  auto* button = obj->AddComponent<engine::Button>();
  const bool back = row == OptionsScreen::kBack;
  const bool slider = info.sliderMax > info.sliderMin;
  // A click on a number's row only selects it (the slider changes it); on any other row it
  // does what Enter does.
  button->onClick.Subscribe(screen, [screen, row, slider] {
    if (slider)
      screen->Select(row);
    else
      screen->Activate(row);
  });
  const int font = fingers ? 46 : 38;
  Label(world, obj, std::string("Options") + info.name + "Label", info.label,
        back ? Vec2{0.0f, 2.0f} : Vec2{-280.0f, 2.0f}, {back ? 900.0f : 420.0f, size.y}, font,
        back ? menu::kGold : menu::kCream, back ? TextAlignment::Center : TextAlignment::Left);
  OptionsScreen::RowParts& parts = screen->rows[static_cast<size_t>(row)];
  parts.object = obj;
  if (!back)
    parts.value = Label(world, obj, std::string("Options") + info.name + "Value", "",
                        {340.0f, 2.0f}, {280.0f, size.y}, font, menu::kGold, TextAlignment::Right);
  if (slider) {
    SceneObject* bar = world.CreateObject(std::string("Options") + info.name + "Slider", obj);
    Place(bar, {70.0f, 0.0f}, {260.0f, fingers ? 72.0f : 40.0f});
    bar->AddComponent<engine::Image>("", kSliderBack);
    auto* s = bar->AddComponent<engine::Slider>();
    s->SetRange(info.sliderMin, info.sliderMax);
    s->SetWholeNumbers(true);
    s->onValueChanged.Subscribe(screen,
                                [screen, row](float value) { screen->SetSliderValue(row, value); });
    parts.slider = s;
  }
}

void BuildCalibration(engine::World& world, SceneObject* root, OptionsScreen* screen) {
  SceneObject* panel = world.CreateObject("OptionsCalibration", root);
  Stretch(panel);
  Label(world, panel, "CalibrationTitle", "AUDIO CALIBRATION", {0.0f, 640.0f}, {1000.0f, 110.0f},
        64, Color::White());
  Label(world, panel, "CalibrationHelp",
        "A click plays 100 times a minute.\nTap the pad, click, or press any key\non every click "
        "you hear.",
        {0.0f, 440.0f}, {1000.0f, 240.0f}, 44, menu::kCream);
  engine::Button* pad = menu::MakeButton(world, panel, "CalibrationPad", "ui_button_green",
                                         {0.0f, 80.0f}, {640.0f, 360.0f}, "TAP", "", 110);
  screen->tapPad = pad;
  screen->calibrationCount = Label(world, panel, "CalibrationCount", "", {0.0f, -200.0f},
                                   {1000.0f, 80.0f}, 44, menu::kGold);
  screen->calibrationResult = Label(world, panel, "CalibrationResult", "", {0.0f, -330.0f},
                                    {1000.0f, 160.0f}, 42, menu::kCream);
  engine::Button* save =
      menu::MakeButton(world, panel, "CalibrationSaveButton", "ui_button_green", {0.0f, -540.0f},
                       {560.0f, 150.0f}, "SAVE", "ui_check", 60);
  save->onClick.Subscribe(screen, &OptionsScreen::SaveCalibration);
  save->object().SetActive(false);
  screen->saveCalibrationButton = &save->object();
  menu::MakeButton(world, panel, "CalibrationBackButton", "ui_button", {0.0f, -720.0f},
                   {460.0f, 130.0f}, "BACK", "ui_menu", 56)
      ->onClick.Subscribe(screen, &OptionsScreen::StopCalibration);
  panel->SetActive(false);
  screen->calibrationPanel = panel;
}

}  // namespace

OptionsScreen* BuildOptionsScreen(engine::World& world, const std::string& sortingLayer,
                                  int sortingOrder) {
  SceneObject* canvas = world.CreateObject("OptionsCanvas");
  auto* c = canvas->AddComponent<engine::Canvas>();
  c->sortingLayer = sortingLayer;
  c->sortingOrder = sortingOrder;
  canvas->AddComponent<engine::RectTransform>();

  SceneObject* root = world.CreateObject("OptionsRoot", canvas);
  Stretch(root);
  menu::Shield(world, root);
  SceneObject* backdrop = world.CreateObject("OptionsBackdrop", root);
  Stretch(backdrop);
  backdrop->AddComponent<engine::Image>("", kBackdrop);
  SceneObject* header = world.CreateObject("OptionsHeader", root);
  Place(header, {0.0f, 878.0f}, {600.0f, 116.0f});
  header->AddComponent<engine::Image>("ui_panel_header");
  Label(world, header, "OptionsTitle", "OPTIONS", {0.0f, 6.0f}, {560.0f, 106.0f}, 66,
        Color::White());

  // The script before its controls, so its Created hook hides the root before anything draws.
  auto* screen = canvas->AddComponent<OptionsScreen>();
  screen->root = root;

  SceneObject* list = world.CreateObject("OptionsList", root);
  Stretch(list);
  SceneObject* highlight = world.CreateObject("OptionsHighlight", list);
  const Vec2 rowSize = OptionsScreen::forFingers ? kFingerRowSize : kRowSize;
  const float rowStep = OptionsScreen::forFingers ? kFingerRowStep : kRowStep;
  Place(highlight, {0.0f, kTopY - kHeadingStep - rowStep * 0.5f},
        {rowSize.x + 16.0f, rowSize.y + 6.0f});
  highlight->AddComponent<engine::Image>("", kHighlight);
  screen->highlight = highlight;
  // Top down: a section's heading before its first row shown (a section with none shown has
  // none), then the rows. A row left out keeps the place of the last one shown (it is
  // inactive).
  float top = kTopY;
  int section = 0;
  bool headed = false;
  for (int row = 0; row < OptionsScreen::kRowCount; ++row) {
    while (section + 1 < OptionsScreen::kSectionCount &&
           row >= OptionsScreen::kSections[section + 1].firstRow) {
      ++section;
      headed = false;
    }
    const bool inSection =
        row >= OptionsScreen::kSections[section].firstRow && row != OptionsScreen::kBack;
    if (inSection && !headed && OptionsScreen::Shown(row)) {
      BuildHeading(world, list, OptionsScreen::kSections[section].title, top - kHeadingStep * 0.5f);
      top -= kHeadingStep;
      headed = true;
    }
    BuildRow(world, list, screen, row, top - rowStep * 0.5f);
    if (OptionsScreen::Shown(row)) top -= rowStep;
  }
  screen->message =
      Label(world, list, "OptionsMessage", "", {0.0f, kMessageY}, {1020.0f, 80.0f}, 32, kLilac);
  screen->list = list;

  BuildCalibration(world, root, screen);
  root->SetActive(false);
  return screen;
}

}  // namespace scenes
