// The focused pane's status line in the status bar: one run per field,
// each carrying its link's label as tooltip and its action on a tap. The
// powerline styles are painted as interlocking shapes that shrink to the
// room; the others are coloured text.
//
//   make<WorkspaceStatusLine>({.parts = context.format(prefs), .links = links, .color = true});
#pragma once

#include <optional>

#include "app/screens/workspace_pane_context.h"
#include "ui/widgets/framework.h"

namespace corvane {

class WorkspaceStatusLine final : public ui::StatelessView {
 public:
  struct Args {
    StatusLineParts parts{};
    PaneContextLinks links{};
    bool color = true;
    // What follows the last segment (a pull request's segment).
    std::optional<ui::Color> trailingBackground{};
    ui::Key key{};
  };
  explicit WorkspaceStatusLine(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  ui::ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

}  // namespace corvane
