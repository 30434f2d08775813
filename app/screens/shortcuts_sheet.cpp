#include "app/screens/shortcuts_sheet.h"

#include <algorithm>

#include "app/shared/app_dialog.h"
#include "app/shortcuts/keymap_scope.h"
#include "app/shortcuts/shortcuts_browser.h"
#include "ui/widgets/basic.h"

namespace corvane {

using namespace ui;

double shortcutsSheetHeight(double windowHeight) { return std::max(0.0, std::min(windowHeight - 48, 800.0)); }

Future<void> showShortcutsSheet(BuildContext& context) {
  AppKeymap* keymap = KeymapTheme::of(context, false);
  Future<std::any> shown = showAppDialog(context, [keymap](BuildContext&) -> ViewPtr {
    ViewPtr sheet = make<LayoutBuilder>({.builder = [](BuildContext& inner, const BoxConstraints& box) -> ViewPtr {
      BuildContext* at = &inner;
      ViewPtr browser = make<ShortcutsBrowser>({.onClose = [at] { Navigator::of(*at).pop(); }, .autofocus = true});
      return make<Center>({.child = make<Padding>(
                               {.padding = EdgeInsets::all(24),
                                .child = make<SizedBox>({.width = std::min(1040.0, std::max(0.0, box.maxWidth - 48)),
                                                         .height = shortcutsSheetHeight(box.maxHeight),
                                                         .child = make<Clip>({.borderRadius = BorderRadius::circular(12),
                                                                              .child = browser})})})});
    }});
    if (!keymap) return sheet;
    return make<KeymapProvider>({.keymap = keymap, .child = sheet});
  });
  co_await shown;
}

}  // namespace corvane
