#include "app/terminal/pane/pane_ghost.h"

#include "app/shared/app_theme.h"
#include "app/shared/app_type.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/text.h"

namespace corvane {

ui::ViewPtr PaneGhost::build(ui::BuildContext& context) const {
  AppTheme::watch(context);
  std::vector<ui::ViewPtr> column;
  if (a_.header) {
    column.push_back(a_.header);
    column.push_back(ui::make<ui::SizedBox>({.height = 1.0, .child = ui::coloredBox(AppPalette::divider())}));
  }
  column.push_back(ui::make<ui::Expanded>({.child = ui::make<ui::Center>(
                                               {.child = ui::make<ui::Text>(
                                                    {.data = a_.sessionName,
                                                     .style = AppType::monoLabel({.color = AppPalette::textSecondary(),
                                                                                  .fontWeight = 600}),
                                                     .overflow = ui::TextOverflow::ellipsis,
                                                     .maxLines = 1,
                                                     .key = ui::Key("pane-ghost-name")})})}));
  return ui::make<ui::Opacity>(
      {.opacity = kOpacity,
       .child = ui::make<ui::SizedBox>(
           {.width = a_.size.width,
            .height = a_.size.height,
            .child = ui::make<ui::DecoratedBox>(
                {.decoration = {.color = AppPalette::windowBg(),
                                .border = ui::Border::all({byBrightness(0xFF8BA9FF, 0xFF2F5BEA), 1.5}),
                                .boxShadow = {ui::BoxShadow{.color = ui::Color(0x59000000),
                                                            .offset = {0, 6},
                                                            .blurRadius = 18}}},
                 .child = ui::make<ui::Padding>(
                     {.padding = ui::EdgeInsets::all(1.5),
                      .child = ui::make<ui::Column>({.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                     .children = std::move(column)})})})})});
}

}  // namespace corvane
