// Stand-ins for the screens that later work builds (sign-in steps,
// environment set-up, the update notice). Each is named
// after the screen it stands for and shows the state it would show as
// plain text, so the road from start-up to each screen can be seen.
//
//   make<LoginScreen>({.app = &app})
#pragma once

#include <string>
#include <vector>

#include "app/state/app_notifier.h"
#include "ui/widgets/framework.h"

namespace corvane {

// A title line and the state lines under it, centred.
class PlaceholderScreen final : public ui::StatelessView {
 public:
  struct Args {
    std::string title;
    std::vector<std::string> lines{};
    ui::Key key{};
  };
  explicit PlaceholderScreen(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  ui::ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

// The screens that show the state object; each keeps a pointer to it.
struct AppScreenArgs {
  AppNotifier* app = nullptr;
  ui::Key key{};
};

#define CORVANE_PLACEHOLDER_SCREEN(Name)                                                 \
  class Name final : public ui::StatelessView {                                          \
   public:                                                                               \
    using Args = AppScreenArgs;                                                          \
    explicit Name(Args a) : StatelessView(a.key), app_(*a.app) {}                        \
    ui::ViewPtr build(ui::BuildContext& context) const override;                         \
                                                                                         \
   private:                                                                              \
    AppNotifier& app_;                                                                   \
  };

CORVANE_PLACEHOLDER_SCREEN(BootstrappingScreen)
CORVANE_PLACEHOLDER_SCREEN(EnvironmentPreflightScreen)
CORVANE_PLACEHOLDER_SCREEN(EnvironmentSetupScreen)
CORVANE_PLACEHOLDER_SCREEN(LoginScreen)
CORVANE_PLACEHOLDER_SCREEN(SetupTourScreen)
CORVANE_PLACEHOLDER_SCREEN(SignInStepScreen)
CORVANE_PLACEHOLDER_SCREEN(UpdateNotice)

#undef CORVANE_PLACEHOLDER_SCREEN

// Frames a screen that fills the window outside the workspace.
class FullWindowScreen final : public ui::StatelessView {
 public:
  struct Args {
    ui::ViewPtr child{};
    ui::Key key{};
  };
  explicit FullWindowScreen(Args a) : StatelessView(a.key), child_(std::move(a.child)) {}
  ui::ViewPtr build(ui::BuildContext& context) const override;

 private:
  ui::ViewPtr child_;
};

// The stand-in of a dialog the application menu opens: its type name, its
// state lines and a "Close" button that pops it.
ui::ViewPtr menuDialogPlaceholder(std::string title, std::vector<std::string> lines);

}  // namespace corvane
