// Shared pieces of the agents state tests: a machine table the tests fill
// in, agent records as a daemon sends them, and a fixture that records what
// the agents state asks of its neighbours.
#pragma once

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/state/agents_state.h"
#include "ui/foundation/fake_loop.h"

namespace corvane::testing {

namespace json = boost::json;

class FakeAgentsMachines final : public AgentsMachines {
 public:
  std::optional<AgentMachineFacts> facts(const std::string& machineId) const override {
    auto it = table.find(machineId);
    return it == table.end() ? std::nullopt : std::optional(it->second);
  }
  // One state object per listed machine, made when first asked for.
  std::shared_ptr<AgentMachineState> agentState(const std::string& machineId) const override {
    if (!table.contains(machineId)) return nullptr;
    auto& slot = states[machineId];
    if (!slot) slot = std::make_shared<AgentMachineState>(machineId);
    return slot;
  }
  std::vector<std::shared_ptr<AgentMachineState>> agentStates() const override {
    std::vector<std::shared_ptr<AgentMachineState>> all;
    for (const auto& [id, f] : table) all.push_back(agentState(id));
    return all;
  }
  std::optional<LocalCliEndpoint> localEndpointOf(const std::string& machineId) const override {
    auto it = endpoints.find(machineId);
    return it == endpoints.end() ? std::nullopt : std::optional(it->second);
  }
  // The machine is listed anew: it gets a fresh state object.
  void relist(const std::string& machineId) { states.erase(machineId); }
  bool hasPool() const override { return pool; }
  Future<std::shared_ptr<MachineConn>> openConn(const std::string& machineId) override {
    if (auto own = machineConns.find(machineId); own != machineConns.end()) {
      return Future<std::shared_ptr<MachineConn>>::ready(own->second);
    }
    auto it = conns.find(machineId);
    if (it == conns.end()) return Future<std::shared_ptr<MachineConn>>::failed(WsStateError("no connection"));
    return Future<std::shared_ptr<MachineConn>>::ready(machineConnOver(it->second));
  }
  std::shared_ptr<MachineConn> currentConn(const std::string& machineId) const override {
    auto it = conns.find(machineId);
    return it == conns.end() ? nullptr : machineConnOver(it->second);
  }
  Future<void> forceMachineReload(const std::string& machineId) override {
    calls.push_back("reload " + machineId);
    if (onReload) onReload(machineId);
    return readyVoid();
  }
  void healLocalMachine(const std::string& machineId, const std::string& reason) override {
    calls.push_back("heal " + machineId + " " + reason);
  }
  void rereadMachinesInBackground() override { calls.push_back("reread"); }
  void rereadMachines() override { calls.push_back("refresh"); }
  Future<void> applyNodeStatus(const std::string& machineId, bool online) override {
    calls.push_back("node " + machineId + (online ? " online" : " offline"));
    return readyVoid();
  }
  void markDisconnected(const std::string& machineId) override { calls.push_back("disconnected " + machineId); }
  void noteSharingEnded(const std::string& machineId) override { calls.push_back("sharing ended " + machineId); }
  void sharesChanged() override { calls.push_back("shares"); }

