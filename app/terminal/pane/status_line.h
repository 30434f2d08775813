// One status line in the manner of a shell prompt, from status line parts:
// coloured bands ending in arrows for the powerline styles, coloured runs of
// text (with a branch mark) for the others. In the terminal's content style
// and cell, or the footer bar's.
//
//   make<StatusLine>({.parts = statusLineParts("main", "M2", "app", {.style = style}), .color = true});
#pragma once

#include <optional>
#include <string>

#include "app/shared/status_line_style.h"
#include "app/terminal/pane/terminal_theme.h"
#include "ui/widgets/framework.h"

namespace corvane {

struct StatusLineArgs {
  StatusLineParts parts{};
  bool color = true;
  // What follows the line on its right (the last arrow runs into it).
  std::optional<ui::Color> trailingBackground{};
  // Segments drawn to the left of this line (keeps the bands' alternation).
  int offset = 0;
  bool bar = false;
  bool emphasised = false;
  std::optional<ui::Color> surfaceBackground{};
  // One colour for all text, as a plain run whatever the style.
  std::optional<ui::Color> ink{};
  ui::Key key{};
};

// The status line's colours out of a terminal theme.
StatusLineScheme statusLineSchemeOf(const TerminalTheme& theme);

class StatusLine final : public ui::StatelessView {
 public:
  using Args = StatusLineArgs;
  explicit StatusLine(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  ui::ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

// A pull request's number as one status line segment in its state's colour.
class WorkspacePullRequestLabel final : public ui::StatelessView {
 public:
  struct Args {
    int number = 0;
    std::string state;  // "Open", "Draft", "Merged" or "Closed"
    bool color = true;
    bool emphasised = false;
    StatusLineStyle style = StatusLineStyle::standard;
    int segmentOffset = 0;
    bool bar = true;
    ui::Key key{};
  };
  explicit WorkspacePullRequestLabel(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  ui::ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

}  // namespace corvane
