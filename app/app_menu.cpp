#include "app/app_menu.h"

#include "ui/widgets/basic.h"

namespace corvane {

AppMenuRunner& appMenuHook() {
  static AppMenuRunner hook;
  return hook;
}

Future<void> runAppMenuHook(const std::string& action) {
  if (!appMenuHook()) return readyVoid();
  return appMenuHook()(action);
}

ui::ViewPtr InWindowMenuBar::build(ui::BuildContext&) const {
  return ui::make<ui::SizedBox>({.width = 0, .height = 0});
}

void InWindowMenuBar::runApplicationEntry(const std::string& action) const {
  if (a_.onAction) {
    a_.onAction(action);
    return;
  }
  runAppMenuHook(action).ignore();
}

}  // namespace corvane
