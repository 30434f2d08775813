// The agents half of one machine's live state: the agent list with the
// sequence numbers that correct a fetched list, the state of its data load,
// and the turn, activity and question marks of its agents. It is the base
// of the machine table's MachineState, so each machine has one agent list;
// a machine listed anew gets a fresh object, so work that captured the old
// one can tell and drop its result.
//
//   AgentMachineState& s = *agents.stateOf("machine-1");
//   s.setAgents(std::move(list));          // adds 1 to agentsRevision
//   int64_t seq = s.nextSeq();             // one recorded change of this client
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/agent.h"
#include "app/state/listed_name_change.h"
#include "app/state/agent_activity_order.h"
#include "app/state/agent_pending_question.h"

namespace corvane {

enum class AgentLoadStatus { idle, loading, loaded, error, needsLink };

struct WatchedTurn {
  std::string agentId;
  bool failed = false;
};

struct AgentMachineState {
  using LoadStatus = AgentLoadStatus;

  explicit AgentMachineState(std::string id) : machineId(std::move(id)) {}
  virtual ~AgentMachineState() = default;
  AgentMachineState(const AgentMachineState&) = delete;
  AgentMachineState& operator=(const AgentMachineState&) = delete;

  std::string machineId;

  // The list, never changed in place.
  const std::vector<Agent>& agents() const { return agents_; }
  void setAgents(std::vector<Agent> list) {
    agents_ = std::move(list);
    ++agentsRevision;
  }
  int64_t agentsRevision = 0;
  bool agentsListed = false;
  AgentLoadStatus agentLoadStatus = AgentLoadStatus::idle;
  std::optional<std::string> agentLoadError;
  // The first listed agent with this id.
  const Agent* agent(const std::string& agentId) const;

  // This client's own changes, in order.
  int64_t agentSeq = 0;
  int64_t nextSeq() { return ++agentSeq; }
  // The entry of one of the sequence maps below, if any.
  static std::optional<int64_t> seqIn(const std::map<std::string, int64_t>& seqs, const std::string& agentId) {
    auto it = seqs.find(agentId);
    return it == seqs.end() ? std::nullopt : std::optional(it->second);
  }
  std::map<std::string, int64_t> agentChangeSeqs;   // removed from the list at
  std::map<std::string, int64_t> agentStopSeqs;     // asked to stop at
  std::map<std::string, int64_t> agentRestartSeqs;  // restart confirmed at
  std::map<std::string, ListedNameChange> listedNameChanges;
  int64_t restartCount = 0;

  std::optional<std::string> paneAgentId;
  std::optional<std::string> pendingAgentId;

  // Events and activity.
  std::set<std::string> processingAgents;
  std::set<std::string> processingLapsed;
  std::map<std::string, AgentActivityOrder> activityOrders;
  std::set<std::string> heartbeatAgents;
  std::set<std::string> startedAgents;
  std::set<std::string> failedAgents;
  std::set<std::string> activeSessions;
  std::map<std::string, std::string> sessionAgents;  // session id to agent id
  std::map<std::string, PendingQuestion> pendingQuestions;
  std::deque<WatchedTurn> recentTurns;  // the last 16, oldest first
  int64_t watchedTurnsOk = 0;
  int64_t watchedTurnsFailed = 0;
  int64_t finishedTurns = 0;

 private:
  std::vector<Agent> agents_;
};

}  // namespace corvane
