#include "app/logging/crash_log.h"

#include <execinfo.h>

#include <cstdio>
#include <cstdlib>

#include "app/logging/app_log.h"
#include "app/logging/log_redaction.h"
#include "app/logging/log_text.h"
#include "ui/foundation/future.h"

namespace corvane {

namespace {

struct Installation {
  std::shared_ptr<CrashLog> log = nullptr;
  UnhandledAsyncErrorHandler previousAsync = nullptr;
  std::terminate_handler previousTerminate = nullptr;
  CrashLog::HealthHook health = nullptr;
};

Installation& installation() {
  static Installation i;
  return i;
}

void reportHealth(bool frameworkError) {
  try {
    if (auto& hook = installation().health) hook(frameworkError);
  } catch (...) {
  }
}

std::string isoLocal(WallTime t) {
  LocalTime l = localTimeOf(t);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", l.year, l.month, l.day, l.hour, l.minute,
                l.second, l.millisecond);
  return buf;
}

[[noreturn]] void onTerminate() {
  std::terminate_handler previous = installation().previousTerminate;
  if (CrashLog* log = CrashLog::installed()) {
    std::exception_ptr e = std::current_exception();
    std::string text = e ? describeException(e) : "terminate called without an active exception";
    log->record(text, std::nullopt, CrashLog::kTerminateSource);
  }
  if (previous) previous();
  std::abort();
}

}  // namespace

std::string currentStackTrace() {
  void* frames[64];
  int n = ::backtrace(frames, 64);
  char** names = ::backtrace_symbols(frames, n);
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (i > 0) out += '\n';
    out += names ? names[i] : "?";
  }
  std::free(names);
  return out;
}

CrashLog::CrashLog(std::string crashFile, bool underTest, const Clock& clock, FileSystem& fs)
    : crashFile_(std::move(crashFile)), underTest_(underTest), clock_(clock), fs_(fs) {}

std::string CrashLog::crashFileFor(const std::string& stateFolder) { return joinPath(stateFolder, "errors.log"); }

void CrashLog::install(std::shared_ptr<CrashLog> log) {
  Installation& i = installation();
  bool first = i.log == nullptr;
  i.log = std::move(log);
  if (!first) return;
  i.previousAsync = setUnhandledAsyncErrorHandler([](std::exception_ptr e) {
    reportHealth(false);
    if (CrashLog* log = installed()) log->record(describeException(e), std::nullopt, kAsyncSource);
    if (auto& previous = installation().previousAsync) previous(e);
  });
  i.previousTerminate = std::set_terminate(onTerminate);
}

void CrashLog::uninstall() {
  Installation& i = installation();
  if (!i.log) return;
  setUnhandledAsyncErrorHandler(std::move(i.previousAsync));
  std::set_terminate(i.previousTerminate);
  i = Installation{.health = std::move(i.health)};
}

CrashLog* CrashLog::installed() { return installation().log.get(); }

void CrashLog::setHealthHook(HealthHook hook) { installation().health = std::move(hook); }

void CrashLog::record(std::string_view error, const std::optional<std::string>& stackTrace,
                      std::string_view source) {
  try {
    if (std::this_thread::get_id() == loopThread_) appLog().failure(source, std::string(error), stackTrace);
  } catch (...) {
  }
  if (underTest_) return;
  appendRecord(error, stackTrace, source);
}

void CrashLog::appendRecord(std::string_view error, const std::optional<std::string>& stackTrace,
                            std::string_view source) {
  try {
    fs_.createDirectories(parentPath(crashFile_));
    if (auto size = fs_.fileSize(crashFile_); size && *size > kMaxCrashFileBytes) fs_.writeFile(crashFile_, "");
    std::string record = isoLocal(clock_.wallNow()) + " [" + std::string(source) + "] " +
                         redactSecretsInText(error) + "\n" +
                         redactSecretsInText(stackTrace ? *stackTrace : currentStackTrace()) + "\n\n";
    fs_.appendFile(crashFile_, record, false);
  } catch (...) {
  }
}

CrashLog::FrameworkErrorHandler CrashLog::frameworkHandler(FrameworkErrorHandler previous) {
  return [this, previous = std::move(previous)](const std::string& error,
                                                const std::optional<std::string>& stackTrace) {
    reportHealth(true);
    record(error, stackTrace, kFrameworkSource);
    if (previous) previous(error, stackTrace);
  };
}

}  // namespace corvane
