// Unpacking an update archive into a staging attempt folder, after checking
// every entry against the one shape an update may have:
//
//   Corvane.exe, Corvane.ico          -> <attempt>/Corvane.exe.new, Corvane.ico.new
//   current                           -> read only: must name the version
//   app/, app/<V>/                    -> optional folder entries
//   app/<V>/<path>                    -> <attempt>/app/<V>.staging/<path>
//
// Backslashes, absolute or dotted paths, device names, links, case
// aliases, repeated paths, a `.started` marker and entries larger than the
// limits are refused before anything is written; nothing is ever
// overwritten.
//
//   if (auto error = extractUpdate(zipPath, attempt, "1.4.13", fs)) discard(*error);
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/platform/install_file_system.h"

namespace corvane {

struct UpdateArchiveLimits {
  // The largest size an entry may declare or hold.
  uint64_t maxEntryBytes = uint64_t{1} << 30;
  // The largest sum of the entries' declared sizes.
  uint64_t maxTotalBytes = uint64_t{4} << 30;
};

// None on success, else the reason (a short lower-case text).
std::optional<std::string> extractUpdate(const std::string& archivePath, const std::string& attemptFolder,
                                         const std::string& version, InstallFileSystem& fs,
                                         UpdateArchiveLimits limits = {});

}  // namespace corvane
