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

// Runs `call` on the backend off the UI thread; on SecretServiceUnavailable
// falls over to memory and answers `onMemory` instead.
template <class T, class Call, class OnMemory>
Future<T> attempt(std::shared_ptr<State> s, Call call, OnMemory onMemory) {
  if (!s->fallenBack) {
    std::optional<std::string> failure;
    auto backend = s->backend;
    try {
      if constexpr (std::is_void_v<T>) {
        co_await runInBackground([backend, call] { call(*backend); });
        co_return;
      } else {
        co_return co_await runInBackground([backend, call] { return call(*backend); });
      }
    } catch (const SecretServiceUnavailable& e) {
      failure = e.what();
    }
    fallBack(*s, *failure);
  }
  if constexpr (std::is_void_v<T>) {
    co_await onMemory(s->memory);
  } else {
    co_return co_await onMemory(s->memory);
  }
}

}  // namespace

FailoverSecureStore::FailoverSecureStore(std::shared_ptr<SecretServiceBackend> backend)
    : state_(std::make_shared<State>()) {
  state_->backend = std::move(backend);
}

Future<std::optional<std::string>> FailoverSecureStore::read(std::string key) {
  auto s = state_;
  return s->queue.run([s, key]() {
    return attempt<std::optional<std::string>>(
        s, [key](SecretServiceBackend& b) { return b.lookup(key); },
        [key](MemorySecureStore& m) { return m.read(key); });
  });
}

Future<void> FailoverSecureStore::write(std::string key, std::string value) {
  auto s = state_;
  return s->queue.run([s, key, value]() {
    return attempt<void>(
        s, [key, value](SecretServiceBackend& b) { b.store(key, value); },
        [key, value](MemorySecureStore& m) { return m.write(key, value); });
  });
}

Future<void> FailoverSecureStore::remove(std::string key) {
  auto s = state_;
  return s->queue.run([s, key]() {
    return attempt<void>(
        s, [key](SecretServiceBackend& b) { b.clear(key); }, [key](MemorySecureStore& m) { return m.remove(key); });
  });
}

std::shared_ptr<SecureStore> makePlatformSecureStore() {
  return std::make_shared<FailoverSecureStore>(makeLibsecretBackend());
}

}  // namespace corvane