  std::map<std::string, AgentMachineFacts> table;
  std::map<std::string, LocalCliEndpoint> endpoints;
  std::map<std::string, std::shared_ptr<WsConn>> conns;
  std::map<std::string, std::shared_ptr<MachineConn>> machineConns;  // asked before `conns`
  mutable std::map<std::string, std::shared_ptr<AgentMachineState>> states;
  bool pool = true;
  std::vector<std::string> calls;
  std::function<void(const std::string& machineId)> onReload;
};

// An agent object as a daemon lists it.
inline json::object agentJson(const std::string& id, const std::string& session, const std::string& name = "fix-login",
                              bool terminal = true) {
  return json::object{{"id", id},
                      {"sessionId", session},
                      {"name", name},
                      {"engine", "claude"},
                      {"status", "active"},
                      {"terminal", json::object{{"available", terminal}}}};
}

inline Agent agentOf(const std::string& id, const std::string& session, const std::string& name = "fix-login") {
  return Agent::fromJson(agentJson(id, session, name));
}

inline json::object eventFrame(const std::string& type, json::object payload) {
  return json::object{{"type", type}, {"payload", std::move(payload)}};
}

inline AgentMachineFacts connectedMachine(const std::string& name) {
  AgentMachineFacts f;
  f.displayName = name;
  f.connected = true;
  return f;
}

// The agents state over a fake machine table on the fake loop; its hooks
// record their calls and the notifications.
class AgentsFixture : public ::testing::Test {
 protected:
  AgentsFixture() {
    AgentMachineFacts own = connectedMachine("Studio");
    own.thisComputer = true;
    own.localEndpoint = true;
    own.ownDaemon = true;
    machines.table["own"] = own;
    machines.table["remote"] = connectedMachine("Build box");
  }
  AgentsNeighbours hooks() {
    AgentsNeighbours n;
    n.authWork = [this] { return epoch; };
    n.notify = [this] { ++notified; };
    n.showBanner = [this](const std::string& text, bool isError) { banners.emplace_back(text, isError); };
    n.viewer = [this] { return viewer; };
    n.appResumed = [this] { return resumed; };
    n.agentWatched = [this](const std::string& m, const std::string& a) { return watched.contains(m + "/" + a); };
    n.paneShowsAgent = [this](const std::string& m, const std::string& a) { return panes.contains(m + "/" + a); };
    auto record = [this](std::string what) { calls.push_back(std::move(what)); };
    n.swarmChanged = [record](const json::object&) { record("swarm"); };
    n.sharedTabsChanged = [record] { record("shared tabs"); };
    n.terminalFrame = [record](const std::string& m, const json::object&) {
      record("terminal " + m);
      return readyVoid();
    };
    n.deviceEvent = [record](const std::string& m, const std::string& type, const json::object&) {
      record("device " + type + " " + m);
    };
    n.deviceOpenAgent = [record](const std::string& m, const std::string& a, const std::string& how) {
      record("open " + how + " " + m + "/" + a);
    };
    n.deviceAnswer = [record](const std::string& m, const std::string& type, const json::object&) {
      record("answer " + type + " " + m);
      return Future<std::optional<json::object>>::ready(std::nullopt);
    };
    n.handOverTerminal = [record](const std::string& fromMachine, const std::string& from, const std::string& m,
                                  const std::string& a) {
      record("hand over " + fromMachine + "/" + from + " to " + m + "/" + a);
    };
    n.attachPendingPanes = [record](const std::string& m) { record("attach " + m); };
    n.detachAgentSessions = [this, record](const std::string& m, const std::string& a) {
      record("detach " + m + "/" + a);
      return Future<int>::ready(panes.contains(m + "/" + a) ? 1 : 0);
    };
    n.closeAgentPanes = [record](const std::string& m, const std::string& a) {
      record("close panes " + m + "/" + a);
      return readyVoid();
    };
    n.selectedMachineId = [this] { return selectedMachine; };
    n.focusedPaneAgent = [this] { return focusedPane; };
    n.addAgentToActiveTab = [record](const std::string& m, const std::string& a) {
      record("add to tab " + m + "/" + a);
      return readyVoid();
    };
    n.preparedAgentShown = [record](const std::string& m, const std::string& a) { record("shown " + m + "/" + a); };
    n.playSound = [record](AlertKind k) { record("sound " + std::to_string(static_cast<int>(k))); };
    n.postDesktopNotification = [record](const AgentAlert& a) { record("desktop " + a.name); };
    return n;
  }
  AgentsState& agents() {
    if (!agents_) agents_ = std::make_unique<AgentsState>(machines, hooks());
    return *agents_;
  }
  void TearDown() override {
    if (agents_) agents_->dispose();
  }
  AgentMachineState& machine(const std::string& id) { return *agents().stateOf(id); }
  void handle(const std::string& machineId, json::object frame) {
    agents().handleEvent(machineId, std::move(frame)).ignore();
    loop.runUntilIdle();
  }
  void list(const std::string& machineId, std::vector<Agent> agents) {
    this->agents().replaceAgents(machine(machineId), std::move(agents));
  }

  FakeLoop loop;
  FakeAgentsMachines machines;
  int64_t epoch = 1;
  int notified = 0;
  bool viewer = false;
  bool resumed = true;
  std::set<std::string> watched;
  std::set<std::string> panes;
  std::optional<std::string> selectedMachine;
  std::optional<std::pair<std::string, std::string>> focusedPane;
  std::vector<std::pair<std::string, bool>> banners;
  std::vector<std::string> calls;

 private:
  std::unique_ptr<AgentsState> agents_;
};

}  // namespace corvane::testing
