#include "app/core/private_files.h"

#include <atomic>

namespace corvane {

void applyPrivateMode([[maybe_unused]] FileSystem& fs, [[maybe_unused]] const std::string& path,
                      [[maybe_unused]] unsigned mode) {
#ifndef _WIN32
  fs.setMode(path, mode);
#endif
}

int64_t uniqueMicrosSinceEpoch(const Clock& clock) {
  static std::atomic<int64_t> last{0};
  int64_t now =
      std::chrono::duration_cast<std::chrono::microseconds>(clock.wallNow().time_since_epoch()).count();
  int64_t previous = last.load();
  int64_t next = 0;
  do {
    next = now > previous ? now : previous + 1;
  } while (!last.compare_exchange_weak(previous, next));
  return next;
}

void replaceThroughTemporary(FileSystem& fs, const std::string& temporary, const std::string& target,
                             std::string_view text) {
  try {
    // A leftover of this name could only come from this process id in an
    // earlier run; appending to it would corrupt the new content.
    fs.remove(temporary);
    fs.appendFile(temporary, text, /*durable=*/true);
    applyPrivateMode(fs, temporary, 0600);
    fs.rename(temporary, target);
  } catch (...) {
    try {
      fs.remove(temporary);
    } catch (...) {
      // The original failure is the one that matters.
    }
    throw;
  }
}

}  // namespace corvane
