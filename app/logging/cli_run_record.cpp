#include "app/logging/cli_run_record.h"

#include <vector>

#include "app/logging/log_text.h"
#include "app/platform/ascii_text.h"

namespace corvane {

namespace {

constexpr int kOutputLineBudget = 40;
constexpr size_t kOutputLineLength = 500;

// Lines split at "\n", "\r\n" or "\r", without blank ones.
std::vector<std::string_view> nonBlankLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!trimAscii(line).empty()) lines.push_back(line);
    if (end == text.size()) break;
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

// Writes up to `budget` lines of one stream; gives the budget left.
int writeStream(CliLogEntry& entry, std::string_view output, bool isError, int budget) {
  if (budget < 1) return budget;
  std::string redacted = redactSecretsInText(output);
  std::vector<std::string_view> lines = nonBlankLines(redacted);
  int written = 0;
  for (std::string_view line : lines) {
    if (written == budget) break;
    entry.output(internal::cutWithEllipsis(line, kOutputLineLength), isError);
    ++written;
  }
  size_t left = lines.size() - static_cast<size_t>(written);
  if (left > 0) entry.output("… " + std::to_string(left) + " more lines not kept", isError);
  return budget - written;
}

}  // namespace

void writeProcessOutput(CliLogEntry& entry, const ProcessResult& result) {
  int budget = writeStream(entry, result.stdoutText, false, kOutputLineBudget);
  writeStream(entry, result.stderrText, true, budget);
}

Future<ProcessResult> logProcessRun(std::string commandLine,
                                       std::function<Future<ProcessResult>()> run) {
  std::shared_ptr<CliLogEntry> entry = cliLog().begin(redactSecretsInText(commandLine));
  MonoTime began = Loop::current().now();
  ProcessResult result;
  try {
    result = co_await run();
  } catch (...) {
    entry->end(Loop::current().now() - began, {.error = describeException(std::current_exception())});
    throw;
  }
  writeProcessOutput(*entry, result);
  entry->end(Loop::current().now() - began, {.exitCode = result.exitCode});
  co_return result;
}

}  // namespace corvane
