// The layout palette: a small dialog with one miniature per layout the
// active tab's pane count allows, the one in use marked. Arrows or H J K L
// move the cursor; Enter, Space, a digit or a click applies a layout
// (resetting pane sizes) and closes it. Asking for it again while it is
// open moves the cursor on instead of opening a second one.
//
//   showLayoutPalette(context, workspace);      // or advances the open one
#pragma once

#include <any>
#include <optional>
#include <vector>

#include "app/state/pane_preset.h"
#include "ui/foundation/future.h"
#include "ui/widgets/framework.h"

namespace corvane {

class WorkspaceState;

inline constexpr double kLayoutTileWidth = 108;

// The panel's width for `choiceCount` tiles at normal text size (three per
// row above four).
double layoutStripWidth(int choiceCount);
// Tiles that fit in a row `availableWidth` wide, 1 … max(count, 1).
int layoutTilesPerRow(int choiceCount, double availableWidth, double tileWidth);
// The cursor to start from: the stored one, else the layout in use, else
// the first; clamped to the choices.
int layoutCursorIn(int choiceCount, std::optional<int> stored, std::optional<int> current);
// The cursor after a step (dx, dy): across wraps through all choices,
// down and up wrap within the column.
int layoutCursorMoved(int cursor, int choiceCount, int perRow, int dx, int dy);
// The index among `choices` of the layout the active tab uses for `n`
// panes, or none; a window taller than wide shows `splitLong` as rows.
std::optional<int> currentLayoutChoice(const WorkspaceState& workspace, int n,
                                       const std::vector<PanePreset>& choices, bool tallWindow);

// Opens the palette over the workspace, or advances the open one and
// completes at once.
Future<std::any> showLayoutPalette(ui::BuildContext& context, WorkspaceState& workspace);
// True when an open palette on the current page took the advance.
bool advanceLayoutPalette();

class LayoutPalette final : public ui::StatefulView {
 public:
  struct Args {
    WorkspaceState* workspace = nullptr;
    ui::Key key{"layout-palette"};
  };
  explicit LayoutPalette(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

}  // namespace corvane
