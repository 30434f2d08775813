// The sign-in steps put over the current screen as a page that only a
// successful sign-in closes, and the text of the closed-Swarm message.
//
//   bool signedIn = co_await showSignInSheet(ctx, app, [&app] { return make<SignInStepScreen>({.app = &app}); });
#pragma once

#include <functional>

#include "app/state/app_notifier.h"
#include "ui/foundation/future.h"
#include "ui/widgets/framework.h"

namespace corvane {

// True at once when already signed in; else pushes the page of `steps`
// and completes with whether the account is signed in once it closes.
Future<bool> showSignInSheet(ui::BuildContext& context, AppNotifier& app, std::function<ui::ViewPtr()> steps);

// "Swarm closed. Its agents keep running."; `onShown` runs once after its
// first frame, never when it goes before.
class SuperTabClosedText final : public ui::StatefulView {
 public:
  struct Args {
    std::function<void()> onShown{};
    ui::Key key{};
  };
  explicit SuperTabClosedText(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

}  // namespace corvane
