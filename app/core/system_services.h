// Small questions to the system: is an uninstall under way, is another
// process flashing a device over a serial port, the cache of symbols the
// native side draws, opening a web address in the browser, and this
// computer's host name. Each answers instead of failing.
//
//   if (UninstallMarker::held() || SerialPortLease::heldByAnotherProcess()) return;  // start no daemon
//   co_await openInBrowser("https://example.com/help");
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/environment.h"
#include "app/platform/file_system.h"
#include "ui/foundation/clock.h"
#include "ui/foundation/future.h"

namespace corvane {

// A marker or lease is fresh when its trimmed content is the time of
// writing in epoch milliseconds, at most 10 minutes ago (not ahead).
bool markerIsFresh(std::string_view content, WallTime now);

struct UninstallMarker {
  // `uninstalling` in the per-user `.corvane` folder; none without a home.
  static std::optional<std::string> path(const Environment* environment = nullptr);
  static bool held(const Environment* environment = nullptr, const Clock& clock = SystemClock::instance(),
                   const FileSystem* fs = nullptr);
};

struct SerialPortLease {
  // CORVANE_FLASHER_CACHE when set, else `flasher` in the `.corvane` folder.
  static std::optional<std::string> flasherDirectory(const Environment* environment = nullptr);
  // A fresh `flashing` or `flashing.<32 lower-case hex digits>` file there.
  static bool heldByAnotherProcess(const Environment* environment = nullptr,
                                   const Clock& clock = SystemClock::instance(), const FileSystem* fs = nullptr);
};

// Symbol images drawn by the native side. Nothing asks for them in this
// system, so every lookup gives none and callers draw their own icon.
class SystemSymbols {
 public:
  static SystemSymbols& shared();
  std::optional<std::vector<uint8_t>> drawn(const std::string& name, double scale) const;
  // "<name>@16.0@<scale>".
  static std::string keyOf(const std::string& name, double scale);

 private:
  std::map<std::string, std::optional<std::vector<uint8_t>>> images_;
};

// Opens an address outside the application; replaceable (the program sets
// it to its URL launcher). Until set it refuses every address.
std::function<Future<bool>(std::string url)>& browserOpener();
// False at once unless the address is http or https with a host.
Future<bool> openInBrowser(std::string url);
// Opens with `open`, else in the browser; a failure thrown answers false.
Future<bool> openOutside(std::function<Future<bool>(std::string url)> open, std::string url);

// Shows a file in the file manager; replaceable (the program sets it).
// Until set it shows nothing and answers false.
std::function<Future<bool>(std::string path)>& fileRevealer();
Future<bool> revealFile(std::string path);

// The trimmed host name, or none.
std::optional<std::string> localHostnameOrNull();

}  // namespace corvane
