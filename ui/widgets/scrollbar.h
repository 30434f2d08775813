// A scrollbar over a scroll view: a thumb along the cross-axis edge that
// shows where the view stands. It appears while the view scrolls and for a
// moment after, always when `thumbVisibility` is on; hovering its track
// changes the thumb's colour, and dragging the thumb scrolls the view.
//
//   make<Scrollbar>({.controller = &controller, .thumbVisibility = true,
//                    .child = make<SingleChildScrollView>({.scroll = {.controller = &controller}, .child = body})});
#pragma once

#include <optional>

#include "ui/painting/color.h"
#include "ui/widgets/framework.h"
#include "ui/widgets/scroll_notification.h"
#include "ui/widgets/scroll_position.h"

namespace corvane::ui {

struct ScrollbarThemeData {
  bool thumbVisibility = false;
  double thickness = 6;
  double radius = 3;
  Color thumbColor = Color(0x59000000);
  Color thumbHoverColor = Color(0x80000000);  // the pointer is over the track
  Color thumbDragColor = Color(0x80000000);
  // Drawn under the thumb while the track is hovered or the thumb dragged.
  Color trackColor = Color(0x00000000);
  Color trackBorderColor = Color(0x00000000);
  double crossAxisMargin = 0;  // between the thumb and the edge
  double mainAxisMargin = 0;   // at both ends of the track
  double minThumbLength = 18;
  bool interactive = true;  // false: the thumb only shows, the pointer goes through
};

class ScrollbarTheme final : public InheritedView {
 public:
  struct Args {
    ScrollbarThemeData data{};
    ViewPtr child{};
    Key key{};
  };
  explicit ScrollbarTheme(Args a) : InheritedView(a.child, a.key), data_(a.data) {}
  const ScrollbarThemeData& data() const { return data_; }
  bool updateShouldNotify(const InheritedView&) const override { return true; }
  // The nearest theme's data (the defaults above without one).
  static ScrollbarThemeData of(BuildContext& context);

 private:
  ScrollbarThemeData data_;
};

// Where the thumb lies along a track `trackLength` long, from the track's
// top (left); none when the position cannot scroll.
struct ScrollbarThumb {
  double offset = 0, length = 0;
  static std::optional<ScrollbarThumb> of(const ScrollPosition& p, double trackLength, double minLength);
};

class Scrollbar final : public StatefulView {
 public:
  struct Args {
    // The thumb follows this controller's one position; without one, or
    // with several, no thumb shows.
    ScrollController* controller = nullptr;
    // Unset: from the theme.
    std::optional<bool> thumbVisibility{}, interactive{};
    std::optional<double> thickness{}, radius{};
    // Which notifications from below show the thumb (unset: depth 0).
    std::function<bool(const ScrollNotification&)> notificationPredicate{};
    ViewPtr child{};
    Key key{};
  };
  explicit Scrollbar(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<State> createState() const override;

 private:
  Args a_;
};

}  // namespace corvane::ui
