// The application menu: the process-wide hook that runs an application
// action (published by the mounted root shell), the channel that native
// menus call it through, and the in-window menu bar that falls back to it.
//
//   appMenuHook() = [this](const std::string& a) { return runAppMenuAction(a); };
//   co_await runAppMenuHook("showAbout");   // nothing when no shell is mounted
#pragma once

#include <functional>
#include <string>

#include "ui/foundation/future.h"
#include "ui/widgets/framework.h"

namespace corvane::ui {
class FocusNode;
}

namespace corvane {

// Each incoming call runs the action named by its method and replies once
// the action has finished.
inline constexpr char kAppMenuChannel[] = "corvane/app_menu";

using AppMenuRunner = std::function<Future<void>(const std::string& action)>;

// Empty while no root shell is mounted.
AppMenuRunner& appMenuHook();
Future<void> runAppMenuHook(const std::string& action);

// The menu bar drawn inside the window. Its compact form is the title
// bar's "Menu" button: one dropdown with the sections "Corvane", "File",
// "Edit", "View", "History" and "Help", picked by pills above the rows. The
// form the root shell places above the sign-in and set-up screens draws
// nothing.
class InWindowMenuBar final : public ui::StatefulView {
 public:
  struct Args {
    // None: application entries run through appMenuHook().
    std::function<void(const std::string& action)> onAction{};
    bool compact = false;
    ui::Key key{};
  };
  explicit InWindowMenuBar(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;
  // What an application entry does: `onAction`, else the hook.
  void runApplicationEntry(const std::string& action) const;

 private:
  Args a_;
};

// What the Edit rows act on: the last text field or terminal that had the
// focus outside the menu.
enum class EditMenuTarget { none, textField, terminal };
EditMenuTarget editMenuTargetOf(ui::FocusNode* node);

// A history title longer than 76 UTF-16 units: its first 48, "…", its last 24.
std::string menuEntryTitle(const std::string& title);

}  // namespace corvane
