// The button that signs in with a provider: "Continue with Google" on
// white, "Continue with Apple" on black, or a busy label while that
// provider's sign-in runs.
//
//   make<SignInProviderButton>({.provider = SignInProvider::google, .onPressed = go, .autofocus = true})
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/auth/phone_sign_in_client.h"
#include "ui/widgets/framework.h"

namespace corvane {

class SignInProviderButton final : public ui::StatefulView {
 public:
  struct Args {
    SignInProvider provider = SignInProvider::google;
    std::function<void()> onPressed{};
    std::optional<std::string> busyLabel{};
    bool large = false;
    bool autofocus = false;
    ui::Key key{};
  };
  explicit SignInProviderButton(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;
  static ui::Size minimumSize(bool large) { return large ? ui::Size(320, 56) : ui::Size(280, 36); }
  // "Continue with Google", or the busy label.
  static std::string labelOf(const Args& a);

 private:
  Args a_;
};

}  // namespace corvane
