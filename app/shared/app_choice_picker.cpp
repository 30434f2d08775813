#include "app/shared/app_choice_picker.h"

#include "app/shared/semantics_props.h"
#include "ui/widgets/gesture_detector.h"

namespace corvane {
using namespace ui;

SemanticsProperties choiceTileSemantics(bool selected) {
  uint64_t flags = bit(SemanticsFlag::isInMutuallyExclusiveGroup) | bit(SemanticsFlag::hasCheckedState);
  if (selected) flags |= bit(SemanticsFlag::isSelected) | bit(SemanticsFlag::isChecked);
  return semanticsOf({.flags = flags});
}

Color AppChoiceTile::accent() { return colorsOf(AppTheme::surfacePalette()).accent.withOpacity(0.16); }

ViewPtr AppChoiceTileContent::build(BuildContext& context) const {
  AppTheme::watch(context);
  const DefaultTextStyle* ambient = DefaultTextStyle::of(context);
  TextStyle base = (ambient ? ambient->args().style : TextStyle{})
                       .merge({.color = AppPalette::textPrimary(), .fontWeight = 400, .height = 1.35});
  auto line = [](const std::string& s, TextStyle style) {
    return make<Text>({.data = s, .style = style, .softWrap = false, .overflow = TextOverflow::ellipsis, .maxLines = 1});
  };
  std::vector<ViewPtr> row = {make<SizedBox>({.width = 22.0, .child = line(a_.marker, base)}),
                              make<Expanded>({.flex = 3, .child = line(a_.title, base)})};
  if (a_.subtitle) {
    row.push_back(make<SizedBox>({.width = 12.0}));
    row.push_back(make<Expanded>({.flex = 5, .child = line(*a_.subtitle, base.merge({.color = AppPalette::textSecondary()}))}));
  }
  if (a_.icon) {
    row.push_back(make<SizedBox>({.width = 8.0}));
    row.push_back(a_.icon);
  }
  return make<Row>({.children = row});
}

ViewPtr AppChoiceTile::build(BuildContext& context) const {
  AppTheme::watch(context);
  BoxDecoration d;
  d.color = a_.selected ? accent() : kTransparent;
  d.borderRadius = BorderRadius::circular(2);
  ViewPtr body = make<SizedBox>(
      {.width = a_.size.width,
       .height = a_.size.height,
       .child = make<DecoratedBox>(
           {.decoration = d,
            .child = make<Padding>({.padding = EdgeInsets::symmetric(10, 4),
                                    .child = make<Center>({.child = make<AppChoiceTileContent>(
                                                               {.title = a_.title,
                                                                .subtitle = a_.subtitle,
                                                                .marker = a_.selected ? ">" : " "})})})})});
  return make<Semantics>(
      {.properties = choiceTileSemantics(a_.selected),
       .child = make<Focus>({.focusNode = a_.focusNode,
                             .child = make<MouseRegion>({.cursor = MouseCursor::click,
                                                         .child = make<GestureDetector>({.onTap = a_.onTap,
                                                                                         .behavior = HitTestBehavior::opaque,
                                                                                         .child = body})})})});
}

}  // namespace corvane
