// Futures and coroutines on the UI loop.
//
//   Future<int> answer() {              // a coroutine: starts at once and runs
//     co_await delay(1s);               // synchronously up to its first wait
//     co_return 42;
//   }
//   Completer<int> c; Future<int> f = c.future(); c.complete(7);
//
// Rules, the same as the asynchronous functions the application is written
// from:
// - A coroutine returning Future<T> starts eagerly. Its frame lives on its own
//   until it finishes; dropping the Future does not cancel it. Objects whose
//   coroutines must not outlive them await through a Lifetime (lifetime.h).
// - Every co_await suspends; the awaiter resumes as a microtask on the
//   current loop, also when the future was already complete.
// - Failures travel as exceptions; co_await rethrows them.
// - A future can be awaited (or listened to) by several callers; each gets a
//   copy of the value (a move-only value can be awaited once).
// - When every Completer of an uncompleted future is gone (a timer or task
//   holding it was dropped, the loop was destroyed), the coroutines waiting
//   on it are destroyed without resuming: abandoned work is freed, not leaked.
// - A failure nobody awaited or listened to reaches the handler set with
//   setUnhandledAsyncErrorHandler() (the crash log, in the application).
// Futures belong to the loop thread; other threads post to the loop.
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ui/foundation/loop.h"

namespace corvane {

template <class T>
class Future;
template <class T>
class Completer;

using UnhandledAsyncErrorHandler = std::function<void(std::exception_ptr)>;
// Replaces the handler of failures that nobody observed; returns the old one.
UnhandledAsyncErrorHandler setUnhandledAsyncErrorHandler(UnhandledAsyncErrorHandler handler);

namespace internal {

void reportUnhandled(std::exception_ptr e);

// Owns a suspended coroutine until it is resumed; destroys it if dropped.
class ResumeToken {
 public:
  explicit ResumeToken(std::coroutine_handle<> h) : h_(h) {}
  ResumeToken(const ResumeToken&) = delete;
  ResumeToken& operator=(const ResumeToken&) = delete;
  ~ResumeToken() {
    if (h_) h_.destroy();
  }
  void resume() {
    auto h = std::exchange(h_, nullptr);
    if (h) h.resume();
  }

 private:
  std::coroutine_handle<> h_;
};

void scheduleResume(std::coroutine_handle<> h);

class StateBase {
 public:
  StateBase() = default;
  StateBase(const StateBase&) = delete;
  StateBase& operator=(const StateBase&) = delete;
  virtual ~StateBase() {
    if (error_ && !observed_) reportUnhandled(error_);
  }

  bool complete() const { return complete_; }
  bool failed() const { return complete_ && error_ != nullptr; }
  std::exception_ptr error() const { return error_; }
  void markObserved() { observed_ = true; }

  void addWaiter(std::coroutine_handle<> h) {
    observed_ = true;
    if (complete_) {
      scheduleResume(h);
    } else {
      waiters_.push_back(h);
    }
  }
  void addCallback(std::function<void()> cb);

  void setError(std::exception_ptr e) {
    if (complete_) throw std::logic_error("future already completed");
    error_ = std::move(e);
    finish();
  }

  void retainCompleter() { ++completers_; }
  void releaseCompleter() {
    if (--completers_ == 0 && !complete_) abandon();
  }

 protected:
  void finish();

 private:
  void abandon();

  bool complete_ = false;
  bool observed_ = false;
  int completers_ = 0;
  std::exception_ptr error_;
  std::vector<std::coroutine_handle<>> waiters_;
  std::vector<std::function<void()>> callbacks_;
};

template <class T>
class State final : public StateBase {
 public:
  template <class U>
  void setValue(U&& v) {
    if (complete()) throw std::logic_error("future already completed");
    value_.emplace(std::forward<U>(v));
    finish();
  }
  const T& value() const {
    if (error()) std::rethrow_exception(error());
    if (!value_) throw std::logic_error("future not complete");
    return *value_;
  }
  T take() {
    if (error()) std::rethrow_exception(error());
    if (!value_) throw std::logic_error("future not complete");
    if constexpr (std::is_copy_constructible_v<T>) {
      return *value_;
    } else {
      return std::move(*value_);
    }
  }

