// The keyboard-shortcuts browser as a large dialog: 1040 px wide, at most
// 800 px high and 24 px inside the window, showing the keymap published
// above the caller.
//
//   co_await showShortcutsSheet(context);
#pragma once

#include "ui/foundation/future.h"
#include "ui/widgets/framework.h"

namespace corvane {

// The sheet's height in a window `windowHeight` high.
double shortcutsSheetHeight(double windowHeight);

// Completes when the sheet closes.
Future<void> showShortcutsSheet(ui::BuildContext& context);

}  // namespace corvane
