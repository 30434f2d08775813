// A workspace on its own for tests: a fake host that knows the machines and
// agents the test adds and writes the layout at once (or holds the writes
// back, as a kept sign-in being confirmed does), over a layout store.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/core/agent.h"
#include "app/state/workspace_state.h"
#include "ui/foundation/fake_loop.h"

namespace corvane::workspace_test {

class FakeWorkspaceHost final : public WorkspaceHost {
 public:
  int64_t epoch() const override { return epochValue; }
  std::optional<std::string> currentUserId() const override { return user; }
  void rememberOpenedCorvane(const std::string& machineId, const std::string& agentId) override {
    std::erase(opened, std::make_pair(machineId, agentId));
    opened.emplace_back(machineId, agentId);
  }
  std::vector<std::pair<std::string, std::string>> openedCorvanes() const override { return opened; }
  void changed() override { ++changes; }
  void requestLayoutWrite() override {
    ++writeRequests;
    if (holdWrites) {
      owedWrite = true;
      return;
    }
    if (workspace) workspace->saveLayout();
  }
  bool knowsMachine(const std::string& machineId) const override { return machines.count(machineId) != 0; }
  const Agent* agent(const std::string& machineId, const std::string& agentId) const override {
    auto it = agents.find({machineId, agentId});
    return it == agents.end() ? nullptr : &it->second;
  }
  bool viewerDevice() const override { return viewer; }
  void noteNavigation() override { ++navigations; }
  Future<ResumeOutcome> resumeAgent(const std::string& machineId, const std::string& agentId) override {
    resumes.emplace_back(machineId, agentId);
    return resumeAnswers.emplace_back(std::make_shared<Completer<ResumeOutcome>>())->future();
  }
  std::vector<RailMachine> railMachines() const override { return rail; }
  Future<boost::json::object> daemonRequest(const std::string& machineId, std::string type,
                                            boost::json::object payload, Duration) override {
    daemonRequests.push_back({machineId, type, payload});
    if (failingMachines.count(machineId))
      return Future<boost::json::object>::failedWith(std::make_exception_ptr(std::runtime_error("offline")));
    return Future<boost::json::object>::ready(boost::json::object{});
  }
  std::vector<std::string> connectedMachineIds() const override { return connected; }
  bool viewerSurfaceReachable(const std::string& machineId) const override { return reachable.count(machineId) != 0; }
  void viewerOpened(bool ok) override { viewerOpens.push_back(ok); }
  void followHandedOverAgent(const std::string& machineId, const std::string& agentId) override {
    followed.emplace_back(machineId, agentId);
  }
  Future<void> removeAgent(const std::string& machineId, const std::string& agentId) override {
    removed.emplace_back(machineId, agentId);
    return readyVoid();
  }
  bool autobalanceSplits() const override { return autobalance; }
  bool keepsPendingAgent(const std::string&, const std::string& agentId) const override {
    return pendingAgents.count(agentId) != 0;
  }
  std::optional<PaneMachineFacts> paneMachine(const std::string& machineId) const override {
    if (!machines.count(machineId)) return std::nullopt;
    auto it = terminalMachines.find(machineId);
    return it == terminalMachines.end() ? PaneMachineFacts{} : it->second;
  }
  Future<bool> sendTerminalControl(const std::string& machineId, std::string type,
                                   boost::json::object payload) override {
    controls.push_back({machineId, std::move(type), std::move(payload)});
    return Future<bool>::ready(controlsSent);
  }
  Future<bool> sendTerminalBytes(const std::string& machineId, std::string bytes) override {
    binaries.emplace_back(machineId, std::move(bytes));
    return Future<bool>::ready(true);
  }
  Future<void> redialMachine(const std::string&) override {
    ++redials;
    return readyVoid();
  }
  SessionCloseHost* sessionCloseHost() override { return sessionClose; }
  std::optional<std::string> windowNameFor(const WindowNameRequest& request) override {
    windowAsks.push_back(request);
    auto it = windowNames.find(request.machineId);
    return it == windowNames.end() ? std::nullopt : std::optional(it->second);
  }
  // The machine opens terminals (and, with `noTakeover`, for a second client).
  void giveTerminals(const std::string& machineId, bool noTakeover, std::optional<bool> online = true) {
    machines.insert(machineId);
    PaneMachineFacts f;
    f.terminalAvailable = true;
    f.noTakeover = noTakeover;
    f.online = online;
    terminalMachines[machineId] = f;
  }
  struct Control {
    std::string machineId;
    std::string type;
    boost::json::object payload;
  };
  std::vector<Control> controlsOfType(const std::string& type) const {
    std::vector<Control> out;
    for (const Control& c : controls) {
      if (c.type == type) out.push_back(c);
    }
    return out;
  }

