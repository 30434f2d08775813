#include "app/logging/cli_log.h"

#include <utility>

#include "app/logging/log_text.h"

namespace corvane {

namespace {

class NoopEntry final : public CliLogEntry {
 public:
  void output(std::string_view, bool) override {}
  void end(Duration, const CliRunEnd&) override {}
};

class FileCliLogEntry final : public CliLogEntry {
 public:
  FileCliLogEntry(std::shared_ptr<DailyLogFile> file, int run) : file_(std::move(file)), run_(run) {}

  void output(std::string_view text, bool isError) override {
    if (ended_) return;
    write(std::string(isError ? "! " : "| ") + std::string(text));
  }

  void end(Duration duration, const CliRunEnd& how) override {
    if (std::exchange(ended_, true)) return;
    std::string line = "← done";
    if (how.exitCode) line += " exit=" + std::to_string(*how.exitCode);
    line += " (" + logDuration(duration) + ")";
    if (how.error) line += " error: " + *how.error;
    write(line);
  }

  void write(std::string_view rest) {
    file_->append(prefixOf(*file_, run_) + std::string(rest));
  }

  static std::string prefixOf(const DailyLogFile& file, int run) {
    return "[" + logClock(file.clock().wallNow()) + "] #" + std::to_string(run) + " ";
  }

 private:
  std::shared_ptr<DailyLogFile> file_;
  int run_;
  bool ended_ = false;
};

std::shared_ptr<CliLog>& cliLogSlot() {
  static std::shared_ptr<CliLog> log = std::make_shared<NoopCliLog>();
  return log;
}

}  // namespace

std::shared_ptr<CliLogEntry> NoopCliLog::begin(std::string_view) {
  static const std::shared_ptr<CliLogEntry> entry = std::make_shared<NoopEntry>();
  return entry;
}

std::shared_ptr<CliLogEntry> FileCliLog::begin(std::string_view commandLine) {
  int run = ++runs_;
  auto entry = std::make_shared<FileCliLogEntry>(file_, run);
  entry->write("$ " + std::string(commandLine));
  return entry;
}

CliLog& cliLog() { return *cliLogSlot(); }

std::shared_ptr<CliLog> setCliLog(std::shared_ptr<CliLog> log) {
  if (!log) log = std::make_shared<NoopCliLog>();
  return std::exchange(cliLogSlot(), std::move(log));
}

}  // namespace corvane
