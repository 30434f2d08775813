#include "app/bootstrap/started_marker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "ui/foundation/loop.h"

namespace corvane {

std::string startedMarkerFile() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe", ec);
  if (ec) return ".started";
  return (exe.parent_path() / ".started").string();
}

std::string startedMarkerText(WallTime t) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  const std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm utc{};
  gmtime_r(&secs, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ\n", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(ms % 1000));
  return text;
}

namespace {

// Replaces the content and flushes it to disk.
void writeDurably(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error(std::strerror(errno));
  const ssize_t n = ::write(fd, text.data(), text.size());
  const int err = n == static_cast<ssize_t>(text.size()) ? 0 : errno;
  const int synced = ::fsync(fd);
  ::close(fd);
  if (err) throw std::runtime_error(std::strerror(err));
  if (synced != 0) throw std::runtime_error(std::strerror(errno));
}

}  // namespace

Future<void> markStartedAfterFirstFrame(Future<void> firstFrame, std::string markerPath) {
  co_await firstFrame;
  try {
    struct stat st{};
    if (::stat(markerPath.c_str(), &st) == 0) co_return;
    writeDurably(markerPath, startedMarkerText(Loop::current().clock().wallNow()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "startedMarker: could not write %s: %s\n", markerPath.c_str(), e.what());
  }
}

}  // namespace corvane
