#include "app/logging/log_export.h"

#include <boost/json.hpp>

#include "app/logging/app_log.h"
#include "app/logging/log_text.h"
#include "app/platform/ascii_text.h"

namespace corvane {

LogExportResult parseLogExport(std::string_view line) {
  boost::system::error_code ec;
  boost::json::value v = boost::json::parse(line, ec);
  if (ec) return {.error = "unreadable answer: " + std::string(line)};
  if (!v.is_object()) return {.error = "unexpected answer"};
  const boost::json::value* path = v.get_object().if_contains("path");
  if (path && path->is_string()) return {.path = std::string(path->get_string())};
  return {.error = "no path in answer"};
}

namespace {
LogExportResult exportError(std::string text) {
  LogExportResult r;
  r.error = std::move(text);
  return r;
}

// Outside the coroutine: g++ 12 cannot keep a braced list in a coroutine frame.
std::vector<std::string> exportArguments() { return {"logs", "export", "--json"}; }
}  // namespace

Future<LogExportResult> exportLogs(CliToolRun run) {
  ProcessResult result;
  std::exception_ptr failure;
  try {
    flushAppLog(false);
    result = co_await run(exportArguments());
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) co_return exportError(describeException(failure));
  std::string_view out = trimAscii(result.stdoutText);
  if (result.exitCode == 0 && !out.empty()) {
    size_t lastBreak = out.find_last_of('\n');
    std::string_view last = lastBreak == std::string_view::npos ? out : out.substr(lastBreak + 1);
    co_return parseLogExport(trimAscii(last));
  }
  std::string_view err = trimAscii(result.stderrText);
  if (!err.empty()) co_return exportError(std::string(err));
  co_return exportError("corvane exited " + std::to_string(result.exitCode));
}

}  // namespace corvane
