// Changing the engine that runs an agent session while the user keeps its
// panes: the old session is saved and stopped, a replacement of the chosen
// engine starts in the same folder with the same name and permission mode,
// gets a handoff of the earlier conversation as its first message, and
// every pane, owner, tab title and finder root moves to it. A change is
// resumable: a run that ends early keeps its record, and choosing the same
// target again continues from where it stopped.
//
//   EngineChanges changes(agents, machines, host, authWork);
//   std::optional<std::string> hint = co_await changes.changeAgent("m1", "a1", "codex");
//
// UI loop only. Operations never throw; they answer a sentence, none when
// done or when there was nothing to do.
#pragma once

#include <boost/json/object.hpp>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/agent.h"
#include "app/state/agent_creation_attempt.h"
#include "app/state/agents_machines.h"
#include "app/state/agents_state.h"
#include "app/state/swarm.h"
#include "ui/foundation/controller.h"
#include "ui/foundation/future.h"

namespace corvane {

// What the session close of a workspace pane answered.
struct SessionCloseAnswer {
  bool closed = false;
  bool keptRunning = false;
  std::optional<std::string> error;
  std::optional<std::string> detail;
  static SessionCloseAnswer fromReply(const boost::json::object& reply);
};

// What a change asks of the workspace, the engine table, the catalog and
// the main screen. Every member has a least version, so a host overrides
// only what exists.
class EngineChangeHost {
 public:
  virtual ~EngineChangeHost() = default;

  // The agent engine table, in its order, and an engine's display name.
  virtual std::vector<std::string> engineIds() const;
  virtual std::string engineName(const std::string& engine) const;
  // The machine's installed catalog entry's engines for `wyl`; none without one.
  virtual std::optional<std::vector<std::string>> wylEngines(const std::string& /*machineId*/,
                                                             const std::string& /*wyl*/) const {
    return std::nullopt;
  }
  virtual bool isSwarmBuddy(const std::string& /*machineId*/, const std::string& /*agentId*/) const { return false; }
  // The machine's own record of the agent's project, beside the agent's.
  virtual std::optional<AgentProject> machineProjectOf(const std::string& /*machineId*/,
                                                       const std::string& /*agentId*/) const {
    return std::nullopt;
  }

  // The workspace's tabs in order, and which is active.
  virtual std::vector<SwarmPtr> tabs() const { return {}; }
  virtual std::optional<std::string> activeTabId() const { return std::nullopt; }
  virtual Future<void> detachSession(TerminalPanePtr /*pane*/) { return readyVoid(); }
  virtual void attachSession(TerminalPanePtr /*pane*/, bool /*byPerson*/) {}
  virtual bool deskSynced() const { return false; }
  // The desk tracks the tab and it may take a fresh desk id.
  virtual bool mayReidentify(const Swarm& /*tab*/) const { return false; }
  // Gives the tab a fresh desk id; the active tab id and drafts follow.
  virtual void reidentifyTab(const SwarmPtr& /*tab*/) {}
  virtual void moveFinderRoot(const std::string& /*machineId*/, const std::string& /*from*/,
                              const std::string& /*to*/) {}
  virtual void syncViewerPane(const std::string& /*machineId*/, const std::string& /*agentId*/) {}
  virtual void persistLayout() {}
  virtual void rememberLaunch(const std::string& /*engine*/, const std::optional<std::string>& /*wyl*/) {}

  // The main screen's hooks while it is mounted.
  std::function<bool(const std::string& machineId, const std::string& agentId)> onCanChangeCompanionAgent;
  std::function<Future<std::optional<boost::json::object>>(const std::string& agentId, const std::string& engine)>
      onChangeCompanionAgent;
  std::function<void(const std::string& text)> onPaneActionHint;
};

// Null and "default" are the same profile.
bool sameAgentProfile(const std::optional<std::string>& a, const std::optional<std::string>& b);

class EngineChanges final : public Controller {
 public:
  struct Change {
    Agent agent;
    std::string engine;
    std::optional<std::string> profile;
    int64_t authWork = 0;
    std::shared_ptr<AgentCreationAttempt> attempt;
    std::optional<Future<std::optional<std::string>>> running;
    bool closing = false;
    bool handoffPending = false;
    bool handoffLoaded = false;
    bool handoffFromFile = false;
    std::optional<std::string> prompt;
    bool noHandoff = false;
    bool handoffFailed = false;
    std::optional<std::string> companionAgentId;
    bool replacementFailed = false;
    bool handoffCompleted = false;
    const std::string& changeId() const { return attempt->creationId; }
  };
  using Key = std::pair<std::string, std::string>;  // machine id, old agent id

  EngineChanges(AgentsState& agents, AgentsMachines& machines, EngineChangeHost& host,
                std::function<int64_t()> authWork);

  Future<std::optional<std::string>> changeAgent(std::string machineId, std::string agentId, std::string engine,
                                                 std::optional<std::string> profile = std::nullopt);
  std::vector<std::string> agentSwitchEngines(const std::string& machineId, const Agent& agent) const;
  // The change keeps the agent's panes while it closes the old session.
  bool closing(const std::string& machineId, const std::string& agentId) const;
  const std::map<Key, std::shared_ptr<Change>>& pending() const { return changes_; }
  // With the account workspace on sign-out.
  void clear() { changes_.clear(); }

  // The daemon's prepared handoff for the change.
  Future<boost::json::object> prepareAgentHandoff(std::string machineId, std::string agentId, std::string changeId,
                                                  std::string targetEngine);

 private:
  Future<std::optional<std::string>> run(Key key, std::shared_ptr<Change> change);
  bool current(const Change& change, const AgentMachineState& state) const;
  Future<std::optional<std::string>> loadSwitchHandoff(std::string machineId, std::shared_ptr<Change> change,
                                                       Agent agent, std::string cwd);
  void resendUnreadFirstMessage(const std::string& machineId, Change& change, const Agent& agent);
  // A refusal becomes its payload with `error` set to the code.
  Future<boost::json::object> handoffRequest(std::string machineId, std::string type, boost::json::object payload,
                                             Duration timeout);
  Future<SessionCloseAnswer> closeSession(std::string machineId, Agent agent, std::optional<std::string> changeId);
  std::optional<std::string> projectFolder(const std::string& machineId, const Agent& agent) const;
  Future<std::optional<std::string>> movePanes(std::string machineId, std::string oldId, std::string newId,
                                               std::shared_ptr<Change> change,
                                               std::shared_ptr<AgentMachineState> state);

  AgentsState& agents_;
  AgentsMachines& machines_;
  EngineChangeHost& host_;
  std::function<int64_t()> authWork_;
  std::map<Key, std::shared_ptr<Change>> changes_;
};

}  // namespace corvane
