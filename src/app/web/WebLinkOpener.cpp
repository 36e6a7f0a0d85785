#include "app/web/WebLinkOpener.h"

#include <emscripten.h>

#include <string>

#include "engine/Log.h"

namespace {
constexpr engine::LogTopic kLog{"links"};

// 1 when the browser took the request. With "noopener" window.open returns null even when the
// tab opened, so only an exception (a page that may not open windows) is a refusal seen here.
// clang-format off
EM_JS(int, beatsweep_open_tab, (const char* url), {
  try {
    window.open(UTF8ToString(url), "_blank", "noopener,noreferrer");
    return 1;
  } catch (e) {
    return 0;
  }
});
// clang-format on

}  // namespace

namespace web {

bool WebLinkOpener::Open(std::string_view url) {
  if (const std::string problem = UrlProblem(url); !problem.empty()) {
    kLog.Error("not opening the link: " + problem);
    return false;
  }
  const std::string address(url);
  if (!beatsweep_open_tab(address.c_str())) {
    kLog.Error("the browser did not open a tab for " + address +
               "; allow pop-ups for this page or open it by hand");
    return false;
  }
  kLog.Info("opening " + address + " in a new tab");
  return true;
}

}  // namespace web
