#include "app/screens/about_dialog.h"

#include "app/screens/dialog_card.h"
#include "app/shared/app_button.h"
#include "app/shared/app_theme.h"
#include "app/shared/app_type.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/text.h"

namespace corvane {

using namespace ui;

ViewPtr AboutDialog::build(BuildContext& context) const {
  AppTheme::watch(context);
  BuildContext* ctx = &context;
  const std::string version = a_.version.empty() ? "Version unknown" : "Version " + a_.version;
  return dialogCard(
      320,
      {make<Text>({.data = "Corvane", .style = AppType::title({.color = AppPalette::textPrimary()})}),
       make<Text>({.data = version, .style = AppType::body({.color = AppPalette::textSecondary()}),
                   .key = Key("about-version")})},
      {make<AppButton>({.label = "Close",
                        .kind = AppButtonKind::filled,
                        .onPressed = [ctx] { Navigator::of(*ctx).pop(); },
                        .key = Key("about-close")})});
}

}  // namespace corvane
