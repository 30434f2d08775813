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

std::string describeException(std::exception_ptr e) {
  if (!e) return "";
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace corvane
