// What the API client needs of the viewer device's direct sign-in: the
// sign-in generation and the access token, refreshed on demand.
//
//   std::string token = co_await auth.accessToken({.force = true, .failedToken = old});
//
// UI loop only.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/platform/failure.h"
#include "ui/foundation/future.h"

namespace corvane {

// A token failure; signInRequired() says the user must sign in again.
class AccessTokenFailure {
 public:
  virtual ~AccessTokenFailure() = default;
  virtual bool signInRequired() const = 0;
};

class DirectAuthException : public Failure, public AccessTokenFailure {
 public:
  DirectAuthException(const std::string& message, bool signInRequired)
      : Failure(message), signInRequired_(signInRequired) {}
  bool signInRequired() const override { return signInRequired_; }

 private:
  bool signInRequired_;
};

struct AccessTokenOptions {
  // Refresh even when the stored token has not expired...
  bool force = false;
  // ...unless this token was already replaced by another refresh.
  std::optional<std::string> failedToken;
};

class DirectAuth {
 public:
  virtual ~DirectAuth() = default;
  // Grows by one at every sign-in and sign-out.
  virtual int64_t signInGeneration() const = 0;
  // Fails with DirectAuthException.
  virtual Future<std::string> accessToken(AccessTokenOptions options = {}) = 0;
};

}  // namespace corvane
