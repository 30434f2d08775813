// The prompt before every shortcut goes back to its default.
//
//   if (co_await confirmResetAllShortcuts(context)) co_await store.resetAll();
#pragma once

#include "ui/foundation/future.h"
#include "ui/widgets/framework.h"

namespace corvane {

// Shows "Reset all shortcuts?" as an application dialog; true only when
// the user chose "Reset all" (dismissing counts as false).
Future<bool> confirmResetAllShortcuts(ui::BuildContext& context);

}  // namespace corvane