 private:
  std::optional<T> value_;
};

template <>
class State<void> final : public StateBase {
 public:
  void setValue() {
    if (complete()) throw std::logic_error("future already completed");
    finish();
  }
  void value() const {
    if (error()) std::rethrow_exception(error());
    if (!complete()) throw std::logic_error("future not complete");
  }
  void take() { value(); }
};

template <class T>
struct PromiseBase {
  std::shared_ptr<State<T>> state = std::make_shared<State<T>>();
  PromiseBase() { state->retainCompleter(); }
  ~PromiseBase() { state->releaseCompleter(); }
  PromiseBase(const PromiseBase&) = delete;
  PromiseBase& operator=(const PromiseBase&) = delete;

  Future<T> get_return_object();
  std::suspend_never initial_suspend() noexcept { return {}; }
  std::suspend_never final_suspend() noexcept { return {}; }
  void unhandled_exception() { state->setError(std::current_exception()); }
};

template <class T>
struct Promise : PromiseBase<T> {
  template <class U = T>
  void return_value(U&& v) {
    this->state->setValue(std::forward<U>(v));
  }
};

template <>
struct Promise<void> : PromiseBase<void> {
  void return_void() { state->setValue(); }
};

}  // namespace internal

template <class T>
class Future {
 public:
  using promise_type = internal::Promise<T>;
  using value_type = T;

  // A default future is already complete only for void; others need a state.
  Future() = default;
  explicit Future(std::shared_ptr<internal::State<T>> s) : state_(std::move(s)) {}

  template <class U = T>
    requires(!std::is_void_v<U>)
  static Future ready(U v) {
    Completer<T> c;
    c.complete(std::move(v));
    return c.future();
  }
  template <class E>
  static Future failed(E e) {
    Completer<T> c;
    c.completeError(std::make_exception_ptr(std::move(e)));
    return c.future();
  }
  static Future failedWith(std::exception_ptr e) {
    Completer<T> c;
    c.completeError(std::move(e));
    return c.future();
  }

  bool valid() const { return state_ != nullptr; }
  bool isComplete() const { return state_ && state_->complete(); }
  bool hasError() const { return state_ && state_->failed(); }
  // The failure, marking it observed.
  std::exception_ptr error() const {
    state_->markObserved();
    return state_->error();
  }
  // The value of a complete future; rethrows its failure.
  decltype(auto) value() const {
    state_->markObserved();
    return state_->value();
  }
  // Runs `cb` as a microtask once the future completes.
  void onComplete(std::function<void()> cb) const { state_->addCallback(std::move(cb)); }
  // Marks a failure as handled elsewhere (fire-and-forget calls).
  void ignore() const {
    if (state_) state_->markObserved();
  }

  struct Awaiter {
    std::shared_ptr<internal::State<T>> state;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) { state->addWaiter(h); }
    T await_resume() { return state->take(); }
  };
  Awaiter operator co_await() const {
    if (!state_) throw std::logic_error("awaiting an empty future");
    return Awaiter{state_};
  }

  const std::shared_ptr<internal::State<T>>& state() const { return state_; }

 private:
  std::shared_ptr<internal::State<T>> state_;
};

// The writing end of a Future. Copies share one future.
template <class T>
class Completer {
 public:
  Completer() : state_(std::make_shared<internal::State<T>>()) { state_->retainCompleter(); }
  Completer(const Completer& o) : state_(o.state_) {
    if (state_) state_->retainCompleter();
  }
  Completer(Completer&& o) noexcept : state_(std::move(o.state_)) {}
  Completer& operator=(Completer o) noexcept {
    std::swap(state_, o.state_);
    return *this;
  }
  ~Completer() {
    if (state_) state_->releaseCompleter();
  }

  Future<T> future() const { return Future<T>(state_); }
  bool isCompleted() const { return state_->complete(); }

  template <class U = T>
    requires(!std::is_void_v<T>)
  void complete(U&& v) {
    state_->setValue(std::forward<U>(v));
  }
  void complete()
    requires std::is_void_v<T>
  {
    state_->setValue();
  }
  void completeError(std::exception_ptr e) { state_->setError(std::move(e)); }
  template <class E>
  void fail(E e) {
    completeError(std::make_exception_ptr(std::move(e)));
  }

 private:
  std::shared_ptr<internal::State<T>> state_;
};

template <class T>
Future<T> internal::PromiseBase<T>::get_return_object() {
  return Future<T>(state);
}

// A complete Future<void>.
Future<void> readyVoid();

}  // namespace corvane
