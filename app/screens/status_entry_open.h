// Opening what a tray entry points at: only an entry that is still current
// (same read token and pending question), still listed and available, and
// for a working entry still the same session, opens its pane; a ready one
// is then marked read. The window comes to the front either way.
//
//   co_await openStatusCorvane(host, entry);
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <boost/json.hpp>

#include "ui/foundation/future.h"
#include "ui/services/encodable_value.h"

namespace corvane {

// Where an entry's agent shows: a tab and its pane.
struct StatusDestination {
  std::string tabId;
  int paneId = 0;
  bool operator==(const StatusDestination&) const = default;
};

struct StatusEntryOpenHost {
  // The tray's ready list (false) or working list (true) as of now.
  std::function<ui::EncodableList(bool working)> entries{};
  std::function<bool(const ui::EncodableMap& entry)> current{};
  // The agent's place: in `tabId` when given and there, else the first.
  std::function<std::optional<StatusDestination>(const std::string& machineId, const std::string& agentId,
                                                 const std::optional<std::string>& tabId)>
      destination{};
  // False: an open new-agent form refused to close.
  std::function<bool()> closeForm{};
  std::function<void()> closeSearch{};
  std::function<Future<bool>(StatusDestination)> activate{};
  std::function<bool()> mounted{};
  std::function<void(const std::string& machineId, const std::string& agentId,
                     const std::optional<std::string>& readToken)>
      markRead{};
  std::function<Future<void>()> revealWindow{};
};

// Opening the Swarm notice a tray entry names, while the tray still lists
// it ("all": any entry of that Swarm), its controller is open and a tab is
// linked to the Swarm.
struct SwarmNoticeOpenHost {
  std::function<ui::EncodableList()> entries{};
  std::function<bool(const std::string& swarmId)> controllerOpen{};
  // The tab linked to the Swarm, if any.
  std::function<std::optional<std::string>(const std::string& swarmId)> linkedTab{};
  std::function<bool()> closeForm{};
  std::function<void()> closeSearch{};
  std::function<void(const std::string& swarmId, const std::string& tabId)> openSwarm{};
  std::function<void(const std::string& swarmId, const std::string& kind, const std::string& id)> openNotice{};
  std::function<Future<void>()> revealWindow{};
};
Future<void> openSwarmNotice(SwarmNoticeOpenHost host, boost::json::object notice);

class AgentsState;
class WorkspaceState;

// The lists, the check, the places and the read mark over the agents and
// the workspace; the caller adds the rest.
StatusEntryOpenHost statusEntryOpenHost(
    AgentsState& agents, WorkspaceState& workspace,
    std::function<bool(const std::string& machineId, const std::string& agentId)> hasOpenedCorvane);

// The JSON of a menu call as the tray's map.
ui::EncodableMap encodableEntry(const boost::json::object& entry);

Future<void> openStatusCorvane(StatusEntryOpenHost host, boost::json::object entry);

}  // namespace corvane
