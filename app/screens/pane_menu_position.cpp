#include "app/screens/pane_menu_position.h"

#include <algorithm>

namespace corvane {

namespace {
constexpr double kMenuMargin = 8;

// `v` kept in [8, limit − extent − 8]; 8 when there is no such room.
double insideOverlay(double v, double extent, double limit) {
  const double far = limit - extent - kMenuMargin;
  if (far < kMenuMargin) return kMenuMargin;
  return std::clamp(v, kMenuMargin, far);
}
}  // namespace

PaneMenuBounds paneMenuBounds(double minWidth, double maxWidth, ui::Size overlay) {
  const double cap = std::max(0.0, overlay.width - 2 * kMenuMargin);
  const double maxW = std::min(maxWidth, cap);
  return {std::min(minWidth, maxW), maxW, std::max(0.0, overlay.height - 2 * kMenuMargin)};
}

ui::Offset paneMenuOffset(const RelativeRect& anchor, ui::Size menu, ui::Size overlay) {
  return {insideOverlay(overlay.width - anchor.right - menu.width, menu.width, overlay.width),
          insideOverlay(anchor.top, menu.height, overlay.height)};
}

}  // namespace corvane
