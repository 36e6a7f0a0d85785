// The shop panel: a header with the wallet, a scrolling list of skin entries, a back button and
// the purchase confirmation. Adding a skin is one row in kSkins (and its art): the shop numbers
// whatever entries it finds under it, and the list scrolls once they do not fit.
#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/ProcessState.h"
#include "engine/Color.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/animation/AnimationClip.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "game/screens/MenuScript.h"
#include "game/shop/PlayerSkin.h"
#include "game/shop/Shop.h"
#include "game/shop/ShopScrollView.h"
#include "scenes/MenuParts.h"
#include "scenes/PlayerSkins.h"

namespace scenes::menu {
namespace {

using engine::Color;
using engine::SceneObject;
using engine::TextAlignment;
using engine::Vec2;

using SkinEntry = ShopSkinRow;

// In shop order, which is the order of the skins' art: ItemFlagsHelper::ToIndex of an entry's
// flag picks that skin's obstacles, ground and pictures. A sloppy autoplay run to its game over
// earns about 100 coins, so the beach takes two such runs and the station three or four.
constexpr SkinEntry kSkins[] = {
    {"default", "Night Street", "Neon lights after the club", 0},
    {"beach", "Beach Party", "Boardwalk over the sand", 150},
    {"space", "Space Station", "Conveyor deck in orbit", 300},
};
// The rows BuildShop lays out: kSkins unless a test handed in its own.
std::span<const SkinEntry> gRows = kSkins;
[[maybe_unused]] const int kResetRows = ProcessState::Register([] { gRows = kSkins; });

// An entry is at least this tall; its card art leaves a margin inside, so entries stacked edge
// to edge (as the shop sizes its content: the sum of the heights) still stand apart. A few
// entries grow to fill the list's window (three: 360 each, the window's 1080), up to
// kMaxEntryHeight, their pictures and words with them; more than the window holds keep 300
// and scroll.
constexpr float kEntryHeight = 300.0f;
constexpr float kMaxEntryHeight = 400.0f;
constexpr float kListWidth = 880.0f;
constexpr float kListHeight = 1080.0f;
constexpr float kListY = -40.0f;
// Entries not bought are a shade darker; the bought look puts the multiplier back to 1.
constexpr float kNotBoughtMultiplier = 0.8f;
constexpr Color kGreen = Color::Hex(0x2fbf71);

// The height of each of `count` entries.
float EntryHeight(size_t count) {
  if (count == 0) return kEntryHeight;
  return std::clamp(kListHeight / static_cast<float>(count), kEntryHeight, kMaxEntryHeight);
}

void BuildEntry(engine::World& world, SceneObject* content, Shop* shop, const SkinEntry& skin,
                int index, float top, float height) {
  // Vertical places and the picture grow with the entry; the words a little less.
  const float grow = height / kEntryHeight;
  const float words = std::min(grow, 1.15f);
  auto font = [words](int size) { return static_cast<int>(std::lround(size * words)); };
  SceneObject* entry = world.CreateObject(std::string("Skin ") + skin.prefix, content);
  auto* rect = Place(entry, {0.0f, -top}, {kListWidth - 60.0f, height}, {0.5f, 1.0f});
  rect->pivot = {0.5f, 1.0f};
  entry->AddComponent<engine::Image>("ui_shop_entry");
  auto* button = entry->AddComponent<engine::Button>();
  button->colors.normalColor = kCream;
  button->colors.colorMultiplier = kNotBoughtMultiplier;
  auto* item = entry->AddComponent<PlayerSkin>();
  item->price = skin.price;
  item->displayName = skin.title;
  item->controller = PlayerSkinController(index);
  engine::Handle<Shop> shopHandle(shop);
  engine::ObjectHandle self(entry);
  button->onClick.Subscribe(shop, [shopHandle, self] {
    if (Shop* s = shopHandle.get()) s->OnSelect(self.get());
  });

  // Name and tagline on top, the price (or the bought badge) under them. The price tag is the
  // entry's first text (the entry finds it that way).
  const float priceY = -62.0f * grow;
  Label(world, entry, "Price", std::to_string(skin.price), {-28.0f, priceY},
        {160.0f, 70.0f * words}, font(50), kGold, TextAlignment::Left);
  item->coinIcon =
      Picture(world, entry, "PriceCoin", "ui_coin", {-138.0f, priceY}, Vec2{64.0f, 64.0f} * words);
  item->lockIcon =
      Picture(world, entry, "PriceLock", "ui_lock", {-138.0f, priceY}, Vec2{68.0f, 68.0f} * words);
  item->soldBadge = &Label(world, entry, "Owned", "OWNED", {-58.0f, priceY},
                           {220.0f, 70.0f * words}, font(42), kGreen, TextAlignment::Left)
                         ->object();

  // The picture keeps its shape, 5 wide to 6 tall, from the entry's left margin (x = -400) up
  // to 12 short of the words (x = -168): at most 220 by 264.
  const float iconHeight = std::min(240.0f * grow, 264.0f);
  const float iconWidth = iconHeight * 5.0f / 6.0f;
  Picture(world, entry, "Icon", std::string(skin.prefix) + "_shop_icon",
          {-400.0f + iconWidth * 0.5f, 0.0f}, {iconWidth, iconHeight});
  Label(world, entry, "Name", skin.title, {56.0f, 55.0f * grow}, {448.0f, 70.0f * words}, font(48),
        kInk, TextAlignment::Left);
  Label(world, entry, "Tagline", skin.tagline, {56.0f, 4.0f * grow}, {448.0f, 50.0f * words},
        font(28), Color::Hex(0x5a4c99), TextAlignment::Left);

  // The selection mark: shown, never pressed (the whole entry is the button).
  SceneObject* mark = world.CreateObject("Selected", entry);
  Place(mark, {345.0f, 0.0f}, {110.0f, 110.0f});
  mark->AddComponent<engine::Image>("ui_toggle_off");
  mark->AddComponent<engine::Toggle>()->SetEnabled(false);
  SceneObject* check = world.CreateObject("Checkmark", mark);
  Stretch(check);
  check->AddComponent<engine::Image>("ui_toggle_on");
}

// A flat cover in the panel's colour over one edge of the list: entries scrolled past the edge
// go under it, and a press on it stops there.
void Cover(engine::World& world, SceneObject* parent, const std::string& name, Vec2 position,
           Vec2 size) {
  SceneObject* cover = world.CreateObject(name, parent);
  Place(cover, position, size);
  cover->AddComponent<engine::Image>("", kPanelFill);
  Shielding(cover);
}

// The purchase banner: it pops in with an overshoot, sways twice and rests; each purchase plays
// it again.
std::shared_ptr<const engine::AnimatorController> CelebrationController() {
  auto c = std::make_shared<engine::AnimatorController>("ShopCelebration");
  c->AddTrigger(Shop::kCelebrate);
  c->AddState("Rest", engine::AnimationClip("Rest", 1.0f));
  engine::AnimationClip pop("Pop", 0.9f);
  pop.AddScaleKey(0.0f, {0.3f, 0.3f})
      .AddScaleKey(0.25f, {1.15f, 1.15f})
      .AddScaleKey(0.4f, {1.0f, 1.0f})
      .AddScaleKey(0.6f, {1.06f, 1.06f})
      .AddScaleKey(0.9f, {1.0f, 1.0f});
  c->AddState("Pop", std::move(pop), /*loop=*/false);
  c->AddAnyStateTransition("Pop").WhenTrigger(Shop::kCelebrate);
  c->AddTransition("Pop", "Rest").WaitForEnd(1.0f);
  c->SetDefaultState("Rest");
  return c;
}

void BuildConfirmWindow(engine::World& world, SceneObject* canvas, Shop* shop) {
  SceneObject* window = world.CreateObject("ConfirmWindow", canvas);
  Stretch(window);
  // A press beside the dialogue cancels it.
  window->AddComponent<engine::Image>("", kDim);
  auto* outside = window->AddComponent<engine::Button>();
  outside->onClick.Subscribe(shop, &Shop::CancelSale);
  outside->colors.highlightedColor = outside->colors.pressedColor = Color::White();
  SceneObject* box = world.CreateObject("ConfirmPanel", window);
  Place(box, {0.0f, 0.0f}, {860.0f, 720.0f});
  box->AddComponent<engine::Image>("ui_panel_light");
  Shielding(box);
  SceneObject* header = world.CreateObject("ConfirmHeader", box);
  Place(header, {0.0f, 340.0f}, {560.0f, 122.0f});
  header->AddComponent<engine::Image>("ui_panel_header");
  shop->ConfirmTitle = Label(world, header, "ConfirmTitle", "NEW SKIN", {0.0f, 6.0f},
                             {540.0f, 110.0f}, 56, Color::White());
  Picture(world, box, "ConfirmCoin", "ui_coin", {0.0f, 160.0f}, {130.0f, 130.0f});
  shop->ConfirmText = Label(world, box, "ConfirmText", "Buy this skin?", {0.0f, -20.0f},
                            {780.0f, 200.0f}, 54, kInk);
  engine::Button* yes = MakeButton(world, box, "ConfirmButton", "ui_button_green",
                                   {-190.0f, -240.0f}, {340.0f, 150.0f}, "BUY", "", 64);
  yes->onClick.Subscribe(shop, &Shop::ConfirmSale);
  engine::Button* no = MakeButton(world, box, "CancelButton", "ui_button_pink", {190.0f, -240.0f},
                                  {340.0f, 150.0f}, "CANCEL", "", 56);
  no->onClick.Subscribe(shop, &Shop::CancelSale);
  auto labelOf = [](engine::Button* b) {
    engine::SceneObject* o = b->object().FindChild(b->object().name() + " Label");
    return o ? o->GetComponent<engine::Text>() : nullptr;
  };
  shop->ConfirmLabel = labelOf(yes);
  shop->CancelLabel = labelOf(no);
  shop->ConfirmWindow = window;
}

}  // namespace

void UseShopRows(std::span<const ShopSkinRow> rows) {
  gRows = rows.empty() ? std::span<const SkinEntry>(kSkins) : rows;
}

Shop* BuildShop(engine::World& world, MenuScript* menu) {
  SceneObject* canvas = PanelCanvas(world, "Shop", kShopOrder);
  Shield(world, canvas);
  ui::Dim(world, canvas, "ShopDim");
  SceneObject* panel = world.CreateObject("ShopPanel", canvas);
  Place(panel, {0.0f, -30.0f}, {1000.0f, 1640.0f});
  panel->AddComponent<engine::Image>("ui_panel");

  // The list: a window with the content inside, anchored to its top.
  SceneObject* list = world.CreateObject("ShopList", panel);
  Place(list, {0.0f, kListY}, {kListWidth, kListHeight});
  auto* scroll = list->AddComponent<ShopScrollView>();
  SceneObject* content = world.CreateObject(Shop::kContent, list);
  auto* contentRect = content->AddComponent<engine::RectTransform>();
  contentRect->anchorMin = {0.0f, 1.0f};
  contentRect->anchorMax = {1.0f, 1.0f};
  contentRect->pivot = {0.5f, 1.0f};
  contentRect->sizeDelta = {0.0f, 0.0f};
  scroll->content = contentRect;

  auto* shop = canvas->AddComponent<Shop>();
  float top = 0.0f;
  int index = 0;
  const float entryHeight = EntryHeight(gRows.size());
  for (const SkinEntry& skin : gRows) {
    BuildEntry(world, content, shop, skin, index++, top, entryHeight);
    top += entryHeight;
  }
  // The marks are one group: the mark that turns on turns the others off, so one skin shows as
  // selected (the shop itself sets only the chosen entry's mark).
  std::vector<engine::Toggle*> marks;
  content->GetComponentsInChildren<engine::Toggle>(marks, true);
  std::vector<engine::Handle<engine::Toggle>> group(marks.begin(), marks.end());
  for (engine::Toggle* mark : marks) {
    engine::Handle<engine::Toggle> self(mark);
    mark->onValueChanged.Subscribe(mark, [self, group](bool on) {
      if (!on) return;
      for (const auto& other : group)
        if (engine::Toggle* t = other.get(); t && t != self.get()) t->SetIsOn(false);
    });
  }

  // The bar at the list's right edge, shown only when the entries do not fit.
  SceneObject* bar = world.CreateObject("ScrollBar", list);
  Place(bar, {-10.0f, 0.0f}, {30.0f, kListHeight - 40.0f}, {1.0f, 0.5f});
  bar->AddComponent<engine::Image>("", Color{0.1f, 0.07f, 0.2f, 0.7f});
  scroll->scrollBar = bar->AddComponent<ShopScrollBar>();
  SceneObject* fill = world.CreateObject("Fill", bar);  // no default fill: the thumb shows it
  Stretch(fill);
  SceneObject* thumb = world.CreateObject("Thumb", bar);
  scroll->thumb = Place(thumb, {0.0f, 0.0f}, {24.0f, 200.0f});
  thumb->AddComponent<engine::Image>("", Color::Hex(0xff5fa2));

  // Over the list's edges, inside the panel's border: the top with the title and the wallet,
  // the bottom with Back.
  const float listTop = kListY + kListHeight * 0.5f;     // 500
  const float listBottom = kListY - kListHeight * 0.5f;  // -580
  const float inner = 780.0f;                            // half the panel, less its border
  Cover(world, panel, "ShopTop", {0.0f, (listTop + inner) * 0.5f},
        {kListWidth + 20.0f, inner - listTop});
  Cover(world, panel, "ShopBottom", {0.0f, (listBottom - inner) * 0.5f},
        {kListWidth + 20.0f, inner + listBottom});
  SceneObject* header = world.CreateObject("ShopHeader", panel);
  Place(header, {0.0f, 800.0f}, {620.0f, 136.0f});
  header->AddComponent<engine::Image>("ui_panel_header");
  Label(world, header, "ShopTitle", "SKINS", {0.0f, 8.0f}, {600.0f, 120.0f}, 68, Color::White());
  SceneObject* wallet = world.CreateObject("ShopWallet", panel);
  Place(wallet, {0.0f, 610.0f}, {400.0f, 100.0f});
  Picture(world, wallet, "ShopWalletCoin", "ui_coin", {-90.0f, 2.0f}, {84.0f, 84.0f});
  shop->CurrencyIndicator = Label(world, wallet, "ShopCoins", "0", {60.0f, 2.0f}, {200.0f, 90.0f},
                                  60, kGold, TextAlignment::Left);
  MakeButton(world, panel, "ShopBackButton", "ui_button", {0.0f, -690.0f}, {460.0f, 150.0f}, "BACK",
             "ui_menu", 60)
      ->onClick.Subscribe(menu, &MenuScript::ExitShop);

  // The moment of a purchase: a gold banner pops over the list, the skin's name on it.
  SceneObject* party = world.CreateObject("ShopCelebration", panel);
  Place(party, {0.0f, 80.0f}, {900.0f, 240.0f});
  party->AddComponent<engine::Image>("ui_panel_header")->color = kGold;
  shop->CelebrationText =
      Label(world, party, "ShopCelebrationText", "", {0.0f, 6.0f}, {840.0f, 200.0f}, 72, kInk);
  party->AddComponent<engine::Animator>(CelebrationController())->realTime = true;
  party->SetActive(false);
  shop->Celebration = party;

  BuildConfirmWindow(world, canvas, shop);
  // The dialogue's FREE COINS for a skin the wallet cannot pay: from the shop to the free coins.
  shop->onWantsCoins.Subscribe(menu, [m = engine::Handle<MenuScript>(menu)] {
    if (MenuScript* s = m.get()) {
      s->ExitShop();
      s->EnterAdMenu();
    }
  });
  return shop;
}

}  // namespace scenes::menu
