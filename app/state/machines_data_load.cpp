// A machine's agent data load: one joined agents_list per machine within a
// 10 s budget (at least 3 s of it for the request), its status and error
// texts, the slow-load retry on a live local link, and the discovery round.
#include "app/logging/app_log.h"
#include "app/state/app_notifier.h"
#include "app/state/machines_state.h"

namespace corvane {

namespace {

constexpr char kLoadLocalOffline[] = "Corvane is offline — run corvane login";
constexpr char kLoadRemoteOffline[] = "Corvane is offline — run corvane start on that machine";
constexpr char kLoadNotResponding[] = "Corvane is not responding — retrying";
constexpr Duration kLoadBudget = 10s;
constexpr Duration kLeastRequestTime = 3s;
constexpr Duration kCapabilitiesTimeout = 8s;
constexpr int64_t kTerminalProtocol = 3;

bool featureOn(const json::object* features, std::string_view key) {
  const json::value* v = features ? features->if_contains(key) : nullptr;
  return v && v->is_bool() && v->get_bool();
}

}  // namespace

Future<void> MachinesState::loadMachineData(MachineStateRef state, bool force) {
  if (state->machine.shared || !machineWorkCurrent(*state, epoch())) return readyVoid();
  if ((state->agentLoadStatus == AgentLoadStatus::loaded || state->needsLink) && !force) return readyVoid();
  if (state->isThisComputer && !state->localEndpoint && localLinkLive(*state) && localEndpoint_) {
    state->localEndpoint = localEndpoint_;
    logLocalMachine(*state, "endpoint restored for a load (socket live)");
  }
  if (!state->local() || state->localEndpoint) {
    if (state->agentLoad) return *state->agentLoad;
    Future<void> load = performMachineDataLoad(state);
    if (!load.isComplete()) {
      state->agentLoad = load;
      load.onComplete(lifetime_.guard([state, running = load.state()] {
        if (state->agentLoad && state->agentLoad->state() == running) state->agentLoad.reset();
      }));
    }
    return load;
  }
  if (state->nodeOnline != std::optional<bool>(false)) logLocalMachine(*state, "offline (no local endpoint)");
  state->nodeOnline = false;
  startOfflineRetry(*state);
  state->refreshingAgents = false;
  state->agentLoadError = kLoadLocalOffline;
  state->agentLoadStatus = state->agents().empty() ? AgentLoadStatus::error : AgentLoadStatus::loaded;
  notify();
  return readyVoid();
}

Future<void> MachinesState::performMachineDataLoad(MachineStateRef state) {
  const int64_t gen = epoch();
  const int64_t round = state->discoveryRound;
  const int64_t seq = state->agentSeq;
  const std::string id = state->machine.machineId;
  const bool hadAgents = !state->agents().empty();
  if (hadAgents) {
    state->refreshingAgents = true;
  } else {
    state->agentLoadStatus = AgentLoadStatus::loading;
  }
  state->agentLoadError.reset();
  notify();
  std::exception_ptr failure;
  try {
    std::shared_ptr<MachineConn> c = conn(id);
    appLog().debug("machines", "agents_list start: " + id);
    const MonoTime start = clock().now();
    auto waiting = c->waitUntilReady(kLoadBudget);
    co_await lifetime_.guard(std::move(waiting));
    if (!machineDiscoveryCurrent(*state, gen, round)) co_return;
    const Duration spent = clock().now() - start;
    const Duration left = std::max<Duration>(kLoadBudget - spent, kLeastRequestTime);
    auto asking = c->request("agents_list", json::object{{"includeStopped", true}}, left);
    loadTerminalCapabilities(state, c).ignore();
    json::object reply = co_await lifetime_.guard(std::move(asking));
    if (!machineDiscoveryCurrent(*state, gen, round)) co_return;
    std::vector<Agent> agents;
    if (const json::array* list = reply.contains("agents") ? reply.at("agents").if_array() : nullptr) {
      for (const json::value& entry : *list) {
        if (const json::object* object = entry.if_object()) agents.push_back(Agent::fromJson(*object));
      }
    }
    if (deps_.hooks.agentSnapshot) agents = deps_.hooks.agentSnapshot(*state, std::move(agents), seq);
    const size_t count = agents.size();
    if (deps_.hooks.replaceAgents) {
      deps_.hooks.replaceAgents(*state, std::move(agents));
    } else {
      state->setAgents(std::move(agents));
    }
    state->agentsListed = true;
    state->agentLoadStatus = AgentLoadStatus::loaded;
    state->refreshingAgents = false;
    state->agentLoadError.reset();
    appLog().debug("machines", "agents_list success: " + id + " (" + std::to_string(count) + " agents)");
    // Whichever of the list and the capabilities ends last attaches.
    if (deps_.hooks.attachWaitingPanes && !state->capabilitiesRead) deps_.hooks.attachWaitingPanes(id);
    notify();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && machineDiscoveryCurrent(*state, gen, round)) loadFailed(state, failure, hadAgents);
}

void MachinesState::loadFailed(MachineStateRef state, std::exception_ptr error, bool hadAgents) {
  const std::string id = state->machine.machineId;
  state->refreshingAgents = false;
  std::optional<std::string> timedOut;
  try {
    std::rethrow_exception(error);
  } catch (const WsRequestTimeout& t) {
    timedOut = t.type();
  } catch (...) {
  }
  if (timedOut && localLinkLive(*state)) {
    state->agentLoadError = kLoadNotResponding;
    logLocalMachine(*state, "slow to answer " + *timedOut + "; kept online");
    if (!slowLoadRetries_.count(id)) {
      slowLoadRetries_.emplace(id, SleepAwareTimer(5s, lifetime_.guard([this, id, state] {
                                 slowLoadRetries_.erase(id);
                                 if (stateOf(id) == state && localLinkLive(*state)) loadMachineData(state, true).ignore();
                               })));
    }
  } else if (timedOut) {
    state->agentLoadError = state->local() ? kLoadLocalOffline : kLoadRemoteOffline;
    if (state->nodeOnline != std::optional<bool>(false)) applyNodeStatus(state, false, *timedOut + " timed out");
    if (!state->local()) forceRedial(id).ignore();
  } else {
    state->agentLoadError = "Could not load corvanes: " + describeApiError(error);
  }
  if (!hadAgents && state->agentLoadStatus != AgentLoadStatus::needsLink) state->agentLoadStatus = AgentLoadStatus::error;
  appLog().debug("machines", "agents_list failed: " + id + ": " + describeApiError(error));
  if (deps_.hooks.attachWaitingPanes) deps_.hooks.attachWaitingPanes(id);
  notify();
}

Future<void> MachinesState::reloadMachineData(std::string machineId) {
  MachineStateRef s = stateOf(machineId);
  if (!s) co_return;
  connectMachine(*s);
  auto loading = loadMachineData(s, true);
  co_await lifetime_.guard(std::move(loading));
}

Future<void> MachinesState::loadTerminalCapabilities(MachineStateRef state, std::shared_ptr<MachineConn> c) {
  if (state->capabilitiesRead) return *state->capabilitiesRead;
  const int64_t gen = epoch();
  const int64_t round = state->discoveryRound;
  Future<void> load = [](MachinesState* self, MachineStateRef state, std::shared_ptr<MachineConn> c, int64_t gen,
                         int64_t round) -> Future<void> {
    std::optional<json::object> answer;
    try {
      auto asking = c->request("terminal_capabilities", json::object{{"protocolVersion", kTerminalProtocol}},
                               kCapabilitiesTimeout);
      answer = co_await self->lifetime_.guard(std::move(asking));
    } catch (const std::exception& e) {
      appLog().debug("terminal", "terminal_capabilities failed on " + state->machineId + ": " + e.what());
    }
    if (!self->machineDiscoveryCurrent(*state, gen, round)) co_return;
    state->capabilitiesKnown = true;
    if (answer) {
      const json::value* version = answer->if_contains("protocolVersion");
      const json::value* backend = answer->if_contains("backend");
      const json::value* available = answer->if_contains("available");
      state->tmuxTerminals = version && version->is_number() && version->to_number<double>() == kTerminalProtocol &&
                             backend && backend->is_string() && backend->get_string() == "tmux" && available &&
                             available->is_bool() && available->get_bool();
      const json::value* f = answer->if_contains("features");
      const json::object* features = f ? f->if_object() : nullptr;
      state->pasteRaw = featureOn(features, "pasteRaw");
      state->imagePaste = featureOn(features, "imagePaste");
      state->pasteFile = featureOn(features, "pasteFile");
      state->mediaPreview = featureOn(features, "mediaPreview");
      state->agentInstructions = featureOn(features, "agentInstructions");
      state->noTakeover = featureOn(features, "noTakeover");
    } else {
      // No terminals until the next load; noTakeover stays as it was.
      state->tmuxTerminals = false;
      state->pasteRaw = state->imagePaste = state->pasteFile = state->mediaPreview = state->agentInstructions = false;
    }
    state->capabilitiesRead.reset();
    if (state->agentLoadStatus == AgentLoadStatus::loading || state->refreshingAgents) co_return;
    if (self->deps_.hooks.attachWaitingPanes) self->deps_.hooks.attachWaitingPanes(state->machineId);
    self->notify();
  }(this, state, std::move(c), gen, round);
  if (!load.isComplete()) {
    state->capabilitiesRead = load;
    load.onComplete(lifetime_.guard([state, running = load.state()] {
      if (state->capabilitiesRead && state->capabilitiesRead->state() == running) state->capabilitiesRead.reset();
    }));
  }
  return load;
}

void MachinesState::resetMachineDiscovery(MachineState& state) {
  ++state.discoveryRound;
  if (deps_.hooks.forgetPendingAgentRecovery) deps_.hooks.forgetPendingAgentRecovery(state);
  state.agentLoad.reset();
  state.capabilitiesRead.reset();
  state.refreshingAgents = false;
  if (state.agentLoadStatus == AgentLoadStatus::loading) {
    state.agentLoadStatus = state.agents().empty() ? AgentLoadStatus::idle : AgentLoadStatus::loaded;
  }
  state.capabilitiesKnown = false;
  state.tmuxTerminals = false;
  state.noTakeover = false;
  state.pasteRaw = false;
  state.imagePaste = false;
  state.pasteFile = false;
  state.mediaPreview = false;
  state.agentInstructions = false;
}

}  // namespace corvane
