#include "app/logging/app_log.h"

#include <exception>
#include <stdexcept>
#include <utility>

namespace corvane {

namespace {
std::shared_ptr<AppLog>& appLogSlot() {
  static std::shared_ptr<AppLog> log = std::make_shared<NoopAppLog>();
  return log;
}
}  // namespace

AppLog& appLog() { return *appLogSlot(); }

std::shared_ptr<AppLog> setAppLog(std::shared_ptr<AppLog> log) {
  if (!log) log = std::make_shared<NoopAppLog>();
  return std::exchange(appLogSlot(), std::move(log));
}

void flushAppLog(bool durable) { appLogSlot()->flush(durable); }

}  // namespace corvane