  // Makes the agent known on its machine; `name` as the daemon names it.
  void addAgent(const std::string& machineId, const std::string& agentId, std::string name = "corvane-1") {
    machines.insert(machineId);
    Agent a;
    a.id = agentId;
    a.name = std::move(name);
    a.terminalAvailable = true;
    agents[{machineId, agentId}] = std::move(a);
  }

  WorkspaceState* workspace = nullptr;
  int64_t epochValue = 1;
  std::optional<std::string> user;
  std::vector<std::pair<std::string, std::string>> opened;
  int changes = 0;
  int writeRequests = 0;
  bool holdWrites = false;
  bool owedWrite = false;
  bool viewer = false;
  bool autobalance = true;
  std::set<std::string> pendingAgents;
  std::set<std::string> machines;
  std::map<std::pair<std::string, std::string>, Agent> agents;
  std::map<std::string, PaneMachineFacts> terminalMachines;
  std::vector<Control> controls;
  bool controlsSent = true;
  std::vector<std::pair<std::string, std::string>> binaries;
  int redials = 0;
  SessionCloseHost* sessionClose = nullptr;
  std::map<std::string, std::string> windowNames;  // machine id to the name it gives
  std::vector<WindowNameRequest> windowAsks;
  int navigations = 0;
  struct Request {
    std::string machineId;
    std::string type;
    boost::json::object payload;
  };
  std::vector<Request> daemonRequests;
  std::set<std::string> failingMachines;
  std::vector<std::string> connected;
  std::set<std::string> reachable;
  std::vector<bool> viewerOpens;
  std::vector<std::pair<std::string, std::string>> followed;
  std::vector<std::pair<std::string, std::string>> removed;
  std::vector<std::pair<std::string, std::string>> resumes;
  std::vector<std::shared_ptr<Completer<ResumeOutcome>>> resumeAnswers;
  std::vector<RailMachine> rail;
};

inline std::vector<std::string> tabIdsOf(const WorkspaceState& w) {
  std::vector<std::string> ids;
  for (const SwarmPtr& t : w.swarms()) ids.push_back(t->id);
  return ids;
}

// A workspace, its host and its layout store on `document`.
struct WorkspaceRig {
  explicit WorkspaceRig(FakeLoop& loop, LocalKeyValueStore& document) : loop(loop), store(document) {
    host.workspace = &workspace;
  }
  WorkspaceRig(const WorkspaceRig&) = delete;
  WorkspaceRig& operator=(const WorkspaceRig&) = delete;

  // Places (machine, agent) and runs the loop; the agent is made known.
  void place(const std::string& machineId, const std::string& agentId, AssignOptions options = {},
             std::optional<int> paneId = std::nullopt) {
    if (!host.agent(machineId, agentId)) host.addAgent(machineId, agentId);
    workspace.assignAgentToPane(paneId, machineId, agentId, std::move(options)).ignore();
    loop.runUntilIdle();
  }
  void restore(bool claimOnAttach = true) {
    workspace.restorePaneLayout(claimOnAttach).ignore();
    loop.runUntilIdle();
  }

  FakeLoop& loop;
  PaneLayoutStore store;
  FakeWorkspaceHost host;
  WorkspaceState workspace{host, store};
};

}  // namespace corvane::workspace_test
