// Combinators over Future: delays, time-outs, waiting for several futures,
// serial chains and one-shot background work.
//
//   co_await delay(500ms);
//   int v = co_await withTimeout(fetch(), 5s);         // throws TimeoutError
//   auto all = co_await whenAll(std::move(futures));   // values in order
//   queue.run([&]() -> Future<void> { co_await save(); });   // one at a time
//   Hash h = co_await runInBackground([=] { return sha256(bytes); });
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "ui/foundation/future.h"

namespace corvane {

class TimeoutError : public std::runtime_error {
 public:
  explicit TimeoutError(Duration after)
      : std::runtime_error("timed out after " +
                           std::to_string(std::chrono::duration_cast<milliseconds>(after).count()) + " ms"),
        after_(after) {}
  Duration after() const { return after_; }

 private:
  Duration after_;
};

// Completes after `d` on the current loop's clock.
Future<void> delay(Duration d);

// Completes with the values in the order given once all complete; if any
// fails, fails with the first failure to occur (after all have completed).
template <class T>
Future<std::vector<T>> whenAll(std::vector<Future<T>> futures) {
  std::vector<T> values;
  values.reserve(futures.size());
  std::exception_ptr first;
  for (auto& f : futures) {
    f.ignore();
  }
  for (auto& f : futures) {
    try {
      values.push_back(co_await f);
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
  co_return values;
}

Future<void> whenAll(std::vector<Future<void>> futures);

// Completes `out` with the result of `f`, which has completed: its value or
// its failure.
template <class T>
void completeFrom(Completer<T>& out, Future<T>& f) {
  if (f.hasError()) {
    out.completeError(f.error());
  } else if constexpr (std::is_void_v<T>) {
    out.complete();
  } else {
    out.complete(f.value());
  }
}

// Fails with TimeoutError when `f` has not completed within `d`. The work
// behind `f` is not stopped; its late result is ignored.
template <class T>
Future<T> withTimeout(Future<T> f, Duration d) {
  Completer<T> out;
  auto timer = std::make_shared<Timer>(Loop::current().startTimer(d, [out, d]() mutable {
    if (!out.isCompleted()) out.fail(TimeoutError(d));
  }));
  f.onComplete([f, out, timer]() mutable {
    timer->cancel();
    if (out.isCompleted()) return;
    completeFrom(out, f);
  });
  return out.future();
}

// Runs asynchronous steps one after another: each queued step starts when the
// previous one has finished, whether it succeeded or failed.
class SerialQueue {
 public:
  template <class F>
  auto run(F step) -> decltype(step()) {
    using R = typename decltype(step())::value_type;
    Future<void> previous = tail_;
    Completer<void> done;
    tail_ = done.future();
    return runAfter<R>(std::move(previous), std::move(step), std::move(done));
  }
  // Completes when everything queued so far has finished.
  Future<void> idle() const { return tail_; }

 private:
  template <class R, class F>
  static Future<R> runAfter(Future<void> previous, F step, Completer<void> done) {
    struct Done {
      Completer<void> c;
      ~Done() {
        if (!c.isCompleted()) c.complete();
      }
    } guard{std::move(done)};
    co_await previous;
    if constexpr (std::is_void_v<R>) {
      co_await step();
    } else {
      co_return co_await step();
    }
  }

  Future<void> tail_ = readyVoid();
};

// Runs `fn` on a new worker thread and completes on the current loop with
// its result or exception. For one-shot CPU work (hashing, key stretching).
template <class F>
auto runInBackground(F fn) -> Future<std::invoke_result_t<F>> {
  using R = std::invoke_result_t<F>;
  Completer<R> c;
  LoopPoster poster = Loop::current().poster();
  std::thread([fn = std::move(fn), c, poster]() mutable {
    std::exception_ptr err;
    std::optional<std::conditional_t<std::is_void_v<R>, int, R>> value;
    try {
      if constexpr (std::is_void_v<R>) {
        fn();
        value.emplace(0);
      } else {
        value.emplace(fn());
      }
    } catch (...) {
      err = std::current_exception();
    }
    auto result = std::make_shared<decltype(value)>(std::move(value));
    // The completer is handed over whole so it is released on the loop thread.
    auto holder = std::make_shared<Completer<R>>(std::move(c));
    poster.post([holder = std::move(holder), result, err]() mutable {
      if (err) {
        holder->completeError(err);
      } else if constexpr (std::is_void_v<R>) {
        holder->complete();
      } else {
        holder->complete(std::move(**result));
      }
    });
  }).detach();
  return c.future();
}

}  // namespace corvane
