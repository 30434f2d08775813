#include "app/super_tabs/super_tab_single_flight.h"

namespace corvane {

Future<void> SuperTabSingleFlight::ask(const Lifetime& life, std::function<Future<void>()> once,
                                       std::function<bool()> stop) {
  if (life.ended()) return readyVoid();
  if (running_) {
    again_ = true;
    return *running_;
  }
  Future<void> loop = drive(life, std::move(once), std::move(stop));
  if (!loop.isComplete()) running_ = loop;
  return loop;
}

Future<void> SuperTabSingleFlight::drive(const Lifetime& life, std::function<Future<void>()> once,
                                         std::function<bool()> stop) {
  do {
    again_ = false;
    Future<void> read = once();
    co_await life.guard(read);
  } while (again_ && !(stop && stop()));
  running_.reset();
}

}  // namespace corvane
