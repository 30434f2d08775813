#include "app/shared/section_scaffold.h"

#include "app/shared/terminal_font.h"
#include "ui/widgets/gesture_detector.h"
#include "ui/widgets/selectable_text.h"

namespace corvane {
using namespace ui;

double SectionScaffold::headingHeight(BuildContext& context) { return 40 * MediaScope::textScaleOf(context); }

ViewPtr SectionScaffold::build(BuildContext& context) const {
  AppTheme::watch(context);
  AppThemeData theme = buildAppTheme(AppTheme::brightness().value());
  return make<Padding>(
      {.padding = EdgeInsets::all(24),
       .child = make<Column>(
           {.crossAxisAlignment = CrossAxisAlignment::stretch,
            .children = {
                make<ConstrainedBox>({.constraints = {.minHeight = headingHeight(context)},
                                      .child = make<Align>({.alignment = Alignment::centerLeft(),
                                                            .child = make<Text>({.data = a_.title, .style = theme.text.headlineSmall})})}),
                make<SizedBox>({.height = 4.0}),
                make<Text>({.data = a_.subtitle,
                            .style = theme.text.bodyMedium.merge({.color = theme.colors.onSurfaceVariant})}),
                make<SizedBox>({.height = 16.0}),
                make<SizedBox>({.height = 1.0, .child = coloredBox(theme.colors.outline)}),
                make<SizedBox>({.height = 16.0}),
                make<Expanded>({.child = a_.body ? a_.body : SizedBox::shrink()}),
            }})});
}

ViewPtr SectionHeading::build(BuildContext& context) const {
  AppTheme::watch(context);
  return make<Align>({.alignment = Alignment::centerLeft(),
                      .child = text(a_.title, AppType::heading({.color = AppPalette::textPrimary(), .height = 1.2}))});
}

ViewPtr EmptyState::build(BuildContext& context) const {
  AppTheme::watch(context);
  const bool c = a_.compact;
  std::vector<ViewPtr> lines = {
      make<AppIcon>({.glyph = a_.icon, .size = c ? 24.0 : 32.0, .color = AppPalette::textFaint()}),
      make<SizedBox>({.height = c ? 10.0 : 14.0}),
      make<Text>({.data = a_.title,
                  .style = AppType::heading({.color = AppPalette::textPrimary()}),
                  .textAlign = TextAlign::center}),
  };
  if (a_.message) {
    lines.push_back(make<SizedBox>({.height = 6.0}));
    lines.push_back(make<ConstrainedBox>(
        {.constraints = {.maxWidth = 320},
         .child = make<Text>({.data = *a_.message,
                              .style = AppType::body({.color = AppPalette::textSecondary(), .height = 1.4}),
                              .textAlign = TextAlign::center})}));
  }
  if (a_.action) {
    lines.push_back(make<SizedBox>({.height = c ? 12.0 : 18.0}));
    lines.push_back(a_.action);
  }
  return make<Center>({.child = make<Padding>({.padding = EdgeInsets::all(c ? 16 : 32),
                                               .child = make<Column>({.mainAxisSize = MainAxisSize::min,
                                                                      .crossAxisAlignment = CrossAxisAlignment::center,
                                                                      .children = lines})})});
}

ViewPtr CommandRow::build(BuildContext& context) const {
  AppTheme::watch(context);
  TerminalFontScope::watch(context);
  BoxDecoration d;
  d.color = colorsOf(AppTheme::surfacePalette()).windowBg;
  d.border = Border::all({byBrightness(0x14FFFFFF, 0x0F000000), 1});
  d.borderRadius = BorderRadius::circular(8);
  ViewPtr row = make<Row>(
      {.children = {text("$ ", AppType::mono({.color = AppPalette::textSecondary()})),
                    make<Expanded>({.child = make<SelectableText>(
                                        {.data = a_.command, .style = AppType::mono({.color = AppPalette::textPrimary()}), .maxLines = 1})}),
                    make<AppIcon>({.glyph = a_.copied ? AppGlyph::check : AppGlyph::copy,
                                   .size = 16,
                                   .color = a_.copied ? AppPalette::online() : AppPalette::textSecondary()})}});
  return make<MouseRegion>(
      {.cursor = MouseCursor::click,
       .child = make<GestureDetector>(
           {.onTap = a_.onTap,
            .behavior = HitTestBehavior::opaque,
            .child = make<SizedBox>({.width = kInfinity,
                                     .child = make<DecoratedBox>(
                                         {.decoration = d,
                                          .child = make<Padding>({.padding = EdgeInsets::symmetric(12, 10), .child = row})})})})});
}

InputDecoration labeledFieldDecoration(const std::string& hint, std::optional<Color> fill) {
  InputDecoration d;
  d.hintText = hint;
  d.filled = true;
  d.fillColor = fill.value_or(colorsOf(AppTheme::surfacePalette()).cardBg);
  d.contentPadding = EdgeInsets::symmetric(12, 10);
  d.enabledBorder = d.focusedBorder = d.disabledBorder = {kTransparent, 0, 10};
  return d;
}

}  // namespace corvane
