// Importing the user's own background image into the backgrounds folder
// (PNG, JPEG or WebP up to 20 MiB; the longest side scaled to at most 3840,
// re-encoded as PNG when scaled or animated) and clearing that folder of
// every other file.
//
//   std::string name = co_await importCustomBackground(path, dir, {});
//   pruneCustomBackgrounds(dir, {.keep = name});
#pragma once

#include <optional>
#include <string>

#include "app/platform/failure.h"
#include "app/platform/file_system.h"
#include "ui/foundation/clock.h"
#include "ui/foundation/future.h"
#include "ui/painting/image_codec.h"

namespace corvane {

// A refused import; the message is for the user.
class CustomBackgroundError : public Failure {
 public:
  explicit CustomBackgroundError(const std::string& message) : Failure(message) {}
  const std::string message() const { return what(); }
  std::string userText() const override { return what(); }
};

inline constexpr uint64_t kMaxBackgroundBytes = 20971520;
inline constexpr int kMaxBackgroundSide = 3840;

struct BackgroundSeams {
  FileSystem* fileSystem = &LocalFileSystem::instance();
  // The backend's codec; without one every import is refused as unreadable.
  ui::ImageCodec* codec = nullptr;
  const Clock* clock = &SystemClock::instance();
};

// The new file's name inside `directory`; fails with CustomBackgroundError.
Future<std::string> importCustomBackground(std::string source, std::string directory, BackgroundSeams seams);

struct PruneOptions {
  std::optional<std::string> keep{};
};
// Deletes every plain file in `directory` but `keep`; quiet about failures.
void pruneCustomBackgrounds(const std::string& directory, PruneOptions options, FileSystem& fs);

}  // namespace corvane
