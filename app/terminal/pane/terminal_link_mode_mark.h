// The header's mark for how a terminal stream travels: directly between
// peers, through a TURN relay, or through the service's WebSocket relay.
//
//   make<TerminalLinkModeMark>({.mode = *session.linkMode()});
#pragma once

#include <string>

#include "app/shared/app_icon.h"
#include "ui/painting/color.h"
#include "ui/widgets/framework.h"

namespace corvane {

struct TerminalLinkModeLook {
  AppGlyph glyph = AppGlyph::swapHoriz;
  ui::Color color{};
  std::string label;  // the tooltip and the accessibility label
};

// The look of a mode ("p2p", "turn"; anything else is the WebSocket relay)
// in the current brightness.
TerminalLinkModeLook terminalLinkModeLook(const std::string& mode);

class TerminalLinkModeMark final : public ui::StatelessView {
 public:
  struct Args {
    std::string mode;
    ui::Key key{"terminal-link-mode"};
  };
  explicit TerminalLinkModeMark(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  ui::ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

}  // namespace corvane
