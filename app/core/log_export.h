// Asking the command-line tool to pack the logs into one file for a problem
// report. Never fails: every problem comes back as `error`.
//
//   LogExportResult r = co_await exportLogs(runner);
//   show(r.path ? *r.path : *r.error);
#pragma once

#include <optional>
#include <string>

#include "app/core/corvane_cli_runner.h"

namespace corvane {

struct LogExportResult {
  std::optional<std::string> path;
  std::optional<std::string> error;
};

// Flushes the application log, runs `corvane logs export --json` and reads
// the last line of a successful run.
Future<LogExportResult> exportLogs(const CorvaneCliRunner& runner);

// Reads the tool's answer line: {"path": text} gives the path.
LogExportResult parseLogExport(const std::string& line);

}  // namespace corvane
