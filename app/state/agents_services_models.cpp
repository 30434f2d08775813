#include "app/state/agents_services.h"
#include "app/state/app_notifier.h"
#include "app/state/machines_state.h"

namespace corvane {

ModelsMenuController& AgentsServices::modelsMenu() {
  if (!modelsMenu_) {
    modelsMenu_ = std::make_unique<ModelsMenuController>(
        [this]() -> Future<std::vector<MachineUsage>> {
          auto* machines = dynamic_cast<MachinesState*>(&app_.machinesFamily());
          if (!machines) throw std::runtime_error("no machines");
          return machines->readRemoteUsage();
        },
        &app_.visible());
  }
  return *modelsMenu_;
}

ModelManagerController& AgentsServices::modelManager() {
  if (!modelManager_) {
    modelManager_ = std::make_unique<ModelManagerController>(
        app_, agents_, gridReads_, gridPictures_, ModelManagerController::Options{.store = app_.userState()});
  }
  return *modelManager_;
}

Future<std::optional<std::string>> AgentsServices::preferredEngine(std::string entryId) {
  LocalKeyValueStore* store = app_.userState();
  if (!store) co_return std::nullopt;
  if (!preferences_) preferences_ = std::make_unique<AgentPreference>(*store);
  AgentPreference* prefs = preferences_.get();
  try {
    auto loading = guard(prefs->load());
    co_await loading;
  } catch (...) {
    co_return std::nullopt;
  }
  co_return prefs->engineFor(entryId);
}

ModelsMenuController* AppNotifier::modelsMenu() {
  AgentsServices* services = agentsServicesOf(*this);
  return services ? &services->modelsMenu() : nullptr;
}

ModelManagerController* AppNotifier::modelManager() {
  AgentsServices* services = agentsServicesOf(*this);
  return services ? &services->modelManager() : nullptr;
}

}  // namespace corvane
