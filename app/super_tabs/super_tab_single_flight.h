// One read at a time for a feed: asking during a read joins it and makes it
// read once more when it ends, as long as asking goes on.
//
//   Future<void> load() { return flight_.ask(life_, [this] { return readOnce(); }); }
#pragma once

#include <functional>
#include <optional>

#include "ui/foundation/future.h"
#include "ui/foundation/lifetime.h"

namespace corvane {

class SuperTabSingleFlight {
 public:
  // Starts the loop of reads, or joins the running one. `stop` ends the
  // loop before a further read.
  Future<void> ask(const Lifetime& life, std::function<Future<void>()> once, std::function<bool()> stop = {});
  bool running() const { return running_.has_value(); }
  // The running loop reads once more.
  void again() { again_ = true; }

 private:
  Future<void> drive(const Lifetime& life, std::function<Future<void>()> once, std::function<bool()> stop);

  std::optional<Future<void>> running_;
  bool again_ = false;
};

}  // namespace corvane
