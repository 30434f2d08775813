// The view model of agent sessions as lists show them (switcher, search,
// monitor, notification inbox, tray menu): one `CorvaneSession` per agent,
// built on demand from the machines and the panes and never stored.
//
//   std::vector<SessionMachine> table = ...;           // machine table order
//   auto sessions = corvaneSessions(table, panes, opened);
//   auto shown = visibleCorvaneSessions(sessions, SessionFilter::running, lastOrder, SessionSort::recent);
//
// Sessions hold pointers into the live state: use them before the next
// change of the application state, never keep them.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/core/agent.h"
#include "app/state/agent_machine_state.h"
#include "app/state/agents_machines.h"

namespace corvane {

enum class SessionFilter { all, needsInput, running, paused };
enum class SessionSort { recent, name, machine, project, memory, cpu };

// What the session list reads of one machine of the machine table.
struct SessionMachine {
  std::string id = {};
  AgentMachineFacts facts = {};
  bool offline = false;  // the machine state's isOffline
  std::shared_ptr<const AgentMachineState> state = {};
  // The machine's project of an agent; none when empty.
  std::function<std::optional<AgentProject>(const std::string& agentId)> projectOf = nullptr;
};

// The search destination id of an agent.
std::string agentDestinationId(const std::string& machineId, const std::string& agentId);

// (machine id, agent id)
using SessionPair = std::pair<std::string, std::string>;

struct CorvaneSession {
  const SessionMachine* machine = nullptr;
  std::shared_ptr<const Agent> agent;
  bool inPane = false;
  bool working = false;
  std::optional<PendingQuestion> question;

  std::string id() const { return agentDestinationId(machine->id, agent->id); }
  const std::string& machineId() const { return machine->id; }
  bool online() const;
  bool running() const;
  bool live() const;
  bool needsInput() const { return question.has_value() && !agent->isStopped(); }
  std::optional<AgentProject> project() const;
  bool canOpen() const;
  bool canControl() const;
  std::string status() const;
  std::optional<std::string> controlUnavailable() const;
};

// The sessions of every machine in table order: agents a pane shows or the
// user opened, with `includeLive` also the live ones of owned machines, then
// placeholders for open questions whose agent the machine no longer lists.
std::vector<CorvaneSession> corvaneSessions(
    const std::vector<SessionMachine>& machines, const std::set<SessionPair>& panes,
    const std::function<bool(const std::string& machineId, const std::string& agentId)>& hasOpenedCorvane,
    bool includeLive = false);

// Filtered and sorted; ties keep `previousOrder` (session ids) where the
// order says so, then go by display name in natural order, then by id.
std::vector<CorvaneSession> visibleCorvaneSessions(const std::vector<CorvaneSession>& sessions, SessionFilter filter,
                                                   const std::vector<std::string>& previousOrder, SessionSort sort);

// Why the agent cannot be opened now; none when it can.
std::optional<std::string> corvaneSessionUnavailable(const SessionMachine* machine, const Agent* agent);

// "—", "now", "5m", "3h" or "2d".
std::string corvaneActivityAge(std::optional<WallTime> time, WallTime now);
std::string corvaneActivityTooltip(WallTime time);

// Character by character, except that runs of ASCII digits compare by value.
int naturalCompare(std::string_view a, std::string_view b);

}  // namespace corvane
