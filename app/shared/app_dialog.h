// The frame of the application's modal dialogs: the dialog's view over a
// veil that covers the whole window, shown without transition. A click on
// the veil or Escape dismisses it (as a back action the route may refuse)
// unless the caller forbids it; onCurrentChanged hears whether the dialog
// is the topmost route.
//
//   Future<std::any> r = showAppDialog(ctx, [](BuildContext&) { return confirmSheet(); });
//   // an empty std::any when dismissed
#pragma once

#include <any>
#include <functional>
#include <optional>

#include "app/shared/app_theme.h"
#include "ui/foundation/future.h"
#include "ui/widgets/navigator.h"

namespace corvane {

struct AppDialogOptions {
  bool barrierDismissible = true;
  // On or off when the dialog becomes or stops being the topmost route
  // (after the frame), and off when it goes away.
  std::function<void(bool)> onCurrentChanged{};
  std::optional<Color> veilTint{};  // none: dialogVeilTintOf
};

Future<std::any> showAppDialog(ui::BuildContext& context, std::function<ui::ViewPtr(ui::BuildContext&)> builder,
                               AppDialogOptions options = {});

// Black at 95 % on dark themes, white at 95 % on light ones.
Color dialogVeilTintOf(ui::BuildContext& context);

}  // namespace corvane
