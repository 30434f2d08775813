#include "app/screens/customize_pane_opening.h"

#include <algorithm>

#include "app/shared/app_dialog.h"
#include "app/shared/app_type.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/text.h"

namespace corvane {
using namespace ui;

double customizePaneWidth(double textScale, double windowWidth) {
  return std::clamp(440 * textScale, 0.0, std::max(0.0, windowWidth));
}

Future<void> showCorvaneCustomizePane(BuildContext& context, CustomizePaneArgs args) {
  auto sheet = args.sheet;
  Future<std::any> shown = showAppDialog(
      context,
      [sheet](BuildContext& c) -> ViewPtr {
        const MediaData media = MediaScope::of(c);
        Route* route = Route::of(c);
        auto close = [route] {
          if (route && route->isCurrent()) route->navigator()->pop();
        };
        return make<Align>({.alignment = Alignment::centerRight(),
                            .child = make<SizedBox>({.width = customizePaneWidth(appTextScaleOf(c), media.size.width),
                                                     .height = media.size.height,
                                                     .child = sheet ? sheet(close) : nullptr})});
      },
      {.onCurrentChanged = std::move(args.onCurrentChanged), .veilTint = kTransparent});
  co_await shown;
}

}  // namespace corvane
