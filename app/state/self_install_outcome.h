// What the take-over of a copy started from elsewhere answers at start-up
// (on the Windows desktop: app/bootstrap/windows_self_install.h).
#pragma once

#include <string>

namespace corvane {

struct SelfInstallOutcome {
  enum Kind { alreadyInstalled, relaunching, failed } kind = alreadyInstalled;
  // The user-facing text of a failure.
  std::string message;
  bool operator==(const SelfInstallOutcome&) const = default;
};

}  // namespace corvane
