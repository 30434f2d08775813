// The current user's home folder, read from environment variables.
//
//   std::string home = homeDir(Environment::process());   // throws StateError
#pragma once

#include <optional>
#include <string>

#include "app/platform/environment.h"

namespace corvane {

// With Windows rules: USERPROFILE, else HOMEDRIVE followed by HOMEPATH, else
// HOME; otherwise HOME. Empty values count as unset. Never fails.
std::optional<std::string> maybeHomeDir(const Environment& env, bool windowsRules = false);

// maybeHomeDir, failing with StateError "Could not resolve the current user
// home directory" when there is none.
std::string homeDir(const Environment& env, bool windowsRules = false);

}  // namespace corvane
