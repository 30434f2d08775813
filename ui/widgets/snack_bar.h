// Snack bars: short messages at the bottom of a messenger's area. One shows
// at a time and the others wait in order. A snack bar closes after its
// duration (counted from when it shows), when its action is pressed or when
// it is hidden. One that is not persistent also gives way as soon as another
// waits behind it; a persistent one keeps its whole duration, so that its
// action stays there as long as it promises to.
//
//   if (auto* m = SnackBarMessenger::maybeOf(ctx))
//     m->showSnackBar({.content = text("Marked 3 chats read"),
//                      .action = SnackBarAction{"Undo", [] { undo(); }},
//                      .duration = 6s, .persistent = true, .key = Key("mark-all")});
#pragma once

#include <deque>
#include <optional>

#include "ui/foundation/loop.h"
#include "ui/widgets/basic.h"

namespace corvane::ui {

struct SnackBarAction {
  std::string label;
  std::function<void()> onPressed;
};

struct SnackBar {
  ViewPtr content{};
  std::optional<SnackBarAction> action{};
  Duration duration = std::chrono::seconds(4);
  bool persistent = false;
  std::optional<double> width{};  // unset: the messenger's whole width
  Key key{};                      // the shown bar's key
  // Told once when the bar, having shown, goes (its time, its action, hidden).
  std::function<void()> onClosed{};
};

class SnackBarMessengerState;

class SnackBarMessenger final : public StatefulView {
 public:
  struct Args {
    ViewPtr child{};
    Key key{};
  };
  explicit SnackBarMessenger(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<State> createState() const override;
  // The nearest messenger above `context`, or null.
  static SnackBarMessengerState* maybeOf(BuildContext& context);
  // The same; throws std::logic_error when there is none.
  static SnackBarMessengerState& of(BuildContext& context);

 private:
  Args a_;
};

class SnackBarMessengerState final : public ViewState<SnackBarMessenger> {
 public:
  void showSnackBar(SnackBar bar);
  // Closes the one shown now; the next waiting one shows.
  void hideCurrentSnackBar();
  const SnackBar* current() const { return current_ ? &*current_ : nullptr; }
  size_t waiting() const { return queue_.size(); }
  ViewPtr build(BuildContext& context) override;

 private:
  void showNext();
  std::optional<SnackBar> current_;
  std::deque<SnackBar> queue_;
  Timer timer_;
  uint64_t shown_ = 0;  // counts shown bars: a late press of an old bar's action does nothing
};

// The bar shown now (the tester reads visible snack bars from it).
class SnackBarView final : public StatelessView {
 public:
  SnackBarView(SnackBar bar, std::function<void()> onAction) : StatelessView(bar.key), bar_(std::move(bar)), onAction_(std::move(onAction)) {}
  const SnackBar& bar() const { return bar_; }
  // Presses the action, as a tap on it does.
  void pressAction() const {
    if (onAction_) onAction_();
  }
  ViewPtr build(BuildContext& context) const override;

 private:
  SnackBar bar_;
  std::function<void()> onAction_;
};

}  // namespace corvane::ui
