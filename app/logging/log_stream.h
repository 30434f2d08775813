// The in-memory list of log entries behind the debug view. Changes within
// one turn of the loop give one notification, sent right after the current
// task.
//
//   ListenerSubscription s(logStream(), [] { redraw(logStream().entries()); });
//   logStream().clear();
#pragma once

#include <string>
#include <vector>

#include "app/logging/app_log.h"
#include "ui/foundation/controller.h"
#include "ui/foundation/clock.h"

namespace corvane {

struct LogEntry {
  WallTime time;
  AppLogLevel level = AppLogLevel::Info;
  std::string category;
  std::string message;
};

// Loop thread only.
class LogStream final : public Controller {
 public:
  const std::vector<LogEntry>& entries() const { return entries_; }
  void add(LogEntry entry);
  // Empties the list; an empty list stays quiet.
  void clear();

 private:
  void scheduleNotify();

  std::vector<LogEntry> entries_;
  bool notifyPending_ = false;
};

// The process's stream, made on first use.
LogStream& logStream();

}  // namespace corvane
