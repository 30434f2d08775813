// The application state's side of the Swarm client: the saved views and
// chat notices it hands the client, the lead protection of agent sessions,
// and the Swarm reads behind the offer to bring an agent into a joined
// Swarm.
//
//   app.fillSwarmHooks(hooks, userFolder + "/swarm-views");
//   SuperTabClient client(std::move(hooks), loop);
//   app.attachSwarmClient(&client);
//   auto reason = superTabLeadProtectionReason(app, machineId, corvaneId);
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/state/bring_agent_offer.h"
#include "app/state/machine_state.h"
#include "app/super_tabs/super_tab_transport.h"

namespace corvane {

class AppNotifier;
class MachinesState;
class SuperTabClient;

// Swarm calls as `super_tabs` daemon requests to the machine that carries
// them (superTabsTarget); an answer after the sign-in `epoch` moved is
// dropped.
SuperTabCall superTabComputerTransport(MachinesState* machines, std::function<int64_t()> epoch = {});

// The machine that carries Swarm calls and shared-tab requests: this
// computer's (not a team one) on the desktop; on a viewer device the one
// of its own actions, else the connected own machine with the smallest id.
MachineStateRef superTabsTarget(MachinesState* machines);

// One `super_tabs` request to a machine (30 s). Offline and team machines,
// refusals (answers whose `error` is set), slow answers and an account
// change meanwhile fail as Swarm failures; the answer otherwise.
Future<boost::json::object> superTabMachineRequest(MachinesState* machines, std::function<int64_t()> epoch,
                                                   std::string machineId, boost::json::object payload);

// Why the agent session of that machine and corvane id may not be
// stopped (it leads a project of a Swarm); none without a Swarm client.
std::optional<std::string> superTabLeadProtectionReason(const AppNotifier& app, const std::string& machineId,
                                                        const std::string& corvaneId);

// The join offers' reads of Swarms, through the Swarm client.
class SwarmClientBringAgent final : public BringAgentSwarms {
 public:
  explicit SwarmClientBringAgent(SuperTabClient& client) : client_(client) {}
  bool controllerOpen(const std::string& swarmId) const override;
  Future<void> openController(const std::string& swarmId) override;
  std::optional<BringAgentSwarmView> view(const std::string& swarmId, const std::string& userId) const override;
  Future<void> refresh(const std::string& swarmId) override;
  void release(const std::string& swarmId) override;
  std::optional<std::string> activeSwarmId() const override;

 private:
  SuperTabClient& client_;
};

}  // namespace corvane
