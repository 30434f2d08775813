// Secure storage of sign-in tokens. On Linux the Secret Service holds them
// (through libsecret); where none answers they live in memory for this
// session only, one WARN line says so, and nothing is written to a plain file.
//
//   std::shared_ptr<SecureStore> store = makePlatformSecureStore();
//   co_await store->write("access_token", token);
//   std::optional<std::string> t = co_await store->read("access_token");
//
// UI thread only; calls run one after another.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/platform/failure.h"
#include "ui/foundation/async.h"

namespace corvane {

class SecureStore {
 public:
  virtual ~SecureStore() = default;
  // The value stored under `key`, or none.
  virtual Future<std::optional<std::string>> read(std::string key) = 0;
  virtual Future<void> write(std::string key, std::string value) = 0;
  // Removes `key`; nothing happens when it is absent.
  virtual Future<void> remove(std::string key) = 0;
};

// Values in this process's memory only: the fallback and the test double.
class MemorySecureStore final : public SecureStore {
 public:
  Future<std::optional<std::string>> read(std::string key) override;
  Future<void> write(std::string key, std::string value) override;
  Future<void> remove(std::string key) override;
  const std::map<std::string, std::string>& entries() const { return values_; }

 private:
  std::map<std::string, std::string> values_;
};

// No secret service answered (or it refused the call).
class SecretServiceUnavailable : public Failure {
 public:
  using Failure::Failure;
};

// A blocking secret service; called on a worker thread, one call at a time.
// Each call throws SecretServiceUnavailable when the service cannot be used.
class SecretServiceBackend {
 public:
  virtual ~SecretServiceBackend() = default;
  virtual std::optional<std::string> lookup(const std::string& key) = 0;
  virtual void store(const std::string& key, const std::string& value) = 0;
  virtual void clear(const std::string& key) = 0;
};

// Uses `backend` until it first fails, then memory for the rest of the
// session (the failed call included), logging one WARN line on "auth".
class FailoverSecureStore final : public SecureStore {
 public:
  explicit FailoverSecureStore(std::shared_ptr<SecretServiceBackend> backend);
  Future<std::optional<std::string>> read(std::string key) override;
  Future<void> write(std::string key, std::string value) override;
  Future<void> remove(std::string key) override;
  bool inMemory() const { return state_->fallenBack; }

  struct State {
    std::shared_ptr<SecretServiceBackend> backend;
    MemorySecureStore memory;
    bool fallenBack = false;
    SerialQueue queue;
  };

 private:
  std::shared_ptr<State> state_;
};

// The Secret Service through libsecret.
std::shared_ptr<SecretServiceBackend> makeLibsecretBackend();
// The store the application uses: libsecret with the memory fallback.
std::shared_ptr<SecureStore> makePlatformSecureStore();

}  // namespace corvane
