// A pane's split edges: a pointer near the pane's right or bottom edge
// reveals a round "new pane" button in the middle of that edge, which calls
// back with the axis to split along (x: a new pane to the right).
//
//   make<PaneSplitEdges>({.child = content, .enabled = live, .canSplitRight = room, .canSplitDown = room,
//                         .onSplit = [](PaneResizeAxis axis) { ... }});
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/state/pane_arrangement.h"
#include "ui/widgets/framework.h"

namespace corvane {

// Which edge a pointer at `p` in a pane of `size` reveals: the bottom band
// without its corners, else the right band below the header; none else.
std::optional<PaneResizeAxis> splitEdgeAt(ui::Offset p, ui::Size size);
// The 32 px button area of an axis.
ui::Rect splitButtonRect(PaneResizeAxis axis, ui::Size size);
// "New Pane to the Right · Ctrl+Shift+D", or the label and ": splitting
// unavailable" when the split is not possible.
std::string splitButtonTooltip(PaneResizeAxis axis, bool possible, const std::optional<std::string>& keyHint);

class PaneSplitEdges final : public ui::StatefulView {
 public:
  struct Args {
    ui::ViewPtr child{};
    bool enabled = true;
    bool canSplitRight = true;
    bool canSplitDown = true;
    std::function<void(PaneResizeAxis)> onSplit{};
    ui::Key key{};
  };
  explicit PaneSplitEdges(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

}  // namespace corvane
