#include "ui/foundation/future.h"

#include <cstdio>

namespace corvane {

namespace {
UnhandledAsyncErrorHandler& handlerSlot() {
  static UnhandledAsyncErrorHandler handler = [](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      std::fprintf(stderr, "unhandled async failure: %s\n", ex.what());
    } catch (...) {
      std::fprintf(stderr, "unhandled async failure\n");
    }
  };
  return handler;
}
}  // namespace

UnhandledAsyncErrorHandler setUnhandledAsyncErrorHandler(UnhandledAsyncErrorHandler handler) {
  return std::exchange(handlerSlot(), std::move(handler));
}

namespace internal {

void reportUnhandled(std::exception_ptr e) {
  if (auto& h = handlerSlot()) h(e);
}

void scheduleResume(std::coroutine_handle<> h) {
  auto token = std::make_shared<ResumeToken>(h);
  Loop::current().microtask([token] { token->resume(); });
}

void StateBase::addCallback(std::function<void()> cb) {
  observed_ = true;
  if (complete_) {
    Loop::current().microtask(std::move(cb));
  } else {
    callbacks_.push_back(std::move(cb));
  }
}

void StateBase::finish() {
  complete_ = true;
  auto waiters = std::move(waiters_);
  auto callbacks = std::move(callbacks_);
  waiters_.clear();
  callbacks_.clear();
  Loop& loop = Loop::current();
  for (auto h : waiters) scheduleResume(h);
  for (auto& cb : callbacks) loop.microtask(std::move(cb));
}

void StateBase::abandon() {
  auto waiters = std::move(waiters_);
  waiters_.clear();
  callbacks_.clear();
  for (auto h : waiters) h.destroy();
}

}  // namespace internal

Future<void> readyVoid() {
  Completer<void> c;
  c.complete();
  return c.future();
}

}  // namespace corvane
