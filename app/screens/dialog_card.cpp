#include "app/screens/dialog_card.h"

#include "app/shared/app_theme.h"
#include "ui/widgets/basic.h"

namespace corvane {

using namespace ui;

ViewPtr dialogCard(double width, std::vector<ViewPtr> rows, std::vector<ViewPtr> actions) {
  if (!actions.empty()) {
    rows.push_back(make<Row>({.mainAxisAlignment = MainAxisAlignment::end, .spacing = 8, .children = std::move(actions)}));
  }
  return make<Center>(
      {.child = make<SizedBox>(
           {.width = width,
            .child = coloredBox(AppPalette::cardBg(),
                                make<Padding>({.padding = EdgeInsets::all(24),
                                               .child = make<Column>({.mainAxisSize = MainAxisSize::min,
                                                                      .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                      .spacing = 12,
                                                                      .children = std::move(rows)})}))})});
}

}  // namespace corvane
