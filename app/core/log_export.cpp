#include "app/core/log_export.h"

#include <boost/json.hpp>

#include "app/logging/app_log.h"

namespace corvane {

namespace {

std::string trim(const std::string& s) {
  const char* ws = " \t\r\n\f\v";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

}  // namespace

LogExportResult parseLogExport(const std::string& line) {
  boost::system::error_code ec;
  boost::json::value v = boost::json::parse(line, ec);
  if (ec) return {std::nullopt, "unreadable answer: " + line};
  if (!v.is_object()) return {std::nullopt, "unexpected answer"};
  if (auto* p = v.as_object().if_contains("path"); p && p->is_string()) return {std::string(p->as_string()), std::nullopt};
  return {std::nullopt, "no path in answer"};
}

Future<LogExportResult> exportLogs(const CorvaneCliRunner& runner) {
  std::string failure;
  try {
    flushAppLog(false);
    std::vector<std::string> args{"logs", "export", "--json"};
    ProcessResult r = co_await runner.run(std::move(args));
    std::string out = trim(r.stdoutText);
    if (r.exitCode == 0 && !out.empty()) {
      size_t nl = out.find_last_of('\n');
      co_return parseLogExport(trim(nl == std::string::npos ? out : out.substr(nl + 1)));
    }
    std::string err = trim(r.stderrText);
    co_return LogExportResult{std::nullopt, err.empty() ? "corvane exited " + std::to_string(r.exitCode) : err};
  } catch (const std::exception& e) {
    failure = e.what();
  }
  co_return LogExportResult{std::nullopt, failure};
}

}  // namespace corvane
