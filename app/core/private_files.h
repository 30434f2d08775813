// Private file modes and whole-file rewrites through a uniquely named
// temporary file, for the stores that keep files in the per-user folder.
//
//   applyPrivateMode(fs, dir, 0700);
//   auto tmp = dir + "/.state.json." + std::to_string(pid) + "_" +
//              std::to_string(uniqueMicrosSinceEpoch(clock)) + ".tmp";
//   replaceThroughTemporary(fs, tmp, dir + "/state.json", text);
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/platform/file_system.h"
#include "ui/foundation/clock.h"

namespace corvane {

// Gives `path` the permission bits `mode` where the platform has them; does
// nothing on Windows. Throws FileSystemError.
void applyPrivateMode(FileSystem& fs, const std::string& path, unsigned mode);

// Wall time on `clock` in microseconds since the epoch, raised when needed so
// that it is strictly greater than every earlier answer in this process: two
// temporary names built from it by one process never collide.
int64_t uniqueMicrosSinceEpoch(const Clock& clock);

// Writes `text` to `temporary` (flushed to disk, mode 0600) and renames it
// over `target`, which is therefore replaced whole or not at all. The
// temporary file is removed whether or not this succeeds; a failure is
// rethrown after that clean-up.
void replaceThroughTemporary(FileSystem& fs, const std::string& temporary, const std::string& target,
                             std::string_view text);

}  // namespace corvane
