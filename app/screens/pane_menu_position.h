// Where a pane menu opens in the window's overlay: right-aligned with its
// anchor, top at the anchor's top, sized between a minimum and a maximum
// width and kept 8 px inside the overlay.
//
//   PaneMenuBounds b = paneMenuBounds(230, 360, overlay);
//   ui::Offset at = paneMenuOffset(anchor, menuSize, overlay);
#pragma once

#include "ui/painting/geometry.h"

namespace corvane {

// The anchor as distances from the overlay's left, top, right and bottom edges.
struct RelativeRect {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
};

struct PaneMenuBounds {
  double minWidth = 0;
  double maxWidth = 0;
  double maxHeight = 0;
};
// Both widths capped at the overlay width − 16, the height at its height − 16 (never below 0).
PaneMenuBounds paneMenuBounds(double minWidth, double maxWidth, ui::Size overlay);
ui::Offset paneMenuOffset(const RelativeRect& anchor, ui::Size menu, ui::Size overlay);

}  // namespace corvane
