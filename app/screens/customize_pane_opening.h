// Opens the appearance customise sheet along the right edge of the window,
// over an undimmed workspace that shows the changes live.
//
//   co_await showCorvaneCustomizePane(ctx, {.sheet = [](auto close) { return make<Sheet>(close); }});
#pragma once

#include <functional>

#include "ui/foundation/future.h"
#include "ui/widgets/framework.h"

namespace corvane {

// 440 × the text scale, within the window.
double customizePaneWidth(double textScale, double windowWidth);

struct CustomizePaneArgs {
  // The sheet, given the action that closes it.
  std::function<ui::ViewPtr(std::function<void()> close)> sheet{};
  std::function<void(bool)> onCurrentChanged{};
};

// Completes when the sheet closes.
Future<void> showCorvaneCustomizePane(ui::BuildContext& context, CustomizePaneArgs args);

}  // namespace corvane
