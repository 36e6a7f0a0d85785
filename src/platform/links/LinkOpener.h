#pragma once

#include <string>
#include <string_view>

namespace platform {

// Opens an external link (the social page) in the user's browser without a shell: the opener
// program gets the address as one argument, so no character in it can run a command.
// Only http and https addresses of plain URL characters are opened; anything else is refused
// with a log line.
class LinkOpener {
 public:
  virtual ~LinkOpener() = default;
  // True when the opener was started (not a promise that a browser appeared).
  virtual bool Open(std::string_view url);

  // Why `url` is refused, or an empty string when it may be opened.
  static std::string UrlProblem(std::string_view url);

  // The program that opens links; "xdg-open" unless set (a setting, or tests).
  std::string program = "xdg-open";
};

}  // namespace platform
