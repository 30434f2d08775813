#include "app/terminal/pane/status_line.h"

#include "app/shared/app_icon.h"
#include "app/shared/app_theme.h"
#include "app/shared/workspace_bar_style.h"
#include "app/terminal/pane/terminal_font_store.h"
#include "ui/painting/custom_painter.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/text.h"

namespace corvane {
namespace {

// The arrow that ends a band: the band's colour pointing into the next one's.
class StatusArrowPainter final : public ui::CustomPainter {
 public:
  StatusArrowPainter(ui::Color band, std::optional<ui::Color> next) : band_(band), next_(next) {}
  void paint(ui::Canvas& canvas, ui::Size size) override {
    if (next_) canvas.drawRect(ui::Rect::fromLTWH(0, 0, size.width, size.height), ui::Paint::fill(*next_));
    ui::Path arrow;
    arrow.moveTo(0, 0);
    arrow.lineTo(size.width, size.height / 2);
    arrow.lineTo(0, size.height);
    arrow.close();
    canvas.drawPath(arrow, ui::Paint::fill(band_));
  }
  bool shouldRepaint(const ui::CustomPainter& old) const override {
    const auto* o = dynamic_cast<const StatusArrowPainter*>(&old);
    return !o || o->band_ != band_ || o->next_ != next_;
  }

 private:
  ui::Color band_;
  std::optional<ui::Color> next_;
};

ui::ViewPtr branchMark(ui::Size cell, ui::Color color) {
  return ui::make<ui::SizedBox>(
      {.width = 2 * cell.width,
       .height = cell.height,
       .child = ui::make<ui::Align>(
           {.alignment = ui::Alignment::centerLeft(),
            .child = ui::make<AppIcon>({.glyph = AppGlyph::branch, .size = 0.7 * cell.height, .color = color})})});
}

}  // namespace

StatusLineScheme statusLineSchemeOf(const TerminalTheme& t) {
  return {.foreground = t.foreground,
          .background = t.background,
          .black = t.ansi[0],
          .red = t.ansi[1],
          .green = t.ansi[2],
          .yellow = t.ansi[3],
          .blue = t.ansi[4],
          .magenta = t.ansi[5],
          .cyan = t.ansi[6],
          .white = t.ansi[7]};
}

ui::ViewPtr StatusLine::build(ui::BuildContext& context) const {
  AppTheme::watch(context);
  TerminalFontScope::watch(context);
  const TerminalTheme& theme = terminalThemeFor(AppTheme::surfacePalette(), terminalThemeStore().value());
  const ui::Color ink = a_.ink                ? *a_.ink
                        : a_.surfaceBackground ? statusLineInkOnSurface(theme.foreground, *a_.surfaceBackground)
                                               : theme.foreground;
  const ui::TextStyle base = a_.bar ? workspaceBarTextStyle({.color = ink, .emphasized = a_.emphasised})
                                    : terminalContentStyle(ink);
  const ui::Size cell = a_.bar ? workspaceBarCellSizeOf(context) : terminalCellSizeOf(context);
  std::vector<StatusLinePaintSegment> painted = statusLinePaintSegments(
      a_.parts, statusLineSchemeOf(theme), a_.color, a_.offset, {.surfaceBackground = a_.surfaceBackground});
  const bool segmented = isSegmented(a_.parts.style);
  if (a_.ink) {
    for (size_t i = 0; i < painted.size(); ++i) {
      if (segmented && i > 0) painted[i].text = "  " + painted[i].text;
      painted[i].foreground = *a_.ink;
      painted[i].background.reset();
    }
  }
  std::vector<ui::ViewPtr> row;
  auto text = [&](const StatusLinePaintSegment& s) {
    ui::TextStyle style = base;
    style.color = s.foreground;
    return ui::make<ui::Text>({.data = s.text, .style = style, .softWrap = false, .maxLines = 1});
  };
  if (segmented && !a_.ink) {
    for (size_t i = 0; i < painted.size(); ++i) {
      const StatusLinePaintSegment& s = painted[i];
      const ui::Color band = s.background.value_or(ui::kTransparent);
      std::vector<ui::ViewPtr> inside;
      if (s.branchSymbol) inside.push_back(branchMark(cell, s.foreground));
      inside.push_back(text(s));
      row.push_back(ui::coloredBox(
          band, ui::make<ui::Padding>({.padding = ui::EdgeInsets::symmetric(cell.width / 2, 0),
                                       .child = ui::make<ui::Row>({.mainAxisSize = ui::MainAxisSize::min,
                                                                   .children = std::move(inside)})})));
      const std::optional<ui::Color> next =
          i + 1 < painted.size() ? painted[i + 1].background : a_.trailingBackground;
      row.push_back(ui::make<ui::CustomPaint>({.painter = std::make_shared<StatusArrowPainter>(band, next),
                                               .size = {cell.width, cell.height}}));
    }
  } else {
    for (const StatusLinePaintSegment& s : painted) {
      if (s.branchSymbol) row.push_back(branchMark(cell, s.foreground));
      row.push_back(text(s));
    }
  }
  ui::SemanticsProperties said;
  said.label = a_.parts.text();
  return ui::make<ui::Semantics>(
      {.properties = std::move(said),
       .child = ui::excludeSemantics(ui::make<ui::SizedBox>(
           {.height = cell.height,
            .child = ui::make<ui::Row>({.mainAxisSize = ui::MainAxisSize::min, .children = std::move(row)})}))});
}

ui::ViewPtr WorkspacePullRequestLabel::build(ui::BuildContext&) const {
  return ui::make<StatusLine>({.parts = pullRequestStatusLineParts(a_.number, a_.state, a_.style),
                               .color = a_.color,
                               .offset = a_.segmentOffset,
                               .bar = a_.bar,
                               .emphasised = a_.emphasised,
                               .key = ui::Key("pull-request-label")});
}

}  // namespace corvane
