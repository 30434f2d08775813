#include "app/logging/file_app_log.h"

#include "app/logging/log_text.h"
#include "app/platform/ascii_text.h"

namespace corvane {

std::string_view logLevelTag(AppLogLevel level) {
  switch (level) {
    case AppLogLevel::Debug:
      return "DEBUG";
    case AppLogLevel::Info:
      return "INFO ";
    case AppLogLevel::Warn:
      return "WARN ";
    case AppLogLevel::Error:
      return "ERROR";
  }
  return "ERROR";
}

std::string appLogBody(AppLogLevel level, std::string_view category, std::string_view message,
                       const std::optional<std::string>& error) {
  std::string body(logLevelTag(level));
  body += ' ';
  body.append(category);
  if (category.size() < 7) body.append(7 - category.size(), ' ');
  body += ' ';
  body.append(message);
  if (error) body += "  err=" + *error;
  return body;
}

std::string stackBlock(std::string_view stackTrace) {
  while (!stackTrace.empty() && isAsciiSpace(stackTrace.back())) stackTrace.remove_suffix(1);
  std::string out;
  size_t start = 0;
  while (true) {
    size_t end = stackTrace.find('\n', start);
    if (start > 0) out += '\n';
    out += "    ";
    out.append(stackTrace.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

void FileAppLog::record(AppLogLevel level, std::string_view category, std::string_view message,
                        const std::optional<std::string>& error, const std::optional<std::string>& stackTrace) {
  std::string body = appLogBody(level, category, message, error);
  auto lineOf = [this](std::string_view text) {
    return "[" + logStamp(file_->clock().wallNow()) + "] " + std::string(text);
  };
  bool hasStack = stackTrace && !trimAscii(*stackTrace).empty();
  if (level == AppLogLevel::Error) {
    std::optional<std::string> admitted = filter_.admit(body);
    if (!admitted) return;
    std::string line = lineOf(*admitted);
    if (hasStack) line += "\n" + stackBlock(*stackTrace);
    file_->append(line, {.durable = true});
    return;
  }
  LogAppend how{.buffered = level == AppLogLevel::Debug};
  file_->append(lineOf(body), how);
  if (hasStack) file_->append(stackBlock(*stackTrace), how);
}

}  // namespace corvane
