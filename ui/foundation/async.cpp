#include "ui/foundation/async.h"

namespace corvane {

Future<void> delay(Duration d) {
  Completer<void> c;
  Loop::current().startTimer(d, [c]() mutable { c.complete(); }).detach();
  return c.future();
}

Future<void> whenAll(std::vector<Future<void>> futures) {
  std::exception_ptr first;
  for (auto& f : futures) f.ignore();
  for (auto& f : futures) {
    try {
      co_await f;
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

}  // namespace corvane
