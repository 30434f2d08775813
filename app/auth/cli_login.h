// Sign-in on the desktop through the command-line tool: `login --json`
// progress read as one JSON object per line, `logout`, `auth status --json`.
// The tool's `result` event decides the outcome, not its exit code.
//
//   CliLogin login(runner);
//   co_await login.login([](const std::string& url) { openInBrowser(url); });
//   login.waiting().value();   // the tool's latest waiting message, or ""
//
// At most one attempt is current; a newer one or cancel() makes the older
// one end with "Sign-in was cancelled.". UI thread only.
#pragma once

#include <memory>
#include <string_view>

#include "app/auth/phone_sign_in_client.h"
#include "app/auth/sign_in_errors.h"
#include "app/core/corvane_cli_runner.h"
#include "app/core/state_error.h"
#include "ui/foundation/change_notifier.h"

namespace corvane {

class CliLogin final : public PhoneSignInClient {
 public:
  // `runner` must outlive every call.
  explicit CliLogin(const CorvaneCliRunner& runner);
  ~CliLogin() override;

  Future<void> login(std::function<void(const std::string& url)> onAuthorizeUrl,
                     std::optional<SignInProvider> provider = std::nullopt) override;
  Future<void> loginWithCode(SignInCodeShown onCode, SignInConfirm onConfirm) override;
  Future<void> loginWithPhone(SignInConfirm onConfirm, SignInQrShown onQr) override;
  void cancel() override;
  // Fails with StateError "Could not finish signing out. Try again." on a
  // non-zero exit, or "Sign-out took too long. Try again." after the run
  // time-out (the tool is then stopped).
  Future<void> logout() override;
  Future<CliAuthStatus> checkStatus() override;

  // The tool's latest waiting message; empty when there is none.
  ValueNotifier<std::string>& waiting();

  struct Inner;

 private:
  std::shared_ptr<Inner> inner_;
};

// The web address the phone opens for a code: https://<host>/signin#k=<code>,
// the code encoded as a URL query component (it travels in the fragment).
std::string phoneSignInLink(const std::string& code, const std::string& webHost);
// A URL query component: ASCII letters, digits and "-._~" stay, a space
// becomes "+", every other byte "%XX".
std::string encodeQueryComponent(std::string_view text);

}  // namespace corvane
