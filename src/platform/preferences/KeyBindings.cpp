/*
 * Decides which gestures a key press sends and which keys may be bound, from constant tables plus
 * the five names in keys_. A press goes by name through GesturesOf, which joins the player's
 * binding with the fixed second set, and GameKey gives the engine key for a gesture. Checked
 * changes go through Bind, which asks Problem first; defaults and reserved keys come from the
 * kKeys rows that NameWith and Find search.
 */
#include "platform/preferences/KeyBindings.h"

#include <cctype>

namespace platform {
namespace {

// This array, kLabels, kGameKeys and kDoes are indexed by the gesture's number, so their order
// must follow the Gesture enum.
constexpr const char* kJsonNames[] = {"swipeUp", "swipeDown", "swipeLeft", "swipeRight", "tap"};
constexpr const char* kLabels[] = {"Swipe up", "Swipe down", "Swipe left", "Swipe right", "Tap"};
constexpr engine::Key kGameKeys[] = {engine::Key::W, engine::Key::S, engine::Key::A, engine::Key::D,
                                     engine::Key::K};
// What each gesture does, for "A already swipes left".
constexpr const char* kDoes[] = {"swipes up", "swipes down", "swipes left", "swipes right", "taps"};

using Row = KeyBindings::KeyRow;
using engine::Key;
constexpr int8_t G(KeyBindings::Gesture g) {
  return static_cast<int8_t>(g);
}
constexpr int8_t kNo = KeyBindings::kNoGesture;
// The desktop's keys. Names are SDL's (SDL_GetKeyName), which are also what the preferences
// file holds. Space is a screen key that may still be bound (a player who taps on Space).
constexpr Row kKeys[] = {
    {"W", Key::Count, false, G(KeyBindings::Gesture::SwipeUp), kNo},
    {"S", Key::Count, false, G(KeyBindings::Gesture::SwipeDown), kNo},
    {"A", Key::Count, false, G(KeyBindings::Gesture::SwipeLeft), kNo},
    {"D", Key::Count, false, G(KeyBindings::Gesture::SwipeRight), kNo},
    {"K", Key::Count, false, G(KeyBindings::Gesture::Tap), kNo},
    {"Up", Key::Up, true, kNo, G(KeyBindings::Gesture::SwipeUp)},
    {"Down", Key::Down, true, kNo, G(KeyBindings::Gesture::SwipeDown)},
    {"Left", Key::Left, true, kNo, G(KeyBindings::Gesture::SwipeLeft)},
    {"Right", Key::Right, true, kNo, G(KeyBindings::Gesture::SwipeRight)},
    {"Escape", Key::Escape, true, kNo, kNo},
    // A phone's back button (and a keyboard's browser-back key): the game takes it as Escape.
    {"AC Back", Key::Escape, true, kNo, kNo},
    {"P", Key::P, true, kNo, kNo},
    {"Return", Key::Enter, true, kNo, kNo},
    {"Keypad Enter", Key::Enter, true, kNo, kNo},
    {"F11", Key::F11, true, kNo, kNo},
    {"Backspace", Key::Backspace, true, kNo, kNo},
    {"Tab", Key::Count, true, kNo, kNo},
    {"Space", Key::Space, false, kNo, kNo},
};

// The name of the key whose `column` holds `g`, or "".
const char* NameWith(int8_t Row::*column, KeyBindings::Gesture g) {
  // The pointer to member picks the column, so one scan serves both key sets. No row has the tap
  // in secondOf, so SecondKey gives "" for it.
  for (const Row& r : kKeys)
    if (r.*column == G(g)) return r.name;
  return "";
}

size_t Index(KeyBindings::Gesture g) {
  return static_cast<size_t>(g);
}

}  // namespace

const char* KeyBindings::JsonName(Gesture g) {
  return kJsonNames[Index(g)];
}
const char* KeyBindings::Label(Gesture g) {
  return kLabels[Index(g)];
}
const char* KeyBindings::DefaultKey(Gesture g) {
  return NameWith(&Row::defaultOf, g);
}
const char* KeyBindings::SecondKey(Gesture g) {
  return NameWith(&Row::secondOf, g);
}

std::span<const KeyBindings::KeyRow> KeyBindings::Keys() {
  return kKeys;
}

const KeyBindings::KeyRow* KeyBindings::Find(std::string_view name) {
  // A nullptr is no error: a key such as "I" has no row, is therefore not reserved and can still
  // be bound.
  for (const Row& r : kKeys)
    if (SameKey(name, r.name)) return &r;
  return nullptr;
}
engine::Key KeyBindings::GameKey(Gesture g) {
  return kGameKeys[Index(g)];
}

bool KeyBindings::SameKey(std::string_view a, std::string_view b) {
  // Equal lengths let the loop index both names with one i. The casts below matter because tolower
  // is undefined for a negative char, which a non-ASCII byte can be.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool KeyBindings::Reserved(std::string_view name) {
  const KeyRow* row = Find(name);
  return row && row->reserved;
}

std::string KeyBindings::Problem(Gesture g, std::string_view name) const {
  if (name.empty()) return "That key has no name here; pick another";
  if (name.size() > kMaxNameLength) return "That key's name is too long; pick another";
  const std::string shown(name);
  if (const KeyRow* row = Find(name); row && row->reserved)
    return shown +
           (row->secondOf != kNoGesture ? " belongs to the arrow keys" : " is for the menus");
  // Skipping g itself lets a gesture keep its own key. With the defaults, Problem(Tap, "a") meets
  // "A" at i = 2 and gives "a already swipes left".
  for (int i = 0; i < kCount; ++i)
    if (At(i) != g && SameKey(keys_[static_cast<size_t>(i)], name))
      return shown + " already " + kDoes[i];
  return {};
}

bool KeyBindings::Bind(Gesture g, std::string_view name) {
  if (!Problem(g, name).empty()) return false;
  keys_[Index(g)] = std::string(name);
  return true;
}

void KeyBindings::ResetToDefaults() {
  for (int i = 0; i < kCount; ++i) keys_[static_cast<size_t>(i)] = DefaultKey(At(i));
}

KeyBindings::Sent KeyBindings::GesturesOf(std::string_view name) const {
  Sent sent;
  const KeyRow* row = Find(name);
  const int8_t secondOf = row ? row->secondOf : kNoGesture;
  // One test per gesture covers both sets, so a gesture matched by both is listed once, and the
  // count bound keeps writes inside the two-element array. "Up" has secondOf 0, which matches i =
  // 0 and sends SwipeUp; a key without a row has -1, which equals no i.
  for (int i = 0; i < kCount && sent.count < 2; ++i) {
    const bool bound = SameKey(keys_[static_cast<size_t>(i)], name);
    const bool second = secondOf == i;
    if (bound || second) sent.gestures[static_cast<size_t>(sent.count++)] = At(i);
  }
  return sent;
}

}  // namespace platform
