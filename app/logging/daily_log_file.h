// One family of daily log files ("app-20250301.log", ...) in a log folder:
// lines are written buffered (in batches), plainly (at once) or durably (at
// once and flushed to disk); files dated more than 14 days back are deleted
// at the first write of each day. Every line is redacted before it is
// written, and no call ever throws: a failed write loses its text.
//
//   DailyLogFile file(DailyLogFile::defaultDirectory(stateFolder), "app");
//   file.append(line, {.buffered = true});
//   file.flush(/*durable=*/true);
//
// Loop thread only; the 1 s flush timer runs on the loop.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform/file_system.h"
#include "ui/foundation/loop.h"

namespace corvane {

struct LogAppend {
  bool buffered = false;
  bool durable = false;
};

class DailyLogFile {
 public:
  static constexpr int kRetentionDays = 14;
  static constexpr Duration kFlushInterval = std::chrono::seconds(1);
  static constexpr size_t kBufferCharacters = 65536;
  static constexpr size_t kBufferLines = 256;

  // The clock and timers are the loop's.
  DailyLogFile(std::string folder, std::string prefix, Loop& loop = Loop::current(),
               FileSystem& fs = LocalFileSystem::instance());
  ~DailyLogFile();
  DailyLogFile(const DailyLogFile&) = delete;
  DailyLogFile& operator=(const DailyLogFile&) = delete;

  // The `logs` folder beside the state folder `desktop-app-v2`.
  static std::string defaultDirectory(const std::string& stateFolder);

  // Writes `line` (without its line feed). Buffered lines wait for 256
  // lines, 65,536 counted characters (UTF-16 length plus one each), 1 s or
  // the next unbuffered line; a line that would fill the buffer alone is
  // written at once. Never fails.
  void append(std::string_view line, LogAppend how = {});
  // Writes out the buffer; `durable` also pushes earlier plain appends to
  // disk. Never fails.
  void flush(bool durable = false);

  const std::string& folder() const { return folder_; }
  const std::string& prefix() const { return prefix_; }
  const Clock& clock() const { return loop_.clock(); }
  // The file of the local day of `t`.
  std::string fileFor(WallTime t) const;

 private:
  void appendNow(const std::string& text, WallTime t, bool durable);
  void pruneOlderThan(WallTime t);

  std::string folder_;
  std::string prefix_;
  Loop& loop_;
  FileSystem& fs_;
  std::optional<std::string> notDurableFile_;
  std::vector<std::string> buffer_;
  size_t bufferedCharacters_ = 0;
  std::optional<WallTime> bufferedDay_;
  Timer flushTimer_;
  std::optional<std::string> lastPruneDay_;
};

// Append `text` to `path` (creating it, mode 0600); the durable form flushes
// it to disk before closing. A path holding a NUL byte is refused with
// std::invalid_argument.
void appendLog(FileSystem& fs, const std::string& path, std::string_view text);
void appendDurableLog(FileSystem& fs, const std::string& path, std::string_view text);

}  // namespace corvane
