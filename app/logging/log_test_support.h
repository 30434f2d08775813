// Test helpers of the log tests: a real file system that records every
// append and can be told to fail, the UTC time zone for stable stamps, and
// an application log that keeps its lines.
//
//   PinUtc utc;
//   RecordingFileSystem fs;
//   DailyLogFile file(dir.path(), "app", loop, fs);
#pragma once

#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/logging/app_log.h"
#include "app/platform/file_system.h"
#include "ui/foundation/clock.h"

namespace corvane::testing {

// Local time is UTC while it lives.
struct PinUtc {
  PinUtc() {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
};

// A wall time given in UTC, with milliseconds.
inline WallTime utcTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0) {
  struct tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return WallTime(std::chrono::seconds(::timegm(&tm))) + std::chrono::milliseconds(ms);
}

struct AppendCall {
  std::string path;
  std::string data;
  bool durable = false;
  bool operator==(const AppendCall&) const = default;
};

class RecordingFileSystem : public LocalFileSystem {
 public:
  void appendFile(const std::string& path, std::string_view data, bool durable) override {
    if (failWrites) throw FileSystemError("append refused", path, 5);
    appends.push_back({path, std::string(data), durable});
    LocalFileSystem::appendFile(path, data, durable);
  }
  void createDirectories(const std::string& path) override {
    if (failFolders) throw FileSystemError("mkdir refused", path, 13);
    LocalFileSystem::createDirectories(path);
  }

  std::vector<AppendCall> appends;
  bool failWrites = false;
  bool failFolders = false;
};

class RecordingAppLog final : public AppLog {
 public:
  struct Line {
    AppLogLevel level;
    std::string category, message;
    std::optional<std::string> error;
  };
  void record(AppLogLevel level, std::string_view category, std::string_view message,
              const std::optional<std::string>& error, const std::optional<std::string>&) override {
    lines.push_back({level, std::string(category), std::string(message), error});
  }
  std::vector<Line> lines;
};

}  // namespace corvane::testing
