// What the workspace state needs of the application state around it: the
// sign-in epoch and user, the opened corvanes, the agents its machines
// report, and the observers. The state object's adapter implements it;
// tests give a small fake.
//
//   class Host final : public WorkspaceHost { ... };
//   WorkspaceState workspace(host, layoutStore);
#pragma once

#include <boost/json/object.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/core/machine.h"
#include "app/terminal/terminal_binary.h"
#include "ui/foundation/clock.h"
#include "ui/foundation/future.h"

namespace corvane {

struct Agent;
class SessionCloseHost;
struct AgentProject;
struct WindowNameRequest;

// What the terminal attachment reads of a pane's machine.
struct PaneMachineFacts {
  bool offline = false;           // marked offline
  std::optional<bool> online;     // the node's reported state; none: not yet known
  bool terminalAvailable = false; // it opens terminals for this client
  bool noTakeover = false;        // it opens one for a second client without taking it
  // A machine in the remote mode that needs linking is not this computer
  // and has no local endpoint: false.
  bool linkAllows = true;
  bool thisComputer = false;
  bool localEndpointKnown = false;
  bool sharedWithUser = false;    // another account's machine
  std::optional<std::string> ownerName;
  std::vector<SharedCorvane> shares;  // its shared agents, for another account's machine
};

// The outcome of resuming a stopped agent: none on success, else the text
// to show and whether retrying may help.
struct ResumeOutcome {
  std::optional<std::string> message;
  bool retryable = true;
};

// One machine of the machines rail, in the account's list order.
struct RailMachine {
  std::string machineId;
  bool thisComputer = false;      // this computer, or it carries the local daemon's endpoint
  bool keptConnected = false;     // the application keeps it connected
  std::vector<std::string> agentIds;  // in the machine's agent order; empty when its state is missing
};

class WorkspaceHost {
 public:
  virtual ~WorkspaceHost() = default;

  // Moves on at every sign-in, sign-out and account change.
  virtual int64_t epoch() const = 0;
  virtual std::optional<std::string> currentUserId() const = 0;
  // Adds the pair, or moves it to the end (oldest first, capped).
  virtual void rememberOpenedCorvane(const std::string& machineId, const std::string& agentId) = 0;
  virtual std::vector<std::pair<std::string, std::string>> openedCorvanes() const = 0;
  // Tells the observers.
  virtual void changed() = 0;
  // Asks for the layout write: the host holds it back while a kept sign-in
  // is being confirmed, else it calls WorkspaceFamily::saveLayout at once.
  virtual void requestLayoutWrite() = 0;

  // Whether the machine is known, and the agent it reports (none: unknown).
  virtual bool knowsMachine(const std::string& /*machineId*/) const { return false; }
  virtual const Agent* agent(const std::string& /*machineId*/, const std::string& /*agentId*/) const {
    return nullptr;
  }
  // An agent creation is in flight for this agent (its pane stays off the desk).
  virtual bool keepsPendingAgent(const std::string& /*machineId*/, const std::string& /*agentId*/) const {
    return false;
  }
  // The machine's display name, when it has one.
  virtual std::optional<std::string> machineName(const std::string& /*machineId*/) const { return std::nullopt; }
  // The pane preference that balances shapes after splits and moves.
  virtual bool autobalanceSplits() const { return true; }
  // The application runs as a viewer device (no devices tab is restored).
  virtual bool viewerDevice() const { return false; }
  // The application's focus (tab, pane, machine) changed.
  virtual void announceAppFocus() {}
  // The user navigated (marks the focused agent seen).
  virtual void noteNavigation() {}
  // Resumes a stopped agent on its machine (by default nothing to do).
  virtual Future<ResumeOutcome> resumeAgent(const std::string& /*machineId*/, const std::string& /*agentId*/) {
    return Future<ResumeOutcome>::ready(ResumeOutcome{});
  }
  // Waits until the machine lists the agent (reloading its list and looking
  // again for a while); false when it never does.
  virtual Future<bool> awaitAgent(const std::string& machineId, const std::string& agentId) {
    return Future<bool>::ready(agent(machineId, agentId) != nullptr);
  }
  // A terminal of the agent was handed to this machine: the machine's link
  // prompt may show again.
  virtual void followHandedOverAgent(const std::string& /*machineId*/, const std::string& /*agentId*/) {}
  // The agent is gone from its machine: its record and panes go.
  virtual Future<void> removeAgent(const std::string& /*machineId*/, const std::string& /*agentId*/) {
    return readyVoid();
  }
  // A daemon request through the machine's connection, only while the
  // connection pool exists (a signed-in workspace).
  virtual Future<boost::json::object> daemonRequest(const std::string& /*machineId*/, std::string /*type*/,
                                                    boost::json::object /*payload*/, Duration /*timeout*/) {
    return Future<boost::json::object>::failedWith(std::make_exception_ptr(std::runtime_error("No connection.")));
  }
  // Whether a viewer's surface may reach the machine now: known, the
  // user's own, linked, not offline, connected and its connection ready.
  virtual bool viewerSurfaceReachable(const std::string& /*machineId*/) const { return false; }
  // A viewer pane opened (counted as ok, or failed when it shows an error).
  virtual void viewerOpened(bool /*ok*/) {}
  // The machines whose connection status is connected.
  virtual std::vector<std::string> connectedMachineIds() const { return {}; }
  // The account's machines for the machines rail.
  virtual std::vector<RailMachine> railMachines() const { return {}; }

  // ---- terminals ----
  // None: the machine is not known.
  virtual std::optional<PaneMachineFacts> paneMachine(const std::string& /*machineId*/) const { return std::nullopt; }
  // This client as terminals name it; none on a viewer device.
  virtual std::optional<TerminalClientDescriptor> terminalClient() const { return std::nullopt; }
  // A control message through the machine's connection (queued until it is
  // ready); true when sent.
  virtual Future<bool> sendTerminalControl(const std::string& /*machineId*/, std::string /*type*/,
                                           boost::json::object /*payload*/) {
    return Future<bool>::ready(false);
  }
  // One binary message through the machine's connection; true when sent.
  virtual Future<bool> sendTerminalBytes(const std::string& /*machineId*/, std::string /*bytes*/) {
    return Future<bool>::ready(false);
  }
  // Forces the machine's connection to redial (at most once per 30 s).
  virtual Future<void> redialMachine(const std::string& /*machineId*/) { return readyVoid(); }
  // Reads one chunk of a media file on an agent's machine (the daemon's
  // `agent_read_file` reply; fails with RemoteMediaException); unset: media
  // files of other machines cannot be read.
  using MediaChunkReader = std::function<Future<boost::json::object>(
      std::string machineId, std::string agentId, std::string path, int64_t offset, std::optional<std::string> revision)>;
  virtual MediaChunkReader mediaChunkReader() { return {}; }

  // What stopping a session needs of the machines; none: sessions are not
  // stopped from here.
  virtual SessionCloseHost* sessionCloseHost() { return nullptr; }

  // ---- tab names ----
  // The agent's project as its machine knows it (by default the listed
  // agent's own).
  virtual std::optional<AgentProject> projectOf(const std::string& machineId, const std::string& agentId) const;
  // The machine's name for a group of its agents (never waits); none when
  // it has none or it is not known yet.
  virtual std::optional<std::string> windowNameFor(const WindowNameRequest& /*request*/) { return std::nullopt; }
};

}  // namespace corvane
