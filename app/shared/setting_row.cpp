#include "app/shared/setting_row.h"

#include "app/shared/app_surface.h"
#include "app/shared/semantics_props.h"

namespace corvane {
using namespace ui;

ViewPtr SettingRow::build(BuildContext& context) const {
  AppTheme::watch(context);
  AppThemeData theme = buildAppTheme(AppTheme::brightness().value());
  std::vector<ViewPtr> texts = {make<Text>({.data = a_.title, .style = theme.text.titleSmall})};
  if (a_.description) {
    texts.push_back(make<SizedBox>({.height = 2.0}));
    texts.push_back(make<Text>({.data = *a_.description, .style = theme.text.bodySmall}));
  }
  ViewPtr textBlock = make<Column>(
      {.mainAxisSize = MainAxisSize::min, .crossAxisAlignment = CrossAxisAlignment::start, .children = texts});
  ViewPtr control = a_.control ? a_.control : SizedBox::shrink();
  if (a_.semanticLabel) control = make<Semantics>({.properties = semanticsOf({.label = *a_.semanticLabel}), .child = control});
  const double scale = appTextScaleOf(context);
  ViewPtr row = make<LayoutBuilder>({.builder = [textBlock, control, scale](BuildContext&, const BoxConstraints& c) {
    if (c.maxWidth >= kWideWidth * scale) {
      return make<Row>({.children = {make<Expanded>({.child = textBlock}), make<SizedBox>({.width = 20.0}), control}});
    }
    return make<Column>({.mainAxisSize = MainAxisSize::min,
                         .crossAxisAlignment = CrossAxisAlignment::stretch,
                         .children = {textBlock, make<SizedBox>({.height = 10.0}), control}});
  }});
  if (a_.below) {
    row = make<Column>({.mainAxisSize = MainAxisSize::min,
                        .crossAxisAlignment = CrossAxisAlignment::stretch,
                        .children = {row, make<SizedBox>({.height = 8.0}), a_.below}});
  }
  if (!a_.description) return make<Padding>({.padding = EdgeInsets::symmetric(0, 8), .child = row});
  BoxDecoration card;
  card.color = AppGlass::surfaceFill();
  card.borderRadius = BorderRadius::circular(14);
  card.boxShadow = AppGlass::cardShadow();
  return make<DecoratedBox>(
      {.decoration = card, .child = make<Padding>({.padding = EdgeInsets::symmetric(16, 12), .child = row})});
}

}  // namespace corvane
