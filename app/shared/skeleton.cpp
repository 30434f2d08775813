#include "app/shared/skeleton.h"

#include <cmath>

#include "app/shared/semantics_props.h"
#include "app/shared/text_measure.h"
#include "ui/widgets/gesture_detector.h"

namespace corvane {
using namespace ui;

ViewPtr Pulse::build(BuildContext& context) const { return a_.builder(context, 1.0); }

ViewPtr Skeleton::build(BuildContext& context) const {
  AppTheme::watch(context);
  Args a = a_;
  return make<Pulse>({.builder = [a](BuildContext&, double) -> ViewPtr {
    BoxDecoration d;
    d.color = skeletonTint();
    if (a.shape == SkeletonShape::circle) {
      d.shape = BoxShape::circle;
    } else {
      d.borderRadius = BorderRadius::circular(a.radius);
    }
    return make<SizedBox>({.width = a.width ? *a.width : kInfinity,
                           .height = a.height,
                           .child = make<DecoratedBox>({.decoration = d})});
  }});
}

ViewPtr SkeletonLine::build(BuildContext&) const {
  return make<FractionallySizedBox>({.widthFactor = a_.widthFactor,
                                     .alignment = Alignment::centerLeft(),
                                     .child = make<Skeleton>({.height = a_.height, .radius = 4})});
}

double SkeletonText::lineHeight(BuildContext& context, const TextStyle& style) {
  const DefaultTextStyle* ambient = DefaultTextStyle::of(context);
  TextStyle merged = ambient ? ambient->args().style.merge(style) : style;
  return singleLineSize("X", merged, MediaScope::textScaleOf(context)).height;
}

double SkeletonText::barHeight(BuildContext& context, const TextStyle& style) {
  const DefaultTextStyle* ambient = DefaultTextStyle::of(context);
  double size = style.fontSize ? *style.fontSize
                : ambient && ambient->args().style.fontSize ? *ambient->args().style.fontSize
                                                            : 13;
  return std::clamp(std::round(size * 0.72), 6.0, 16.0);
}

ViewPtr SkeletonText::build(BuildContext& context) const {
  const double line = lineHeight(context, a_.style);
  ViewPtr bar = a_.width ? make<Skeleton>({.width = *a_.width, .height = barHeight(context, a_.style)})
                         : make<FractionallySizedBox>({.widthFactor = a_.widthFactor.value_or(1),
                                                       .alignment = Alignment::centerLeft(),
                                                       .child = make<Skeleton>({.height = barHeight(context, a_.style)})});
  return make<SizedBox>({.width = a_.width, .height = line, .child = make<Align>({.alignment = Alignment::centerLeft(), .child = bar})});
}

ViewPtr SkeletonListTile::build(BuildContext&) const {
  std::vector<ViewPtr> row;
  if (a_.leadingSize > 0) {
    row.push_back(make<Skeleton>({.width = a_.leadingSize, .height = a_.leadingSize, .shape = SkeletonShape::circle}));
    row.push_back(make<SizedBox>({.width = 12.0}));
  }
  row.push_back(make<Expanded>({.child = make<Column>({.mainAxisSize = MainAxisSize::min,
                                                       .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                       .children = {make<SkeletonLine>({.widthFactor = 0.42, .height = 13}),
                                                                    make<SizedBox>({.height = 6.0}),
                                                                    make<SkeletonLine>({.widthFactor = 0.68, .height = 11})}})}));
  return make<Padding>({.padding = a_.padding,
                        .child = make<Row>({.crossAxisAlignment = CrossAxisAlignment::start, .children = row})});
}

ViewPtr SkeletonBlock::build(BuildContext&) const {
  return make<Semantics>(
      {.properties = semanticsOf({.label = a_.semanticLabel, .container = true}),
       .child = excludeSemantics(make<MouseRegion>(
           {.cursor = MouseCursor::basic, .child = make<IgnorePointer>({.ignoring = true, .child = a_.child})}))});
}

ViewPtr SkeletonList::build(BuildContext& context) const {
  std::vector<ViewPtr> rows;
  for (int i = 0; i < a_.rowCount; ++i) {
    ViewPtr row = a_.rowBuilder ? a_.rowBuilder(context, i) : make<SkeletonListTile>({});
    rows.push_back(make<Opacity>({.opacity = rowOpacity(i, a_.rowCount), .child = row}));
  }
  ViewPtr column = make<Column>(
      {.mainAxisSize = MainAxisSize::min, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = rows});
  return make<SkeletonBlock>(
      {.child = make<Padding>({.padding = a_.padding, .child = make<Clip>({.child = column})}), .semanticLabel = a_.semanticLabel});
}

}  // namespace corvane
