// Notifications that bubble from a scroll view to listeners above it,
// telling a user drag from a programmatic move. The scroll views send them
// and keep the chain of listeners (scroll_view.cpp); this header is what a
// listener, such as the scrollbar, needs.
//
//   make<ScrollNotificationListener>({.onNotification = [](const ScrollNotification& n) { return false; },
//                                     .child = list});
#pragma once

#include <functional>

#include "ui/widgets/framework.h"
#include "ui/widgets/scroll_position.h"

namespace corvane::ui {

enum class ScrollNotificationKind { start, update, end };

struct ScrollNotification {
  ScrollNotificationKind kind = ScrollNotificationKind::update;
  double pixels = 0, minScrollExtent = 0, maxScrollExtent = 0, viewportDimension = 0;
  AxisDirection axisDirection = AxisDirection::down;
  double scrollDelta = 0;
  bool userDrag = false;  // a finger or pointer drag, not code or a wheel
  int depth = 0;          // 0: the scroll view right below the listener
  Axis axis() const {
    return axisDirection == AxisDirection::down || axisDirection == AxisDirection::up ? Axis::vertical : Axis::horizontal;
  }
};

// Hears the scroll notifications of the scroll views below; returning
// true stops them from bubbling further.
class ScrollNotificationListener final : public StatelessView {
 public:
  struct Args {
    std::function<bool(const ScrollNotification&)> onNotification{};
    ViewPtr child{};
    Key key{};
  };
  explicit ScrollNotificationListener(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  ViewPtr build(BuildContext& context) const override;

 private:
  Args a_;
};

}  // namespace corvane::ui
