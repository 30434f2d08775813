#include "app/logging/daily_log_file.h"

#include <stdexcept>

#include "app/logging/log_redaction.h"
#include "app/logging/log_text.h"

namespace corvane {

namespace {
void appendChecked(FileSystem& fs, const std::string& path, std::string_view text, bool durable) {
  if (path.find('\0') != std::string::npos) throw std::invalid_argument("path: Contains a NUL byte");
  fs.appendFile(path, text, durable);
}

bool isEightDigits(std::string_view s) {
  if (s.size() != 8) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}
}  // namespace

void appendLog(FileSystem& fs, const std::string& path, std::string_view text) {
  appendChecked(fs, path, text, false);
}

void appendDurableLog(FileSystem& fs, const std::string& path, std::string_view text) {
  appendChecked(fs, path, text, true);
}

DailyLogFile::DailyLogFile(std::string folder, std::string prefix, Loop& loop, FileSystem& fs)
    : folder_(std::move(folder)), prefix_(std::move(prefix)), loop_(loop), fs_(fs) {}

DailyLogFile::~DailyLogFile() = default;

std::string DailyLogFile::defaultDirectory(const std::string& stateFolder) {
  return joinPath(parentPath(stateFolder), "logs");
}

std::string DailyLogFile::fileFor(WallTime t) const { return joinPath(folder_, dailyLogName(prefix_, t)); }

void DailyLogFile::append(std::string_view rawLine, LogAppend how) {
  try {
    std::string line = redactSecretsInText(rawLine);
    WallTime now = clock().wallNow();
    // Buffered lines belong in the file of their own day.
    if (bufferedDay_ && logYmd(*bufferedDay_) != logYmd(now)) flush(false);
    size_t counted = internal::utf16Length(line) + 1;
    if (how.buffered && !how.durable && counted < kBufferCharacters) {
      if (bufferedCharacters_ + counted > kBufferCharacters) flush(false);
      if (!bufferedDay_) bufferedDay_ = now;
      buffer_.push_back(std::move(line));
      bufferedCharacters_ += counted;
      if (buffer_.size() >= kBufferLines || bufferedCharacters_ >= kBufferCharacters) {
        flush(false);
      } else if (!flushTimer_.isActive()) {
        flushTimer_ = loop_.startTimer(kFlushInterval, [this] { flush(false); });
      }
    } else if (!buffer_.empty()) {
      // Keeps the order: the buffered lines go first, in the same write.
      buffer_.push_back(std::move(line));
      flush(how.durable);
    } else {
      appendNow(line, now, how.durable);
    }
  } catch (...) {
    // Logging never breaks its caller; the line is lost.
  }
}

void DailyLogFile::flush(bool durable) {
  try {
    flushTimer_.cancel();
    if (!buffer_.empty()) {
      std::string joined;
      for (size_t i = 0; i < buffer_.size(); ++i) {
        if (i > 0) joined += '\n';
        joined += buffer_[i];
      }
      WallTime day = bufferedDay_.value_or(clock().wallNow());
      buffer_.clear();
      bufferedCharacters_ = 0;
      bufferedDay_.reset();
      appendNow(joined, day, durable);
    } else if (durable && notDurableFile_) {
      // An empty durable append pushes the earlier plain appends to disk.
      std::string file = std::move(*notDurableFile_);
      notDurableFile_.reset();
      appendDurableLog(fs_, file, "");
    }
  } catch (...) {
  }
}

void DailyLogFile::appendNow(const std::string& text, WallTime t, bool durable) {
  try {
    std::string file = fileFor(t);
    fs_.createDirectories(folder_);
    std::string day = logYmd(t);
    if (day != lastPruneDay_) {
      lastPruneDay_ = day;
      pruneOlderThan(t);
    }
    if (durable) {
      appendDurableLog(fs_, file, text + "\n");
      if (notDurableFile_ == file) notDurableFile_.reset();
    } else {
      appendLog(fs_, file, text + "\n");
      notDurableFile_ = file;
    }
  } catch (...) {
  }
}

void DailyLogFile::pruneOlderThan(WallTime t) {
  try {
    std::string cutoff = logYmd(t - std::chrono::hours(24 * kRetentionDays));
    std::string head = prefix_ + "-";
    for (const std::string& name : fs_.list(folder_)) {
      std::string path = joinPath(folder_, name);
      if (fs_.typeOf(path) != EntryType::File) continue;
      if (name.size() != head.size() + 8 + 4 || name.compare(0, head.size(), head) != 0 ||
          name.compare(name.size() - 4, 4, ".log") != 0) {
        continue;
      }
      std::string date = name.substr(head.size(), 8);
      if (isEightDigits(date) && date < cutoff) fs_.remove(path);
    }
  } catch (...) {
    // The write that asked for pruning goes on.
  }
}

}  // namespace corvane
