// The application log: every subsystem writes diagnostic lines through the
// global `appLog()`. Until file logging is installed at start-up
// (installFileLogs in install_file_logs.h) it drops everything; afterwards it
// writes the daily `app` log file, with secrets redacted.
//
//   appLog().info("ws", "connected machine=" + id);
//   appLog().warn("api", "request failed", describe(e));
//   appLog().failure("app", describe(e), stack);
//
// UI thread only: other threads post to the loop before logging.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/platform/failure.h"  // describeException, for log lines

namespace corvane {

enum class AppLogLevel { Debug, Info, Warn, Error };

class AppLog {
 public:
  virtual ~AppLog() = default;
  // `error` and `stackTrace` are texts (an error is written as its text).
  virtual void record(AppLogLevel level, std::string_view category, std::string_view message,
                      const std::optional<std::string>& error = std::nullopt,
                      const std::optional<std::string>& stackTrace = std::nullopt) = 0;

  void debug(std::string_view category, std::string_view message) {
    record(AppLogLevel::Debug, category, message);
  }
  void info(std::string_view category, std::string_view message) { record(AppLogLevel::Info, category, message); }
  void warn(std::string_view category, std::string_view message,
            const std::optional<std::string>& error = std::nullopt) {
    record(AppLogLevel::Warn, category, message, error);
  }
  // Records an ERROR line with the message "uncaught".
  void failure(std::string_view category, const std::string& error,
               const std::optional<std::string>& stackTrace = std::nullopt) {
    record(AppLogLevel::Error, category, "uncaught", error, stackTrace);
  }
  // Flushes buffered lines; `durable` flushes them to disk.
  virtual void flush(bool /*durable*/) {}
  // False when lines of `level` are dropped, so callers can skip making them.
  virtual bool records(AppLogLevel /*level*/) const { return true; }
};

class NoopAppLog final : public AppLog {
 public:
  bool records(AppLogLevel) const override { return false; }
  void record(AppLogLevel, std::string_view, std::string_view, const std::optional<std::string>&,
              const std::optional<std::string>&) override {}
};

// The global log (a NoopAppLog until replaced).
AppLog& appLog();
// Installs `log` as the global log; null restores the no-op log. Returns the
// previous one.
std::shared_ptr<AppLog> setAppLog(std::shared_ptr<AppLog> log);
// Flushes the global log when it writes files; otherwise does nothing.
void flushAppLog(bool durable = false);

}  // namespace corvane
