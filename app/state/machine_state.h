// The live state the application keeps per machine of the account, beside
// the listed record it was made from, and the three tests most screens make
// on it (local, usable, readable).
//
//   auto state = std::make_shared<MachineState>(Machine::fromJson(entry));
//   state->setAgents(std::move(listed));      // also moves agentsRevision on
//   if (state->usable()) send(...);
//
// A MachineState keeps its identity across inventory merges: a merge
// replaces `machine` and never the object, so work that captured a state
// compares it by pointer with the table's entry before it writes. UI loop
// only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/core/agent.h"
#include "app/state/listed_name_change.h"
#include "app/core/agent_project.h"
#include "app/core/machine.h"
#include "app/ws/connection_status.h"
#include "app/ws/daemon_records.h"  // normalizeComputerId
#include "app/ws/local_cli_discovery.h"
#include "ui/foundation/future.h"

namespace corvane {

class MachineConn;

enum class AgentLoadStatus { idle, loading, loaded, error, needsLink };

struct MachineState {
  explicit MachineState(Machine m) : machine(std::move(m)) {}

  Machine machine;
  int64_t agentSeq = 0;
  std::map<std::string, int64_t> agentChangeSeqs;
  std::map<std::string, int64_t> agentStopSeqs;
  std::map<std::string, int64_t> agentRestartSeqs;
  std::map<std::string, ListedNameChange> listedNameChanges;
  ConnectionStatus status = ConnectionStatus::disconnected;
  bool isThisComputer = false;
  std::optional<LocalCliEndpoint> localEndpoint;
  std::map<std::string, AgentProject> localProjects;
  bool needsLink = false;
  const std::vector<Agent>& agents() const { return agents_; }
  // Replaces the list and moves agentsRevision on.
  void setAgents(std::vector<Agent> agents) {
    agents_ = std::move(agents);
    ++agentsRevision;
  }
  int64_t agentsRevision = 0;
  bool agentsListed = false;
  AgentLoadStatus agentLoadStatus = AgentLoadStatus::idle;
  bool refreshingAgents = false;
  std::optional<std::string> agentLoadError;
  std::optional<Future<void>> agentLoad;
  std::optional<Future<void>> capabilitiesRead;
  int64_t discoveryRound = 0;
  std::optional<std::string> paneAgentId;
  bool capabilitiesKnown = false;
  bool tmuxTerminals = false;
  bool noTakeover = false;
  bool pasteRaw = false;
  bool imagePaste = false;
  bool pasteFile = false;
  bool mediaPreview = false;
  bool agentInstructions = false;
  std::optional<bool> nodeOnline;  // none: unknown
  std::shared_ptr<MachineConn> conn;  // the connection it was last selected on
  std::optional<std::string> pendingAgentId;
  std::set<std::string> processingAgents;
  std::set<std::string> processingLapsed;
  std::set<std::string> heartbeatAgents;
  std::set<std::pair<std::string, std::optional<std::string>>> usedEngineModels;
  int64_t watchedTurnsOk = 0;
  int64_t watchedTurnsFailed = 0;
  std::vector<std::pair<std::string, bool>> recentTurns;  // (agentId, failed), oldest first
  std::set<std::string> failedAgents;
  int64_t restartCount = 0;
  std::set<std::string> startedAgents;
  int64_t finishedTurns = 0;
  std::map<std::string, std::string> sessionAgents;
  std::set<std::string> activeSessions;

  // Served by this computer's daemon.
  bool local() const { return isThisComputer || localEndpoint.has_value(); }
  // Requests that act on a machine go only to a usable one.
  bool usable() const { return !machine.shared && readable(); }
  // Shared machines may be read.
  bool readable() const {
    return !needsLink && nodeOnline != std::optional<bool>(false) && status == ConnectionStatus::connected;
  }
  bool selectedConnectionReady() const;
  bool isOffline() const;
  bool belongsToOtherAccount() const { return machine.shared || machine.share.has_value(); }
  std::optional<AgentProject> projectOf(const std::string& agentId) const;

 private:
  std::vector<Agent> agents_;
};

using MachineStateRef = std::shared_ptr<MachineState>;

// True, false or none from the listed status text.
std::optional<bool> reportedOnline(const Machine& m);
bool isTeamAccount(const Machine& m);
Machine withName(const Machine& m, std::string name);

// "abcdef01" for ids of 18 characters or more, else the whole id.
std::string shortMachineId(const std::string& id);

const char* connectionStatusLabel(ConnectionStatus s);

}  // namespace corvane
