#include "app/logging/log_stream.h"

#include "ui/foundation/loop.h"

namespace corvane {

void LogStream::add(LogEntry entry) {
  entries_.push_back(std::move(entry));
  scheduleNotify();
}

void LogStream::clear() {
  if (entries_.empty()) return;
  entries_.clear();
  scheduleNotify();
}

void LogStream::scheduleNotify() {
  if (notifyPending_) return;
  notifyPending_ = true;
  Loop::current().microtask(guard([this] {
    notifyPending_ = false;
    notifyListeners();
  }));
}

LogStream& logStream() {
  static LogStream* stream = new LogStream();  // lives as long as the process
  return *stream;
}

}  // namespace corvane
