// An overlay stacks entries above its child (the application); entries are
// inserted and removed at run time, and each rebuilds on its own. Tooltips
// show their message in an entry after the mouse rests on their child.
//
//   auto entry = std::make_shared<OverlayEntry>([](BuildContext&) { return bubble; });
//   Overlay::of(ctx).insert(entry);  ...  entry->remove();
#pragma once

#include "ui/foundation/loop.h"
#include "ui/widgets/gesture_detector.h"
#include "ui/widgets/text.h"

namespace corvane::ui {

class OverlayState;

class OverlayEntry : public ChangeNotifier {
 public:
  explicit OverlayEntry(std::function<ViewPtr(BuildContext&)> builder) : builder_(std::move(builder)) {}
  ViewPtr build(BuildContext& c) const { return builder_(c); }
  // Builds the entry again in the next frame.
  void markNeedsBuild() { notifyListeners(); }
  void remove();
  bool mounted() const { return overlay_ != nullptr; }

 private:
  friend class OverlayState;
  std::function<ViewPtr(BuildContext&)> builder_;
  OverlayState* overlay_ = nullptr;
};

class Overlay final : public StatefulView {
 public:
  struct Args {
    ViewPtr child{};
    Key key{};
  };
  explicit Overlay(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<State> createState() const override;
  // The nearest overlay above `context`; throws std::logic_error when none.
  static OverlayState& of(BuildContext& context);

 private:
  Args a_;
};

class OverlayState final : public ViewState<Overlay> {
 public:
  // Adds `entry` on top.
  void insert(std::shared_ptr<OverlayEntry> entry);
  void remove(OverlayEntry& entry);
  const std::vector<std::shared_ptr<OverlayEntry>>& entries() const { return entries_; }
  Size size() { return context().size(); }
  void dispose() override;
  ViewPtr build(BuildContext& context) override;

 private:
  std::vector<std::shared_ptr<OverlayEntry>> entries_;
};

// The bubble a tooltip shows (the tester finds visible tooltips by it).
class TooltipBubble final : public StatelessView {
 public:
  TooltipBubble(std::string message, double maxWidth, TextStyle style)
      : message_(std::move(message)), maxWidth_(maxWidth), style_(std::move(style)) {}
  const std::string& message() const { return message_; }
  ViewPtr build(BuildContext&) const override;

 private:
  std::string message_;
  double maxWidth_;
  TextStyle style_;
};

class Tooltip final : public StatefulView {
 public:
  struct Args {
    std::string message{};
    Duration waitDuration = std::chrono::milliseconds(500);
    double maxWidth = 320;
    TextStyle textStyle{.color = Color(0xFFFFFFFF), .fontSize = 12};
    bool excludeFromSemantics = false;  // true: the message is not read out
    ViewPtr child{};
    Key key{};
  };
  explicit Tooltip(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<State> createState() const override;

 private:
  Args a_;
};

}  // namespace corvane::ui
