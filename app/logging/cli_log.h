// The log of command-line tool runs, the daily `cli` file: a start line, an
// excerpt of what the tool printed and an end line per run, all tagged with
// the run's number.
//
//   auto entry = cliLog().begin("corvane auth status");   // [09:45:12] #3 $ corvane auth status
//   entry->output("signed in", /*isError=*/false);        // [09:45:12] #3 | signed in
//   entry->end(2s, {.exitCode = 0});                       // [09:45:14] #3 ← done exit=0 (2s)
//
// The global `cliLog()` drops everything until file logging is installed.
// Loop thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/logging/daily_log_file.h"

namespace corvane {

struct CliRunEnd {
  std::optional<int> exitCode = std::nullopt;
  std::optional<std::string> error = std::nullopt;
};

// One run. `end` takes effect once; output after it is dropped.
class CliLogEntry {
 public:
  virtual ~CliLogEntry() = default;
  virtual void output(std::string_view text, bool isError) = 0;
  virtual void end(Duration duration, const CliRunEnd& how = {}) = 0;
};

class CliLog {
 public:
  virtual ~CliLog() = default;
  // Starts the record of a run of `commandLine` (already redacted by the caller).
  virtual std::shared_ptr<CliLogEntry> begin(std::string_view commandLine) = 0;
};

class NoopCliLog final : public CliLog {
 public:
  std::shared_ptr<CliLogEntry> begin(std::string_view commandLine) override;
};

// Numbers runs from 1 within the process.
class FileCliLog final : public CliLog {
 public:
  explicit FileCliLog(std::shared_ptr<DailyLogFile> file) : file_(std::move(file)) {}
  std::shared_ptr<CliLogEntry> begin(std::string_view commandLine) override;

 private:
  std::shared_ptr<DailyLogFile> file_;
  int runs_ = 0;
};

// The global tool log (a NoopCliLog until replaced).
CliLog& cliLog();
// Installs `log`; null restores the no-op log. Returns the previous one.
std::shared_ptr<CliLog> setCliLog(std::shared_ptr<CliLog> log);

}  // namespace corvane
