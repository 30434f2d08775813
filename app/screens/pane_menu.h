// The one way the workspace opens small menus at a place: the panel goes into
// the window's overlay, takes the focus, moves between rows with the arrows,
// closes on Escape or a press outside, gives the focus back and returns the
// chosen value (none when dismissed). Open menus are transient menus.
//
//   std::optional<int> v = co_await showPaneMenu<int>(ctx, {.maxWidth = 264, .minWidth = 264,
//       .position = {.top = 46, .right = 8},
//       .children = [](auto close) { return std::vector{paneMenuItem([close] { close(1); }, text("One"))}; }});
//   showContextMenuAt(ctx, pointer, [](auto close) { ... });
#pragma once

#include <any>
#include <optional>

#include "app/screens/pane_menu_position.h"
#include "ui/foundation/future.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/overlay.h"

namespace corvane {

using PaneMenuClose = std::function<void(std::any)>;

struct PaneMenuArgs {
  double maxWidth = 320;
  double minWidth = 0;
  RelativeRect position{};
  // The whole content; wins over `children`.
  std::function<ui::ViewPtr(PaneMenuClose)> body{};
  // Rows in a scrollable column instead.
  std::function<std::vector<ui::ViewPtr>(PaneMenuClose)> children{};
  bool focusFirst = true;
  std::function<void()> onClose{};
  // Once, after registering and before the entry goes into the overlay.
  std::function<void(std::shared_ptr<ui::OverlayEntry>, std::function<void()> dismiss)> onOpen{};
  // True: a press outside the menu belongs to its owner and keeps it open.
  std::function<bool(ui::Offset)> ownsPointer{};
  // Only false keeps the focus from going back where it was.
  std::function<bool()> shouldRestoreFocus{};
};

// The value given to close; empty when dismissed.
Future<std::any> showPaneMenuAny(ui::BuildContext& context, PaneMenuArgs args);

template <class T>
Future<std::optional<T>> showPaneMenu(ui::BuildContext& context, PaneMenuArgs args) {
  std::any v = co_await showPaneMenuAny(context, std::move(args));
  if (const T* t = std::any_cast<T>(&v)) co_return *t;
  co_return std::nullopt;
}

// Where a right-click menu 240 wide opens at `at` in an overlay of `overlayWidth`.
RelativeRect contextMenuPosition(ui::Offset at, double overlayWidth);
inline constexpr double kContextMenuWidth = 240;

// The right-click menu at the global pointer position.
Future<std::any> showContextMenuAt(ui::BuildContext& context, ui::Offset at,
                                       std::function<std::vector<ui::ViewPtr>(PaneMenuClose)> children);

// The standard row: accent fill while focused, hovered or pressed.
class PaneMenuAction final : public ui::StatefulView {
 public:
  struct Args {
    std::function<void()> onPressed{};
    ui::ViewPtr child{};
    std::function<ui::ViewPtr(ui::BuildContext&, bool active)> builder{};
    bool selected = false;
    ui::Key key{};
  };
  explicit PaneMenuAction(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

// A PaneMenuAction with 6 px of horizontal padding around it.
ui::ViewPtr paneMenuItem(std::function<void()> onPressed, ui::ViewPtr child,
                         std::function<ui::ViewPtr(ui::BuildContext&, bool active)> builder = {});

// The fill of a row: accent while active, a tint of it while selected.
std::optional<ui::Color> paneMenuRowFill(bool active, bool selected, bool dark);

// Around regions with context menus of their own; the host's menu stays as it is.
inline ui::ViewPtr browserMenuOff(ui::ViewPtr child) { return child; }

}  // namespace corvane
