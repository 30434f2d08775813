// The application log once file logging is installed: lines go to the daily
// `app` file. DEBUG lines are buffered, INFO and WARN appended at once,
// ERROR lines pass the burst filter and are written durably.
//
//   setAppLog(std::make_shared<FileAppLog>(std::move(file), filter));
//   // [2025-03-01 09:45:12] INFO  app     launched
#pragma once

#include <memory>

#include "app/logging/app_log.h"
#include "app/logging/daily_log_file.h"
#include "app/logging/error_burst_filter.h"

namespace corvane {

class FileAppLog final : public AppLog {
 public:
  FileAppLog(std::unique_ptr<DailyLogFile> file, ErrorBurstFilter filter)
      : file_(std::move(file)), filter_(std::move(filter)) {}

  void record(AppLogLevel level, std::string_view category, std::string_view message,
              const std::optional<std::string>& error = std::nullopt,
              const std::optional<std::string>& stackTrace = std::nullopt) override;
  void flush(bool durable) override { file_->flush(durable); }

 private:
  std::unique_ptr<DailyLogFile> file_;
  ErrorBurstFilter filter_;
};

// "DEBUG", "INFO ", "WARN ", "ERROR".
std::string_view logLevelTag(AppLogLevel level);
// The level tag, the category padded to seven characters, the message and
// "  err=" with the error when one is given, separated by single spaces.
std::string appLogBody(AppLogLevel level, std::string_view category, std::string_view message,
                       const std::optional<std::string>& error);
// The stack without trailing white space, each line indented by four spaces.
std::string stackBlock(std::string_view stackTrace);

}  // namespace corvane
