// The current user's home folder, looked up from the environment.
//
//   std::optional<std::string> home = maybeHomeDir();      // none when unknown
//   std::string root = joinPath(homeDir(), ".corvane");    // throws HomeDirError
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "app/core/state_error.h"
#include "app/platform/environment.h"

namespace corvane {

#ifdef _WIN32
inline constexpr bool kHostIsWindows = true;
#else
inline constexpr bool kHostIsWindows = false;
#endif

class HomeDirError : public StateError {
 public:
  HomeDirError() : StateError("Could not resolve the current user home directory") {}
};

// With Windows rules: USERPROFILE, else HOMEDRIVE followed directly by
// HOMEPATH, else HOME. Otherwise: HOME, else USERPROFILE. Empty values count
// as unset. Never fails.
std::optional<std::string> maybeHomeDir(const Environment& environment = Environment::process(),
                                        bool isWindows = kHostIsWindows);

// The same folder; throws HomeDirError when there is none.
std::string homeDir(const Environment& environment = Environment::process(), bool isWindows = kHostIsWindows);

}  // namespace corvane
