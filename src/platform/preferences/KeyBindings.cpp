#include "platform/preferences/KeyBindings.h"

#include <cctype>

namespace platform {
namespace {

constexpr const char* kJsonNames[] = {"swipeUp", "swipeDown", "swipeLeft", "swipeRight", "tap"};
constexpr const char* kLabels[] = {"Swipe up", "Swipe down", "Swipe left", "Swipe right", "Tap"};
constexpr const char* kDefaults[] = {"W", "S", "A", "D", "K"};
constexpr const char* kSeconds[] = {"Up", "Down", "Left", "Right", ""};
constexpr engine::Key kGameKeys[] = {engine::Key::W, engine::Key::S, engine::Key::A, engine::Key::D,
                                     engine::Key::K};
// What each gesture does, for "A already swipes left".
constexpr const char* kDoes[] = {"swipes up", "swipes down", "swipes left", "swipes right", "taps"};
constexpr const char* kScreenKeys[] = {"Escape", "P",         "Return", "Keypad Enter",
                                       "F11",    "Backspace", "Tab"};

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
  return kDefaults[Index(g)];
}
const char* KeyBindings::SecondKey(Gesture g) {
  return kSeconds[Index(g)];
}
engine::Key KeyBindings::GameKey(Gesture g) {
  return kGameKeys[Index(g)];
}

bool KeyBindings::SameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool KeyBindings::Reserved(std::string_view name) {
  for (const char* k : kScreenKeys)
    if (SameKey(name, k)) return true;
  for (const char* k : kSeconds)
    if (k[0] != '\0' && SameKey(name, k)) return true;
  return false;
}

std::string KeyBindings::Problem(Gesture g, std::string_view name) const {
  if (name.empty()) return "That key has no name here; pick another";
  if (name.size() > kMaxNameLength) return "That key's name is too long; pick another";
  const std::string shown(name);
  for (const char* k : kSeconds)
    if (k[0] != '\0' && SameKey(name, k)) return shown + " belongs to the arrow keys";
  for (const char* k : kScreenKeys)
    if (SameKey(name, k)) return shown + " is for the menus";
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
  for (int i = 0; i < kCount; ++i) keys_[static_cast<size_t>(i)] = kDefaults[i];
}

KeyBindings::Sent KeyBindings::GesturesOf(std::string_view name) const {
  Sent sent;
  for (int i = 0; i < kCount && sent.count < 2; ++i) {
    const bool bound = SameKey(keys_[static_cast<size_t>(i)], name);
    const bool second = kSeconds[i][0] != '\0' && SameKey(kSeconds[i], name);
    if (bound || second) sent.gestures[static_cast<size_t>(sent.count++)] = At(i);
  }
  return sent;
}

}  // namespace platform
