// Opens a web address outside the application (the desktop's browser).
// Only http and https addresses are opened; anything else is refused.
#pragma once

#include <string>

#include "ui/foundation/future.h"

namespace corvane::ui {

class UrlLauncher {
 public:
  virtual ~UrlLauncher() = default;
  // True when the desktop took the address.
  virtual Future<bool> openUrl(std::string url) = 0;
  // Shows the file's folder in the file manager; false when the file is
  // missing or nothing took it.
  virtual Future<bool> revealFile(std::string /*path*/) { return Future<bool>::ready(false); }
};

// True for an absolute http or https address with a host.
bool isOpenableWebAddress(const std::string& url);

}  // namespace corvane::ui
