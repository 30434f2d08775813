#include "app/screens/app_menu.h"

namespace corvane {

AppMenuRunner& appMenuHook() {
  static AppMenuRunner hook;
  return hook;
}

Future<void> runAppMenuHook(const std::string& action) {
  if (!appMenuHook()) return readyVoid();
  return appMenuHook()(action);
}

void InWindowMenuBar::runApplicationEntry(const std::string& action) const {
  if (a_.onAction) {
    a_.onAction(action);
    return;
  }
  runAppMenuHook(action).ignore();
}

}  // namespace corvane
