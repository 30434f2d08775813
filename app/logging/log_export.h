// Packs the logs into one file for a problem report, through the tool's
// `logs export --json`. The runner is passed in, so the export works with
// whatever runs the command-line tool.
//
//   LogExportResult r = co_await exportLogs(runner);
//   show(r.path ? *r.path : *r.error);
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/logging/cli_run_record.h"
#include "ui/foundation/future.h"

namespace corvane {

struct LogExportResult {
  std::optional<std::string> path = std::nullopt;
  std::optional<std::string> error = std::nullopt;
};

// Runs the command-line tool with the given arguments.
using CliToolRun = std::function<Future<ProcessResult>(std::vector<std::string> arguments)>;

// Flushes the application log, then runs the tool. Never fails: every
// failure comes back as `error`.
Future<LogExportResult> exportLogs(CliToolRun run);

// The tool's answer line: an object whose `path` is a string.
LogExportResult parseLogExport(std::string_view line);

}  // namespace corvane
