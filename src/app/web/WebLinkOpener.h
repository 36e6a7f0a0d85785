#pragma once

#include <string_view>

#include "platform/links/LinkOpener.h"

namespace web {

// Links open in a new tab of the player's browser (window.open, with no opener, so the page it
// opens cannot reach back into the game). The same addresses are refused as on the desktop.
// A press in the game is a user gesture: the browser lets the tab open within the frame that
// follows it.
class WebLinkOpener final : public platform::LinkOpener {
 public:
  bool Open(std::string_view url) override;
};

}  // namespace web
