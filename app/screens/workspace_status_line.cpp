#include "app/screens/workspace_status_line.h"

#include <numeric>

#include "app/screens/status_line_fit.h"
#include "app/screens/status_segments_painter.h"
#include "app/shared/app_theme.h"
#include "app/shared/app_type.h"
#include "app/shared/workspace_bar_style.h"
#include "app/terminal/pane/status_line.h"
#include "app/terminal/pane/terminal_theme.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/gesture_detector.h"
#include "ui/widgets/text.h"

namespace corvane {

using namespace ui;

namespace {

ViewPtr linked(ViewPtr line, const PaneContextLink* link) {
  if (!link) return line;
  SemanticsProperties props;
  props.label = link->label;
  props.tooltip = link->label;
  std::function<void()> action = link->action;
  return make<Semantics>(
      {.properties = props,
       .child = make<GestureDetector>(
           {.onTap = action,
            .child = make<MouseRegion>({.cursor = action ? MouseCursor::click : MouseCursor::defer, .child = line})})});
}

}  // namespace

ViewPtr WorkspaceStatusLine::build(BuildContext& context) const {
  AppTheme::watch(context);
  const TerminalTheme& theme = terminalThemeFor(AppTheme::surfacePalette(), terminalThemeStore().value());
  const std::vector<StatusLinePaintSegment> painted =
      statusLinePaintSegments(a_.parts, statusLineSchemeOf(theme), a_.color, 0);
  const std::vector<StatusLineComponent> components = a_.parts.components();
  const bool segmented = isSegmented(a_.parts.style);
  const Size cell = workspaceBarCellSizeOf(context);
  const double height = workspaceBarControlHeight(context);
  const double scale = appTextScaleOf(context);
  std::vector<double> natural;
  for (const StatusLinePaintSegment& s : painted)
    natural.push_back(workspaceBarTextSizeOf(context, s.text).width + (s.branchSymbol ? 2 * cell.width : 0));
  return make<LayoutBuilder>({.builder = [=, this](BuildContext& inner, const BoxConstraints& box) -> ViewPtr {
    const double shapes = segmented ? 3 * cell.width * static_cast<double>(painted.size()) : 0.0;
    const std::vector<double> fitted = fitStatusLineWidths(natural, std::max(0.0, box.maxWidth - shapes));
    std::vector<ViewPtr> runs;
    for (std::size_t k = 0; k < components.size(); ++k) {
      const StatusLineComponent& c = components[k];
      const std::size_t from = std::min(c.offset, painted.size());
      const std::size_t to = std::min(painted.size(), c.offset + c.parts.segments.size());
      ViewPtr run;
      if (segmented) {
        auto segments = std::make_shared<std::vector<StatusLinePaintSegment>>(painted.begin() + static_cast<long>(from),
                                                                              painted.begin() + static_cast<long>(to));
        auto widths = std::make_shared<std::vector<double>>(natural.begin() + static_cast<long>(from),
                                                            natural.begin() + static_cast<long>(to));
        const double width = std::accumulate(fitted.begin() + static_cast<long>(from),
                                             fitted.begin() + static_cast<long>(to), 0.0) +
                             3 * cell.width * static_cast<double>(to - from);
        std::optional<Color> next = a_.trailingBackground;
        if (k + 1 < components.size() && components[k + 1].offset < painted.size())
          next = painted[components[k + 1].offset].background;
        StatusSegmentsArgs args{.segments = segments,
                                .widths = widths,
                                .cell = cell,
                                .textStyle = workspaceBarTextStyle(),
                                .textScale = scale,
                                .nextBackground = next,
                                .style = a_.parts.style,
                                .firstIndex = static_cast<int>(from),
                                .middleEllipsis = true};
        run = make<SizedBox>({.width = width,
                              .height = height,
                              .child = make<CustomPaint>({.painter = std::make_shared<StatusSegmentsPainter>(args)})});
      } else {
        std::vector<ViewPtr> texts;
        for (std::size_t i = from; i < to; ++i) {
          const StatusLinePaintSegment& s = painted[i];
          double room = fitted[i];
          if (s.branchSymbol && room >= 3 * cell.width) {
            texts.push_back(make<SizedBox>(
                {.width = 2 * cell.width,
                 .height = cell.height,
                 .child = make<CustomPaint>({.painter = std::make_shared<BranchSymbolPainter>(s.foreground)})}));
            room -= 2 * cell.width;
          }
          const std::string shown = middleEllipsis(
              s.text, [&inner](std::string_view t) { return workspaceBarTextSizeOf(inner, std::string(t)).width; },
              room);
          texts.push_back(make<SizedBox>(
              {.width = room,
               .child = make<Text>({.data = shown,
                                    .style = workspaceBarTextStyle({.color = s.foreground}),
                                    .softWrap = false,
                                    .maxLines = 1})}));
        }
        run = make<Row>({.mainAxisSize = MainAxisSize::min, .children = texts});
      }
      const PaneContextLink* link = nullptr;
      if (c.field)
        if (auto it = a_.links.find(*c.field); it != a_.links.end()) link = &it->second;
      runs.push_back(linked(run, link));
    }
    return make<Row>({.mainAxisAlignment = MainAxisAlignment::end, .children = runs});
  }});
}

}  // namespace corvane
