// What a pane has to tell besides its output: offline machine, stopped or
// starting agent, a link needed, a share ended. The pane's host composes
// one notice; the terminal pane shows it as a banner and in its header.
//
//   PaneNotice{.title = "Offline", .detail = "…", .icon = PaneNoticeIcon::problem, .banner = true}
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/shared/app_icon.h"

namespace corvane {

enum class PaneNoticeIcon {
  loader,
  problem,
  link,
  terminal,
  unknown,
  restart,
  machine,
  // The header's own notices: a stream that is connecting, restoring or
  // closed, and one another client controls.
  stream,
  readOnly,
};

AppGlyph paneNoticeGlyph(PaneNoticeIcon icon);

struct PaneNotice {
  std::string title{};
  std::string detail{};
  PaneNoticeIcon icon = PaneNoticeIcon::terminal;
  bool banner = false;
  std::optional<std::string> actionLabel{};
  std::function<void()> onAction{};
  std::optional<std::string> secondaryLabel{};
  std::function<void()> onSecondary{};

  // A button shows only with both its label and its action.
  bool hasAction() const { return actionLabel && onAction; }
  bool hasSecondary() const { return secondaryLabel && onSecondary; }
};

}  // namespace corvane
