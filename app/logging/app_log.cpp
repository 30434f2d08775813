#include "app/logging/app_log.h"

#include <exception>
#include <stdexcept>
#include <utility>

namespace corvane {

namespace {
std::shared_ptr<AppLog>& slot() {
  static std::shared_ptr<AppLog> log = std::make_shared<NoopAppLog>();
  return log;
}
}  // namespace

AppLog& appLog() { return *slot(); }

std::shared_ptr<AppLog> setAppLog(std::shared_ptr<AppLog> log) {
  if (!log) log = std::make_shared<NoopAppLog>();
  return std::exchange(slot(), std::move(log));
}

void flushAppLog(bool durable) { slot()->flush(durable); }

}  // namespace corvane
