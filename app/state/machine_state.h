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

#include "app/core/agent_project.h"
#include "app/core/machine.h"
#include "app/state/agent_machine_state.h"
#include "app/state/machine_wyl.h"
#include "app/ws/connection_status.h"
#include "app/ws/daemon_records.h"  // normalizeComputerId
#include "app/ws/local_cli_discovery.h"
#include "ui/foundation/future.h"

namespace corvane {

class MachineConn;

// The agent list, its load and the marks of its agents are the agents half
// (AgentMachineState) that the agents state works on.
struct MachineState final : AgentMachineState {
  explicit MachineState(Machine m) : AgentMachineState(m.machineId), machine(std::move(m)) {}

  Machine machine;
  ConnectionStatus status = ConnectionStatus::disconnected;
  bool isThisComputer = false;
  std::optional<LocalCliEndpoint> localEndpoint;
  std::map<std::string, AgentProject> localProjects;
  bool needsLink = false;
  bool refreshingAgents = false;
  std::optional<Future<void>> agentLoad;
  std::optional<Future<void>> capabilitiesRead;
  int64_t discoveryRound = 0;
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
  std::set<std::pair<std::string, std::optional<std::string>>> usedEngineModels;
  MachineWyl wyl;  // the wyls installed on it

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
