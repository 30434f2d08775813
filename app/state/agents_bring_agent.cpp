// What the state object offers of the agents services: the bring-agent
// offer over the signed-in user and the join-account requests the workspace
// shows and answers, and the openers of the built-in entries.
#include "app/state/agents_services.h"
#include "app/state/app_notifier.h"

namespace corvane {

void AgentsServices::bindBringAgentSwarms(BringAgentSwarms* swarms) {
  if (bringAgent_) bringAgent_->dispose();
  bringAgent_.reset();
  if (!swarms) return;
  AppNotifier* app = &app_;
  BringAgentOffers::Hooks hooks;
  hooks.userId = [app]() -> std::optional<std::string> {
    if (!app->signedIn() || !app->currentUser()) return std::nullopt;
    return app->currentUser()->id;
  };
  hooks.ask = [app](std::string swarmId, std::string name, std::string userId) {
    return app->askJoinAccount(std::move(swarmId), std::move(name), std::move(userId));
  };
  bringAgent_ = std::make_unique<BringAgentOffers>(*swarms, std::move(hooks));
}

Future<void> AgentsServices::offerBringAgent(std::string swarmId) {
  if (!bringAgent_) return readyVoid();
  return bringAgent_->offer(std::move(swarmId));
}

Future<void> AppNotifier::offerBringAgent(std::string swarmId) {
  // The Swarm client's offers, once it is attached, keep the join record.
  if (BringAgentOffers* offers = bringAgentOffers()) return offers->offer(std::move(swarmId));
  AgentsServices* services = agentsServicesOf(*this);
  return services ? services->offerBringAgent(std::move(swarmId)) : readyVoid();
}

EssentialCorvaneController* AppNotifier::essential(const std::string& entryId) {
  AgentsServices* services = agentsServicesOf(*this);
  return services ? services->essential(entryId) : nullptr;
}

}  // namespace corvane
