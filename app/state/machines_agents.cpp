// The machines state as the agents state sees it (agents_machines.h): the
// facts and agents half of each machine, its connection, the machine
// operations agent events start, and the routes of the pool's events and
// agent-list steps to the agents state.
#include "app/core/state_error.h"
#include "app/state/agents_state.h"
#include "app/state/app_notifier.h"
#include "app/state/machines_state.h"

namespace corvane {

std::optional<AgentMachineFacts> MachinesState::facts(const std::string& machineId) const {
  MachineStateRef s = stateOf(machineId);
  if (!s) return std::nullopt;
  AgentMachineFacts f;
  f.displayName = s->machine.displayName();
  f.thisComputer = s->isThisComputer;
  f.localEndpoint = s->localEndpoint.has_value();
  f.ownDaemon = isOwnDaemonMachine(machineId);
  f.shared = s->machine.shared;
  f.share = s->machine.share;
  f.connected = s->status == ConnectionStatus::connected;
  f.nodeOnline = s->nodeOnline;
  f.needsLink = s->needsLink;
  f.capabilitiesKnown = s->capabilitiesKnown;
  f.tmuxTerminals = s->tmuxTerminals;
  f.agentInstructions = s->agentInstructions;
  f.discoveryRound = s->discoveryRound;
  return f;
}

std::shared_ptr<AgentMachineState> MachinesState::agentState(const std::string& machineId) const {
  return stateOf(machineId);
}

std::vector<std::shared_ptr<AgentMachineState>> MachinesState::agentStates() const {
  return std::vector<std::shared_ptr<AgentMachineState>>(machines_.begin(), machines_.end());
}

std::optional<LocalCliEndpoint> MachinesState::localEndpointOf(const std::string& machineId) const {
  MachineStateRef s = stateOf(machineId);
  return s ? s->localEndpoint : std::nullopt;
}

std::shared_ptr<LocalDaemonTransport> MachinesState::localTransport() const {
  return deps_.daemon ? deps_.daemon->transport() : nullptr;
}

std::optional<AgentProject> MachinesState::projectOf(const std::string& machineId, const std::string& agentId) const {
  MachineStateRef s = stateOf(machineId);
  return s ? s->projectOf(agentId) : std::nullopt;
}

Future<std::shared_ptr<MachineConn>> MachinesState::openConn(const std::string& machineId) {
  try {
    return Future<std::shared_ptr<MachineConn>>::ready(conn(machineId));
  } catch (...) {
    return Future<std::shared_ptr<MachineConn>>::failedWith(std::current_exception());
  }
}

std::shared_ptr<MachineConn> MachinesState::currentConn(const std::string& machineId) const {
  return pool_ ? pool_->current(machineId) : nullptr;
}

void MachinesState::attachAgents(AgentsState* agents) {
  if (!agents_ && agents) {
    givenHooks_ = deps_.hooks;
    givenSelectRefused_ = onSelectRefused;
  }
  agents_ = agents;
  if (!agents) {
    deps_.hooks = givenHooks_;
    onSelectRefused = givenSelectRefused_;
    return;
  }
  // Only while attached: the agents state detaches before it goes.
  MachinesHooks& h = deps_.hooks;
  h.onEvent = [this](const std::string& machineId, json::object frame) {
    return agents_->handleEvent(machineId, std::move(frame));
  };
  h.agentSnapshot = [this](MachineState& state, std::vector<Agent> listed, int64_t seq) {
    return agents_->agentSnapshot(state, listed, seq);
  };
  h.replaceAgents = [this](MachineState& state, std::vector<Agent> list) {
    agents_->replaceAgents(state, std::move(list));
  };
  h.startAgentSyncTimer = [this](const std::string& machineId) { agents_->startAgentSyncTimer(machineId); };
  h.stopAgentSyncTimer = [this](const std::string& machineId) { agents_->stopAgentSyncTimer(machineId); };
  h.clearMachineActivity = [this](const std::string& machineId) {
    if (MachineStateRef s = stateOf(machineId)) agents_->clearMachineActivity(*s);
  };
  MachinesHooks given = givenHooks_;
  h.forgetMachineWork = [this, given](const std::string& machineId) {
    agents_->machineReplaced(machineId);
    if (given.forgetMachineWork) given.forgetMachineWork(machineId);
  };
  h.recoverPendingAgent = [this](MachineState& state) {
    if (state.pendingAgentId) agents_->recoverPendingAgent(state.machineId, *state.pendingAgentId).ignore();
  };
  h.forgetPendingAgentRecovery = [this](MachineState& state) { agents_->forgetPendingAgentRecovery(state.machineId); };
  onSelectRefused = [this](const std::string& machineId, const std::string& code) {
    agents_->selectRefused(machineId, code);
  };
}

void MachinesState::attachWorkspace(const MachinesHooks& hooks) {
  // Hooks given at construction win.
  auto take = [](auto& into, const auto& from) {
    if (!into && from) into = from;
  };
  for (MachinesHooks* h : {&deps_.hooks, &givenHooks_}) {
    take(h->onBinary, hooks.onBinary);
    take(h->paneSessions, hooks.paneSessions);
    take(h->panesNeedAttach, hooks.panesNeedAttach);
    take(h->attachWaitingPanes, hooks.attachWaitingPanes);
    // Several families learn of a connection: each hook given is called.
    if (h->machineConnected && hooks.machineConnected) {
      h->machineConnected = [first = h->machineConnected, then = hooks.machineConnected](const std::string& id) {
        first(id);
        then(id);
      };
    } else {
      take(h->machineConnected, hooks.machineConnected);
    }
    take(h->sharedTabsMachineId, hooks.sharedTabsMachineId);
    take(h->swarmServerAvailable, hooks.swarmServerAvailable);
    take(h->sharedTabsChanged, hooks.sharedTabsChanged);
    take(h->syncTrustGroup, hooks.syncTrustGroup);
    take(h->paneMachineIds, hooks.paneMachineIds);
    take(h->strandedGuestMachineId, hooks.strandedGuestMachineId);
  }
}

Future<void> MachinesState::forceMachineReload(const std::string& machineId) { return reloadMachineData(machineId); }

void MachinesState::healLocalMachine(const std::string& machineId, const std::string& reason) {
  if (MachineStateRef s = stateOf(machineId)) healLocalMachine(s, reason);
}

void MachinesState::rereadMachinesInBackground() { rereadMachinesInBackground(true).ignore(); }

void MachinesState::rereadMachines() { refreshMachines().ignore(); }

Future<void> MachinesState::applyNodeStatus(const std::string& machineId, bool online) {
  if (MachineStateRef s = stateOf(machineId)) applyNodeStatus(s, online, "node_status");
  return readyVoid();
}

void MachinesState::markDisconnected(const std::string& machineId) {
  MachineStateRef s = stateOf(machineId);
  if (!s || s->status == ConnectionStatus::disconnected) return;
  s->status = ConnectionStatus::disconnected;
  notify();
}

void MachinesState::noteSharingEnded(const std::string& machineId) {
  if (MachineStateRef s = stateOf(machineId)) noteSharingEnded(s->machine);
}

void MachinesState::sharesChanged() {
  if (app_) app().apiMachines().sharesChanged();
}

std::string MachinesState::machineSelectErrorText(const std::string& code, const std::string& machineName) const {
  return corvane::machineSelectErrorText(code, machineName);
}

}  // namespace corvane
