// Catches every error nothing else caught: unobserved asynchronous failures,
// std::terminate and the UI layer's framework errors. Each goes to the
// application log as an ERROR "uncaught" line and to the crash file
// `errors.log` in the state folder, which is emptied before the next record
// once it exceeds 256 KiB.
//
//   CrashLog::install(std::make_shared<CrashLog>(CrashLog::crashFileFor(stateFolder), underTest));
//   ui.onFrameworkError = CrashLog::installed()->frameworkHandler(std::move(ui.onFrameworkError));
//
// Recording never throws. Loop thread, except a terminate on another thread,
// which writes the crash file alone.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "app/platform/file_system.h"
#include "ui/foundation/clock.h"

namespace corvane {

class CrashLog {
 public:
  static constexpr uint64_t kMaxCrashFileBytes = 262144;
  static constexpr std::string_view kAsyncSource = "async";
  static constexpr std::string_view kFrameworkSource = "ui";
  static constexpr std::string_view kTerminateSource = "terminate";

  // A framework error: its text and stack trace (possibly none).
  using FrameworkErrorHandler =
      std::function<void(const std::string& error, const std::optional<std::string>& stackTrace)>;
  // Told of each framework error (true) or unobserved async failure (false)
  // when product health measurement is active.
  using HealthHook = std::function<void(bool frameworkError)>;

  // `underTest`: the process runs under the test runner; crashes then reach
  // the application log only.
  CrashLog(std::string crashFile, bool underTest, const Clock& clock = SystemClock::instance(),
           FileSystem& fs = LocalFileSystem::instance());

  // `errors.log` directly in the state folder.
  static std::string crashFileFor(const std::string& stateFolder);

  // Makes `log` the process's crash log: it takes over unobserved async
  // failures and std::terminate, calling the handlers it replaced after
  // recording. The calling thread is taken as the loop thread.
  static void install(std::shared_ptr<CrashLog> log);
  // Puts the replaced handlers back (tests).
  static void uninstall();
  static CrashLog* installed();
  static void setHealthHook(HealthHook hook);

  // Logs `error` on the category `source` and appends the crash record:
  // local ISO time, " [source] ", the error, a line feed, the stack (the
  // current one when none is given) and two line feeds. Both redacted.
  void record(std::string_view error, const std::optional<std::string>& stackTrace, std::string_view source);
  // A framework-error handler that reports and records the error, then calls
  // `previous` (if any). It refers to this log, which must outlive it (an
  // installed log lives as long as the process).
  FrameworkErrorHandler frameworkHandler(FrameworkErrorHandler previous);

 private:
  void appendRecord(std::string_view error, const std::optional<std::string>& stackTrace,
                    std::string_view source);

  std::string crashFile_;
  bool underTest_;
  const Clock& clock_;
  FileSystem& fs_;
  std::thread::id loopThread_ = std::this_thread::get_id();
};

// The stack of the calling thread, one frame a line.
std::string currentStackTrace();

}  // namespace corvane
