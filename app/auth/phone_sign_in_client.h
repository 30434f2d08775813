// The sign-in client interface: browser, code and phone (QR) sign-in,
// cancel, sign-out and the signed-in status. The desktop implements it by
// driving the command-line tool (CliLogin).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ui/foundation/future.h"

namespace corvane {

enum class SignInProvider { apple, google };

struct CliAuthStatus {
  bool loggedIn = false;
  std::optional<std::string> machineId;
};

// Answers whether the e-mail address shown is the user's.
using SignInConfirm = std::function<Future<bool>(const std::string& email)>;
using SignInCodeShown = std::function<void(const std::string& code, int64_t expiresInSeconds)>;
using SignInQrShown = std::function<void(const std::string& url, int64_t expiresInSeconds)>;

class PhoneSignInClient {
 public:
  virtual ~PhoneSignInClient() = default;
  // Each completes when signed in and fails otherwise.
  virtual Future<void> login(std::function<void(const std::string& url)> onAuthorizeUrl,
                             std::optional<SignInProvider> provider = std::nullopt) = 0;
  virtual Future<void> loginWithCode(SignInCodeShown onCode, SignInConfirm onConfirm) = 0;
  virtual Future<void> loginWithPhone(SignInConfirm onConfirm, SignInQrShown onQr) = 0;
  // Stops the sign-in in progress; it then fails with "Sign-in was cancelled.".
  virtual void cancel() = 0;
  virtual Future<void> logout() = 0;
  virtual Future<CliAuthStatus> checkStatus() = 0;
};

}  // namespace corvane
