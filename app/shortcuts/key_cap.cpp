#include "app/shortcuts/key_cap.h"

#include <algorithm>

#include "app/shared/app_icon.h"
#include "app/shared/app_surface.h"
#include "app/shared/app_theme.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/text.h"

namespace corvane {
using namespace ui;

double KeyCap::minExtent(double scaledFontSize) { return std::max(22.0, scaledFontSize + 8); }

ViewPtr KeyCap::build(BuildContext& context) const {
  AppTheme::watch(context);
  TextStyle style = a_.style.value_or(AppType::monoMeta());
  const double scaled = style.fontSize.value_or(kDefaultFontSize) * MediaScope::textScaleOf(context);
  const double least = minExtent(scaled);
  ViewPtr face;
  std::optional<AppGlyph> glyph;
  std::string spoken;
  if (a_.label == "⇥") {
    glyph = AppGlyph::keyboardTab;
    spoken = "Tab";
  } else if (a_.label == "↵" || a_.label == "⏎") {
    glyph = AppGlyph::keyboardReturn;
    spoken = "Return";
  }
  if (glyph) {
    face =
        make<AppIcon>({.glyph = *glyph, .size = scaled, .color = AppPalette::textPrimary(), .semanticLabel = spoken});
  } else {
    face =
        make<Text>({.data = a_.label,
                    .style = style.merge(
                        {.color = AppPalette::textPrimary(), .height = 1.0, .fontFeatures = {FontFeature{"tnum", 1}}}),
                    .textAlign = TextAlign::center,
                    .maxLines = 1});
  }
  BoxDecoration d;
  d.color = AppSurface::wellFill();
  d.borderRadius = BorderRadius::circular(6);
  return make<ConstrainedBox>(
      {.constraints = {.minWidth = least, .minHeight = least},
       .child = make<DecoratedBox>(
           {.decoration = d,
            .child = make<Padding>({.padding = EdgeInsets::symmetric(6, 0),
                                    .child = make<Center>({.widthFactor = 1.0, .heightFactor = 1.0, .child = face})})}),
       .key = a_.key});
}

ViewPtr KeyChordView::build(BuildContext& context) const {
  AppTheme::watch(context);
  std::vector<ViewPtr> items;
  for (std::size_t i = 0; i < a_.chords.size(); ++i) {
    if (i > 0)
      items.push_back(make<SizedBox>(
          {.height = KeyCap::minExtent(0),
           .child = make<Center>(
               {.widthFactor = 1.0, .child = text("or", AppType::caption({.color = AppPalette::textFaint()}))})}));
    for (const std::string& label : a_.chords[i]) items.push_back(make<KeyCap>({.label = label, .style = a_.style}));
  }
  return make<Wrap>({.spacing = 4, .runSpacing = 4, .children = items, .key = a_.key});
}

}  // namespace corvane
