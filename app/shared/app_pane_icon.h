// Three small icon sources: the pane action symbols (split and zoom are
// painted as strokes on a 24 × 24 grid, the others are font glyphs), the
// glyph beside a file name, and the picture and colour of a pull request's
// state.
//
//   make<AppPaneIcon>({.symbol = AppPaneSymbol::splitRight, .size = 16})
//   AppGlyph g = fileTypeIcon("notes.md");
//   std::string svg = pullRequestIconAsset("Merged");   // "assets/octicons/git-merge.svg"
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/shared/app_icon.h"
#include "app/shared/status_line_style.h"
#include "ui/painting/custom_painter.h"
#include "ui/scheduler/platform_dispatcher.h"

namespace corvane {

enum class AppPaneSymbol { splitDown, splitRight, zoom, reload, close, collapseLeft, expandLeft };

class AppPaneIcon final : public ui::StatelessView {
 public:
  struct Args {
    AppPaneSymbol symbol = AppPaneSymbol::close;
    std::optional<ui::Color> color{};
    double size = 16;
    ui::Key key{};
  };
  explicit AppPaneIcon(Args a) : StatelessView(a.key), a_(a) {}
  ui::ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

// Paints a split or zoom symbol; repaints when the symbol or ink changes.
class PaneSymbolPainter final : public ui::CustomPainter {
 public:
  PaneSymbolPainter(AppPaneSymbol symbol, ui::Color ink) : symbol_(symbol), ink_(ink) {}
  void paint(ui::Canvas& canvas, ui::Size size) override;
  bool shouldRepaint(const ui::CustomPainter& old) const override;

 private:
  AppPaneSymbol symbol_;
  ui::Color ink_;
};

// The glyph for a file name (or a path's last part), by its last extension.
AppGlyph fileTypeIcon(std::string_view name);

std::string pullRequestIconAsset(std::string_view state);

struct PullRequestIconOptions {
  std::optional<ui::Brightness> brightness{};
  bool color = true;
};
ui::Color pullRequestIconColor(std::string_view state, const StatusLineScheme& scheme,
                               PullRequestIconOptions options = {});

}  // namespace corvane
