// Stopping an agent's session when its last view closes: the daemon's
// `agent_close` with the session's identity, prepared once and then asked
// with the review's modes ("inspect", "idle", "now"). Whatever happens, the
// answer is a reply map: the daemon's, or one with "error" ("AGENT_CHANGED",
// "UNSUPPORTED", "CLOSE_UNCONFIRMED" or the daemon's code) and "detail".
//
//   SessionCloseFn close = prepareSessionClose(host, "m1", agent);
//   json::object reply = co_await close("inspect");
#pragma once

#include <boost/json/object.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/agent.h"
#include "ui/foundation/future.h"

namespace corvane {

struct AgentMachineState;

// What a session close needs of the machines and agents state.
class SessionCloseHost {
 public:
  virtual ~SessionCloseHost() = default;
  virtual int64_t epoch() const = 0;
  // The machine's agents half, or none when the machine is not known.
  virtual std::shared_ptr<AgentMachineState> machine(const std::string& machineId) const = 0;
  // Shared with the user by another account.
  virtual bool sharedFromAnotherAccount(const std::string& machineId) const = 0;
  // Same epoch and the same state object still registered for the machine.
  virtual bool workCurrent(const AgentMachineState& state, int64_t epoch) const = 0;
  // Moves on whenever this client changes the agent.
  virtual std::optional<int64_t> changeMarker(const AgentMachineState& state, const std::string& agentId) const = 0;
  // The daemon request on the machine's connection; fails as WsConn::request does.
  virtual Future<boost::json::object> request(const std::string& machineId, std::string type,
                                              boost::json::object payload) = 0;
  virtual Future<void> reloadMachine(const std::string& machineId) = 0;
  // Inserts or replaces the agent in the machine's list, then tells the observers.
  virtual void upsertAgent(AgentMachineState& state, Agent agent) = 0;
};

inline constexpr char kSessionCloseUnsupportedDetail[] =
    "Update the Corvane CLI on this machine to close saved sessions safely.";

using SessionCloseFn = std::function<Future<boost::json::object>(std::string mode)>;

// Captures the machine's state, the epoch and the agent's change marker
// now; `host` must outlive the returned function's calls.
SessionCloseFn prepareSessionClose(SessionCloseHost& host, const std::string& machineId, const Agent& agent,
                                   std::optional<std::string> changeId = std::nullopt);

// "2026-03-01T09:30:00.250Z".
std::string isoUtcMillis(WallTime t);

}  // namespace corvane
