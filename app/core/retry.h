// One retry of an asynchronous operation after a short wait, for failures
// the caller deems transient.
//
//   auto machines = co_await withRetry([&] { return api.listMachines(); },
//                                      [](std::exception_ptr e) { return isTransient(e); });
//
// At most two attempts, 500 ms apart; any other failure is rethrown as is.
#pragma once

#include <exception>
#include <functional>

#include "ui/foundation/async.h"

namespace corvane {

template <class F>
auto withRetry(F action, std::function<bool(std::exception_ptr)> shouldRetry) -> decltype(action()) {
  using T = typename decltype(action())::value_type;
  Duration wait = 500ms;
  for (int attempt = 1;; ++attempt) {
    std::exception_ptr error;
    try {
      if constexpr (std::is_void_v<T>) {
        co_await action();
        co_return;
      } else {
        co_return co_await action();
      }
    } catch (...) {
      error = std::current_exception();
    }
    if (attempt >= 2 || !shouldRetry(error)) std::rethrow_exception(error);
    co_await delay(wait);
    wait *= 2;
  }
}

}  // namespace corvane
