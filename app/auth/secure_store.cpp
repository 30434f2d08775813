#include "app/auth/secure_store.h"

#include "app/logging/app_log.h"

namespace corvane {

Future<std::optional<std::string>> MemorySecureStore::read(std::string key) {
  auto it = values_.find(key);
  return Future<std::optional<std::string>>::ready(it == values_.end() ? std::nullopt
                                                                       : std::optional<std::string>(it->second));
}

Future<void> MemorySecureStore::write(std::string key, std::string value) {
  values_[std::move(key)] = std::move(value);
  return readyVoid();
}

Future<void> MemorySecureStore::remove(std::string key) {
  values_.erase(key);
  return readyVoid();
}

namespace {

using State = FailoverSecureStore::State;

void fallBack(State& s, const std::string& reason) {
  if (s.fallenBack) return;
  s.fallenBack = true;
  appLog().warn("auth", "no secure storage answers; sign-in tokens are kept in memory for this session only",
                reason);
}

// Background calls are built outside the coroutines below: lambdas made
// inside a coroutine frame are avoided on purpose.
Future<std::optional<std::string>> lookupInBackground(std::shared_ptr<SecretServiceBackend> b, std::string key) {
  return runInBackground([b, key] { return b->lookup(key); });
}

Future<void> changeInBackground(std::shared_ptr<SecretServiceBackend> b, std::string key,
                                std::optional<std::string> value) {
  return runInBackground([b, key, value] {
    if (value) {
      b->store(key, *value);
    } else {
      b->clear(key);
    }
  });
}

Future<std::optional<std::string>> readOp(std::shared_ptr<State> s, std::string key) {
  if (!s->fallenBack) {
    Future<std::optional<std::string>> f = lookupInBackground(s->backend, key);
    std::string failure;
    try {
      co_return co_await f;
    } catch (const SecretServiceUnavailable& e) {
      failure = e.what();
    }
    fallBack(*s, failure);
  }
  co_return co_await s->memory.read(key);
}

// Stores `value` under `key`, or removes `key` when there is no value.
Future<void> changeOp(std::shared_ptr<State> s, std::string key, std::optional<std::string> value) {
  if (!s->fallenBack) {
    Future<void> f = changeInBackground(s->backend, key, value);
    std::string failure;
    bool failed = false;
    try {
      co_await f;
    } catch (const SecretServiceUnavailable& e) {
      failure = e.what();
      failed = true;
    }
    if (!failed) co_return;
    fallBack(*s, failure);
  }
  if (value) {
    co_await s->memory.write(key, *value);
  } else {
    co_await s->memory.remove(key);
  }
}

}  // namespace

FailoverSecureStore::FailoverSecureStore(std::shared_ptr<SecretServiceBackend> backend)
    : state_(std::make_shared<State>()) {
  state_->backend = std::move(backend);
}

Future<std::optional<std::string>> FailoverSecureStore::read(std::string key) {
  auto s = state_;
  return s->queue.run([s, key]() { return readOp(s, key); });
}

Future<void> FailoverSecureStore::write(std::string key, std::string value) {
  auto s = state_;
  return s->queue.run([s, key, value]() { return changeOp(s, key, value); });
}

Future<void> FailoverSecureStore::remove(std::string key) {
  auto s = state_;
  return s->queue.run([s, key]() { return changeOp(s, key, std::nullopt); });
}

std::shared_ptr<SecureStore> makePlatformSecureStore() {
  return std::make_shared<FailoverSecureStore>(makeLibsecretBackend());
}

}  // namespace corvane
