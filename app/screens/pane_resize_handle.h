// The divider between two columns or rows of panes: dragged with the mouse,
// stepped with the arrow keys (Shift for larger steps), balanced with a
// double click, read and changed by screen readers as a slider. It reports
// new arrangements to its owner and changes nothing itself.
//
//   make<PaneResizeHandle>({.arrangement = a, .divider = d, .extent = e, .minFraction = m,
//                           .onChange = [](const PaneArrangementPtr& next, bool commit) { ... }});
#pragma once

#include <functional>
#include <string>

#include "app/state/pane_arrangement.h"
#include "ui/widgets/focus_manager.h"
#include "ui/widgets/framework.h"

namespace corvane {

inline constexpr double kPaneResizeStep = 0.02;
inline constexpr double kPaneResizeLargeStep = 0.1;

struct PaneResizeHandleArgs {
  PaneArrangementPtr arrangement;
  PaneDivider divider;
  // The content plus one gap, on each axis: a drag of the whole extent
  // moves the divider by 1.
  PaneSize extent;
  PaneSize minFraction;
  // commit false while a drag runs, true when the change is final.
  std::function<void(const PaneArrangementPtr&, bool commit)> onChange{};
  // Escape.
  std::function<void()> onDone{};
  // None: the handle's own.
  ui::FocusNode* focusNode = nullptr;
  ui::Key key{};
};

// "50 percent": the leading tile's far edge along the divider's axis.
std::string paneResizeValueText(const PaneArrangement& arrangement, const PaneDivider& divider);

class PaneResizeHandle final : public ui::StatefulView {
 public:
  using Args = PaneResizeHandleArgs;
  explicit PaneResizeHandle(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

}  // namespace corvane
