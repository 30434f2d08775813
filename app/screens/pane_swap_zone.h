// The layer over a pane cell that takes a dragged pane: dropped in the
// middle the two panes swap, near an edge the dragged pane moves beside
// this one on that side. While a pane hovers, it shows where it would go.
//
//   make<PaneSwapZone>({.workspace = &ws, .targetPaneId = id, .enabled = live, .child = content});
#pragma once

#include <optional>

#include "app/state/pane_arrangement.h"
#include "app/state/workspace_state.h"
#include "ui/widgets/framework.h"

namespace corvane {

enum class PaneDropAction { none, swap, moveBeside };
enum class PaneDropPreview { nothing, half, swap };

// What a drop does and what the hover shows, given the side under the
// pointer, whether a move beside is possible and whether the dragged pane
// is already beside the target on that side.
PaneDropAction paneDropAction(std::optional<PaneSide> side, bool canMove, bool beside);
PaneDropPreview paneDropPreview(std::optional<PaneSide> side, bool canMove, bool beside);

// "left", "right", "top", "bottom".
const char* paneSideName(PaneSide side);

class PaneSwapZone final : public ui::StatefulView {
 public:
  struct Args {
    WorkspaceState* workspace = nullptr;
    int targetPaneId = 0;
    bool enabled = true;  // the cell is laid out in the active tab
    ui::ViewPtr child{};
    ui::Key key{};
  };
  static constexpr const char* kSwapLabel = "Swap with this pane";

  explicit PaneSwapZone(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

}  // namespace corvane
