// The state scope's entry for the single application state object: made on
// first use over the shared per-user document with the desktop's services
// (the corvane tool, the local daemon, the API client), bootstrapped at
// once and kept for the life of the scope.
//
//   AppNotifier& app = ui::StateScope::read(context, appStateProvider);
#pragma once

#include <memory>

#include "app/state/app_notifier.h"
#include "ui/widgets/state_scope.h"

namespace corvane {

extern const ui::SharedObject<AppNotifier> appStateProvider;

// What the desktop state object runs on; `speedMark` gets the start-up marks.
struct DesktopStateOptions {
  LocalKeyValueStore* document = nullptr;  // default: CorvaneFileStore::shared()
  std::function<void(const std::string& step)> speedMark;
  // Adds this platform's services (updater, provisioner, take-over, git
  // set-up); default: what setDesktopPlatformServices installed.
  std::function<void(AppNotifierDeps&)> platformServices;
};

// What start-up hands the provider's state object for this platform; set
// before the object is first read.
void setDesktopPlatformServices(std::function<void(AppNotifierDeps&)> add);

// The desktop's state object, not yet bootstrapped. The services it runs on
// live as long as the object.
std::shared_ptr<AppNotifier> makeDesktopAppState(DesktopStateOptions options = {});

}  // namespace corvane
