#include "app/bootstrap/corvane_widgets_binding.h"

#include "app/logging/app_log.h"

namespace corvane {

void CorvaneWidgetsBinding::initInstances() {
  if (initialized()) return;
  ConnectedSemanticsBinding::initInstances();
  buildOwner().onBuildFailure = [](const ui::BuildFailure& f) {
    appLog().record(AppLogLevel::Error, "ui", "build of " + f.view + " failed", f.message);
  };
}

}  // namespace corvane
