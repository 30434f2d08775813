// The agents state: every daemon event enters through handleEvent, and the
// agent lists of the machines, their turn and activity marks, questions,
// alerts, creations, restarts, stops and renames live here. Operations that
// a user starts never throw: they answer with a text to show, none on
// success. Its operations live by family, one source file each
// (daemon_event_dispatch, agents_list_sync, agents_turn_activity,
// agents_turn_events, agents_creation, agents_restart, agents_stop,
// agents_rename, agents_alerts).
//
//   AgentsState agents(machines, neighbours);  // the machines state routes its events here
//   std::optional<std::string> failure = co_await agents.createAgent({.machineId = id, .engine = "claude"});
//
// UI loop only. Agent lists are replaced, never changed in place.
#pragma once

#include <boost/json/object.hpp>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/coding_memory/local_coding_memory_connection.h"
#include "app/core/agent.h"
#include "app/core/session_content_hit.h"
#include "app/core/text_units.h"
#include "app/state/agent_creation_attempt.h"
#include "app/state/agent_fork_attempt.h"
#include "app/state/agent_machine_state.h"
#include "app/state/agent_restart_attempt.h"
#include "app/state/agent_session_preview_store.h"
#include "app/state/agent_unread.h"
#include "app/state/agents_family.h"
#include "app/state/agents_machines.h"
#include "app/state/agents_neighbours.h"
#include "app/state/local_model_start_watch.h"
#include "app/orchestrator/orchestrator_controller.h"
#include "ui/foundation/change_notifier.h"
#include "ui/foundation/controller.h"
#include "ui/foundation/loop.h"

namespace corvane {

// Whether two lists hold the same agents, in any order, by the fields a
// change of which the screens show.
bool agentsEqual(const std::vector<Agent>& lhs, const std::vector<Agent>& rhs);

// What a pane shows for an agent whose launch the daemon holds.
std::string heldLaunchDetail(const Agent& agent);

// Listeners added after an event do not see it.
template <class T>
class AgentEventStream {
 public:
  using Listener = std::function<void(const T&)>;
  int64_t listen(Listener l) {
    listeners_[++next_] = std::move(l);
    return next_;
  }
  void unlisten(int64_t id) { listeners_.erase(id); }
  void add(const T& value) {
    auto copy = listeners_;
    for (auto& [id, l] : copy) l(value);
  }

 private:
  std::map<int64_t, Listener> listeners_;
  int64_t next_ = 0;
};

struct DaemonFrame {
  json::object payload;
  std::string type;
};

class AgentsServices;

class AgentsState final : public Controller, public AgentsFamily {
 public:
  AgentsState(AgentsMachines& machines, AgentsNeighbours neighbours);
  ~AgentsState() override;

  // ---- machines ----
  // The agents half of a machine's state object in the machine table; null
  // when it is not there.
  std::shared_ptr<AgentMachineState> stateOf(const std::string& machineId) const;
  const Agent* agent(const std::string& machineId, const std::string& agentId) const override;
  // The machine left the table (a relisted machine gets a fresh state
  // object): its leases and sync timer end.
  void machineReplaced(const std::string& machineId);
  bool machineWorkCurrent(int64_t generation, const AgentMachineState& state) const;

  // ---- events (daemon_event_dispatch.cpp) ----
  Future<void> handleEvent(std::string machineId, json::object frame);
  static std::optional<std::string> eventSessionId(const json::object& frame, const json::object& payload);
  static std::optional<std::string> eventAgentId(const AgentMachineState& state, const json::object& frame,
                                                 const json::object& payload);
  AgentEventStream<SpokenTaskRequest>& spokenTasks() { return spokenTasks_; }
  AgentEventStream<std::optional<int64_t>>& zooPushes() { return zooPushes_; }
  AgentEventStream<DaemonFrame>& daemonFrames() { return daemonFrames_; }
  void selectRefused(const std::string& machineId, const std::string& code);
  const std::optional<std::pair<std::string, std::string>>& sharingEndedNotice() const { return sharingEndedNotice_; }

  // ---- agent list (agents_list_sync.cpp) ----
  Future<void> syncAgentsIfChanged(std::string machineId);
  std::vector<Agent> agentSnapshot(const AgentMachineState& state, const std::vector<Agent>& fetched,
                                   int64_t seq) const;
  Agent preserveNewerName(const AgentMachineState& state, const Agent& agent, int64_t seq) const;
  void replaceAgents(AgentMachineState& state, std::vector<Agent> list);
  bool upsertAgent(AgentMachineState& state, Agent agent);
  void recordAgentName(AgentMachineState& state, const Agent& agent);
  // A started child first reported: remembered, and opened beside its
  // parent unless it came with the machine's first list.
  void openStartedChild(const std::string& machineId, const Agent& agent, bool wasListed);
  void startAgentSyncTimer(const std::string& machineId);
  void stopAgentSyncTimer(const std::string& machineId);
  void stopAllAgentSyncTimers();
  bool hasAgentSyncTimer(const std::string& machineId) const { return syncTimers_.contains(machineId); }

  // ---- turn activity (agents_turn_activity.cpp) ----
  static std::string turnActivityKey(const std::string& machineId, const std::string& agentId);
  static constexpr Duration kProcessingLease = std::chrono::seconds(12);
  bool markAgentProcessing(AgentMachineState& state, const std::string& agentId,
                           std::optional<Duration> lease = std::nullopt);
  void cancelTurnActivity(const std::string& machineId, const std::string& agentId, bool clearQuestion = true);
  struct ReportResult {
    bool accepted = false;
    bool changed = false;
  };
  ReportResult applyReportedActivity(AgentMachineState& state, const std::string& agentId,
                                     const AgentActivity& report);
  void reconcileAgentActivity(AgentMachineState& state, const Agent& agent, const Agent* previous);
  void clearMachineActivity(AgentMachineState& state);
  void clearAllTurnActivity();
  bool agentIsProcessing(const std::string& machineId, const std::string& agentId) const;
  ValueNotifier<int64_t>& workPulse() { return workPulse_; }
  // The agents whose turn waits for a sleeping local model to wake.
  ModelStartWatch& modelStarts() { return modelStarts_; }

  // ---- creation (agents_creation.cpp) ----
  struct CreateAgentArgs {
    std::string machineId = {};
    std::string engine = {};
    std::optional<std::string> cwd = std::nullopt;
    std::optional<std::string> agent = std::nullopt;
    std::shared_ptr<AgentCreationAttempt> attempt = nullptr;
    bool bypassPermission = true;
    std::optional<std::string> claudeHome = std::nullopt;
    std::optional<std::string> codexHome = std::nullopt;
    std::optional<std::string> wyl = std::nullopt;
    std::optional<std::string> name = std::nullopt;
    std::optional<std::string> permissionMode = std::nullopt;
    std::optional<std::string> prompt = std::nullopt;
    std::optional<std::string> swarmId = std::nullopt;
    std::optional<std::string> swarmRole = std::nullopt;
    std::optional<std::string> swarmSkillMode = std::nullopt;
    // How the project folder is made; its fields join the payload.
    std::optional<ProjectFolderRequest> projectFolder = std::nullopt;
  };
  Future<std::optional<std::string>> createAgent(CreateAgentArgs args);
  // Runs or joins the attempt with this payload.
  Future<std::optional<std::string>> create(std::string machineId, json::object payload,
                                            std::shared_ptr<AgentCreationAttempt> attempt,
                                            std::optional<ProjectFolderRequest> projectFolder = std::nullopt);
  // Prepares the request's folder on this computer (agents_project_folders.cpp).
  Future<std::string> prepareLocalProjectFolder(const ProjectFolderRequest& request, std::string label);
  std::string rememberClonedVia(const std::string& folder, const std::string& alias);
  // What local preparations reach; tests give their own.
  LocalProjectPreparation localPreparation;
  // Removes a worktree prepared for a cancelled creation; true when removed.
  std::function<Future<bool>(std::string folder, bool existingBranch)> discardWorktree;
  const std::set<std::shared_ptr<AgentCreationAttempt>>& openCreations() const { return openCreations_; }
  std::optional<std::string> firstMessage(const std::string& machineId, const std::string& agentId) const;
  // What the creation asks of the engine table; none known when empty.
  std::function<std::optional<EngineAvailability>(const std::string& machineId, const std::string& engine)>
      engineAvailability;

  // ---- held creations and launches (agents_launches.cpp) ----
  // None once the held creation was cancelled, else the text to show.
  Future<std::optional<std::string>> cancelAgentCreation(std::shared_ptr<AgentCreationAttempt> attempt);
  // Arms, keeps or ends the re-reads of the machine while the daemon holds
  // the launch of one of its agents (3, 6, 12, 24, then every 30 s while
  // the list stays the same).
  void watchHeldLaunches(const std::string& machineId);
  bool heldLaunchWatched(const std::string& machineId) const;
  // Restored panes stop claiming their launch 300 s from now.
  void armLaunchClaimExpiry() override;

  // ---- agents that come back (agents_recovery.cpp) ----
  // Reopens the agent whose session the machine's loss cut, once the
  // machine lists it with a terminal again: at most 40 forced reloads,
  // 250 ms apart; one recovery per machine at a time.
  Future<void> recoverPendingAgent(std::string machineId, std::string agentId);
  void forgetPendingAgentRecovery(const std::string& machineId);
  bool recoveringPendingAgent(const std::string& machineId) const { return pendingAgentRecoveries_.contains(machineId); }
  // Whether the machine lists the agent, at once or within 8 s of a forced
  // reload.
  Future<bool> awaitAgent(std::string machineId, std::string agentId);
  // Opens an agent a desk device prepared; whether a pane then shows it.
  Future<bool> openPreparedAgent(std::string machineId, std::string agentId);

  // ---- restart and resume (agents_restart.cpp) ----
  std::shared_ptr<AgentRestartAttempt> restartAttempt(const std::string& machineId, const std::string& agentId,
                                                      bool fresh = false);
  std::shared_ptr<AgentRestartAttempt> pendingAgentRestart(const std::string& machineId,
                                                           const std::string& agentId) const;
  bool discardRestartAttempt(const std::string& machineId, const std::string& agentId,
                             const std::shared_ptr<AgentRestartAttempt>& attempt);
  Future<RestartAgentResult> restartAgent(std::string machineId, std::string agentId,
                                          std::shared_ptr<AgentRestartAttempt> attempt = nullptr,
                                          std::optional<std::vector<std::string>> launchArgs = std::nullopt);
  Future<RestartAgentResult> resumeAgent(std::string machineId, std::string agentId);
  bool restartCurrent(const AgentRestartAttempt& attempt, bool beforeSend = false) const;

  // ---- fork (agents_fork.cpp) ----
  std::shared_ptr<AgentForkAttempt> forkAttempt(const std::string& machineId, const std::string& agentId,
                                                std::string name, std::string prompt = "");
  bool discardForkAttempt(const std::string& machineId, const std::string& agentId,
                          const std::shared_ptr<AgentForkAttempt>& attempt);
  Future<ForkAgentResult> forkAgent(std::string machineId, std::string agentId,
                                    std::shared_ptr<AgentForkAttempt> attempt);
  // A new agent with the source's engine, folder and launch settings and an
  // empty conversation; none on success, else the text to show.
  Future<std::optional<std::string>> cloneAgent(const std::string& machineId, const std::string& agentId,
                                                std::optional<std::string> targetTabId = std::nullopt);

  // ---- stop and removal (agents_stop.cpp) ----
  Future<std::optional<std::string>> deleteAgent(std::string machineId, std::string agentId);
  std::optional<Future<std::optional<std::string>>> pendingAgentStop(const std::string& machineId,
                                                                     const std::string& agentId) const;
  std::function<Future<std::optional<std::string>>()> prepareAgentStop(const std::string& machineId,
                                                                       const std::string& agentId);
  Future<void> removeAgent(std::shared_ptr<AgentMachineState> state, std::string agentId);
  // Deletes the agent and its saved session for good (reviewed first).
  Future<std::optional<std::string>> purgeAgent(std::string machineId, std::string agentId);

  // ---- pause (agents_pause.cpp) ----
  // Stops the session and keeps the agent listed as stopped; joins a pause
  // in flight.
  Future<std::optional<std::string>> pauseAgent(std::string machineId, std::string agentId);
  std::optional<Future<std::optional<std::string>>> pendingAgentPause(const std::string& machineId,
                                                                      const std::string& agentId) const;

  // ---- rename (agents_rename.cpp) ----
  Future<std::optional<std::string>> renameAgent(std::string machineId, std::string agentId, std::string name);
  // Renames in the list; false when nothing changed.
  bool renameInList(AgentMachineState& state, const std::string& agentId, const std::string& name);
  // The name of the rename in flight, when it is current.
  std::optional<std::string> pendingAgentName(const std::string& machineId, const std::string& agentId) const;
  // The machine's display name, else its id.
  std::string machineName(const std::string& machineId) const;

  // ---- questions, alerts and unread marks (agents_alerts.cpp) ----
  std::optional<PendingQuestion> questionFor(const std::string& machineId, const std::string& agentId);
  bool questionNotificationRead(const std::string& machineId, const std::string& agentId);
  void raiseAlert(AgentMachineState& state, const std::string& agentId, AlertKind kind,
                  std::optional<std::string> message = std::nullopt);
  AgentUnread& unread() { return unread_; }
  // Marks read; with a token only when it is the mark's current one.
  bool readAgentNotification(const std::string& machineId, const std::string& agentId,
                             std::optional<std::string> readToken = std::nullopt);
  SessionPreviewStore& previews() { return previews_; }

  // ---- request wrappers (agents_requests.cpp) ----
  // The reply; fails with StateError when the machine or its connection
  // cannot be used or the daemon has no orchestrator, else as the request.
  Future<json::object> orchestratorRequest(std::string machineId, json::object request);
  Future<json::object> connectorsRequest(std::string machineId, json::object request);
  // None when refused or failed.
  Future<std::optional<json::object>> readCloudTranscript(std::string machineId, std::string agentId,
                                                          int64_t after = 0);
  // None once sent, else the text to show.
  Future<std::optional<std::string>> sendCloudMessage(std::string machineId, std::string agentId, std::string text);
  // Asked of this computer's machine; {"error": code} when it cannot answer.
  Future<json::object> readPullRequestsStatus(std::vector<std::string> urls);
  // The git facts of a folder (agents_git_requests.cpp): read here for this
  // computer ({"error": "PROJECT_UNAVAILABLE"} for a missing folder), else
  // asked of the machine; {"error": "UNAVAILABLE"} when it cannot be.
  Future<json::object> readGitProject(std::string machineId, std::string path, bool refresh = false);
  // Where routed new work starts in a folder: for a git folder (its main
  // checkout when it is a linked worktree) a request for a placeholder
  // branch, in a worktree when the project has commits; none when the
  // folder cannot be read.
  struct WorkFolder {
    std::string folder;
    std::optional<ProjectFolderRequest> request;
  };
  Future<std::optional<WorkFolder>> newWorkFolder(std::string machineId, std::string folder);
  // The reply, or {"status": "unavailable"} when refused, failed, or no
  // longer about the agent's conversation (or, for a pull request, its
  // project).
  Future<json::object> readAgentGitHistory(std::string machineId, std::string agentId, int64_t offset);
  Future<json::object> readAgentPullRequest(std::string machineId, std::string agentId);
  // Why agent instructions cannot be read or written on the machine
  // ("NOT_READY", "OWNER_REQUIRED", "UNSUPPORTED", "UPDATE_HERE"); none
  // when they can.
  std::optional<std::string> instructionsGate(const std::string& machineId) const;
  // The first 8 characters of a long id, for log lines.
  static std::string shortId(const std::string& id);
  // A cloud agent view's handler of dial scrolls (phase, distance,
  // velocity) while its pane is focused; the returned call removes it while
  // it is still the one stored.
  using CloudScroll = std::function<void(int64_t phase, int64_t dy, int64_t velocity)>;
  std::function<void()> registerCloudScroll(const std::string& machineId, const std::string& agentId,
                                            CloudScroll handler);
  // Content search of the machine's sessions (agents_session_search.cpp):
  // none when the machine cannot be searched, else the best hits the
  // daemon gave within the budget.
  struct SearchRange {
    WallTime from;
    WallTime to;
  };
  Future<std::optional<std::vector<SessionContentHit>>> searchSessions(
      std::string machineId, std::string query, std::optional<SearchRange> range = std::nullopt,
      Duration budget = std::chrono::seconds(4));

  // ---- orchestrator projects (agents_orchestrators.cpp) ----
  // The controller of the machine's project, made on first use and kept
  // until the account clear.
  std::shared_ptr<OrchestratorController> orchestratorProject(const std::string& machineId,
                                                              const std::string& projectId);
  // Tells the machine's kept controller of the project that it changed.
  void orchestratorChanged(const std::string& machineId, const std::string& projectId);
  void disposeOrchestrators() override;
  size_t orchestratorCount() const { return orchestrators_.size(); }

  // ---- coding memory (agents_coding_memory.cpp) ----
  // A new connection to this computer's daemon for coding memory; none on a
  // viewer device or without a local endpoint. It holds while the sign-in,
  // the user and the endpoint's address and protocol stay the same.
  std::shared_ptr<LocalCodingMemoryConnection> openCodingMemoryConnection();
  void closeOwnerMemories() override;
  size_t openMemoryConnections() const { return memoryConnections_.size(); }

  // ---- the state core's calls ----
  // Takes the sign-in epoch, the observers and the banner of the state
  // object for the hooks not given.
  void attach(AppNotifier& app) override;
  void clearPendingOperations() override;
  void stopSyncTimers() override { stopAllAgentSyncTimers(); }
  void clearTurnActivity() override { clearAllTurnActivity(); }
  void clearSessionStores() override;
  void closeAttachmentSessions() override;
  // The stores and requests the screens reach beside the agent lists
  // (agents_services.h); null until attached to the application state.
  AgentsServices* services() const { return services_.get(); }

 private:
  int64_t authWork() const { return n_.authWork ? n_.authWork() : 0; }
  void tell() {
    if (n_.notify) n_.notify();
    notifyListeners();
  }
  bool isViewer() const { return n_.viewer && n_.viewer(); }
  std::optional<AgentMachineFacts> facts(const std::string& machineId) const { return machines_.facts(machineId); }
  // Listed, owned, linked, online and connected.
  bool machineUsable(const std::string& machineId) const;
  bool connectionReady(const std::string& machineId) const;
  // Connected, linked and online.
  bool machineSearchable(const std::string& machineId) const;

  // events
  Future<bool> dispatchRow(std::shared_ptr<AgentMachineState> state, const AgentMachineFacts& facts,
                           const std::string& type, const json::object& frame, const json::object& payload);
  Future<void> agentSynced(std::shared_ptr<AgentMachineState> state, json::object payload, bool created,
                           bool* changed);
  std::optional<std::string> resolveAgentMachine(const json::object& payload) const;
  void machinesChanged(const json::object& payload);
  // turn events: false when the event is dropped or ends there
  bool turnSteps(AgentMachineState& state, const AgentMachineFacts& facts, const std::string& type,
                 const json::object& frame, const json::object& payload, bool& reported);
  bool turnStartedOrHeartbeat(AgentMachineState& state, const std::string& type, const json::object& frame,
                              const json::object& payload, bool reported);
  void turnEnded(AgentMachineState& state, const AgentMachineFacts& facts, const json::object& frame,
                 const json::object& payload);
  bool turnWatched(const AgentMachineState& state, const AgentMachineFacts& facts, const Agent& agent) const;
  void questionEvent(AgentMachineState& state, const json::object& frame, const json::object& payload);
  void questionClosed(AgentMachineState& state, const json::object& frame, const json::object& payload);
  bool turnSummary(AgentMachineState& state, const json::object& frame, const json::object& payload);
  void syncAgentName(AgentMachineState& state, const Agent& agent);
  void forgetUnread(const std::string& machineId, const std::string& agentId);
  Future<void> announceAgentSeen(std::string machineId, std::string agentId, std::optional<std::string> readToken);

  // creation
  Future<std::optional<std::string>> createFollowingHold(std::shared_ptr<AgentCreationAttempt> attempt,
                                                         std::function<Future<std::optional<std::string>>()> ask);
  Future<std::optional<std::string>> createAgentWithReceipt(std::shared_ptr<AgentCreationAttempt> attempt);
  // What a creation reply says: the agent was created, the generated
  // project name was taken (another is tried), or the text to show.
  struct CreationAnswer {
    enum class Outcome { created, retryGenerated, answered };
    Outcome outcome = Outcome::answered;
    std::optional<std::string> text = std::nullopt;
    CreationAnswer(Outcome o) : outcome(o) {}
    CreationAnswer(std::optional<std::string> shown) : text(std::move(shown)) {}
    CreationAnswer(std::string shown) : text(std::move(shown)) {}
  };
  CreationAnswer readCreationAnswer(AgentCreationAttempt& attempt, const json::object& reply, const std::string& machine);
  CreationAnswer creationFailed(AgentCreationAttempt& attempt, const json::object& reply, const std::string& machine);
  // The folder on this computer before the first request; a text completes
  // the attempt, none goes on with `payload` changed to the prepared folder.
  Future<std::optional<std::string>> prepareCreationFolder(std::shared_ptr<AgentCreationAttempt> attempt,
                                                           std::shared_ptr<AgentMachineState> state,
                                                           json::object& payload, const std::string& machine);
  bool generatedRetryAllowed(const AgentCreationAttempt& attempt) const;
  Future<std::optional<std::string>> retryGeneratedProject(std::shared_ptr<AgentCreationAttempt> attempt);
  Future<void> discardCancelledWorktree(std::shared_ptr<AgentCreationAttempt> attempt);
  std::map<std::string, std::string> clonedViaByFolder_;

  // restart
  Future<RestartAgentResult> runAgentRestart(std::string machineId, std::string agentId,
                                             std::shared_ptr<AgentRestartAttempt> attempt,
                                             std::optional<std::vector<std::string>> launchArgs);
  RestartAgentResult restartRefusal(AgentRestartAttempt& attempt, bool resume, const std::string& code,
                                    const std::optional<std::string>& detail, const std::string& machineId,
                                    const std::string& agentId);

  // recovery
  bool discoveryCurrent(const std::string& machineId, const AgentMachineState& state, int64_t generation,
                        int64_t round) const;
  std::map<std::string, std::shared_ptr<int>> pendingAgentRecoveries_;
  std::map<std::pair<std::string, std::string>, std::pair<int64_t, CloudScroll>> cloudScrolls_;
  int64_t nextCloudScroll_ = 0;

  // held launches
  Future<void> rereadHeldLaunches(std::string machineId);
  void stopHeldLaunchWatch(const std::string& machineId);

  // fork
  bool forkSourceCurrent(const AgentForkAttempt& attempt) const;
  Future<ForkAgentResult> runAgentFork(std::string machineId, std::string agentId,
                                       std::shared_ptr<AgentForkAttempt> attempt);

  // stop
  struct AgentStop {
    std::shared_ptr<AgentMachineState> state;
    Agent agent;
    int64_t generation = 0;
    bool removed = false;
    Completer<std::optional<std::string>> done;
  };
  using AgentKey = std::pair<std::string, std::string>;
  // Removes the kept attempt unless this one runs; true when it was this one.
  template <class Attempt>
  static bool discardKept(std::map<AgentKey, std::shared_ptr<Attempt>>& kept, const AgentKey& key,
                          const std::shared_ptr<Attempt>& attempt) {
    if (attempt->request) return false;
    auto it = kept.find(key);
    if (it == kept.end()) return false;
    bool same = it->second == attempt;
    kept.erase(it);
    return same;
  }
  bool agentStopCurrent(const AgentKey& key, const std::shared_ptr<AgentStop>& stop) const;
  Future<void> runAgentStop(AgentKey key, std::shared_ptr<AgentStop> stop);
  void finishStop(const AgentKey& key, const std::shared_ptr<AgentStop>& stop, std::optional<std::string> message);

  AgentsMachines& machines_;
  AgentsNeighbours n_;

  std::map<std::string, std::shared_ptr<OrchestratorController>> orchestrators_;
  std::map<uint64_t, std::weak_ptr<LocalCodingMemoryConnection>> memoryConnections_;
  uint64_t nextMemoryKey_ = 0;

  AgentEventStream<SpokenTaskRequest> spokenTasks_;
  AgentEventStream<std::optional<int64_t>> zooPushes_;
  AgentEventStream<DaemonFrame> daemonFrames_;
  Timer machinesChangedTimer_;
  bool machinesChangedPending_ = false;
  std::optional<std::pair<std::string, std::string>> sharingEndedNotice_;

  std::map<std::string, Timer> syncTimers_;
  std::map<std::string, Timer> heldLaunchWatches_;
  std::map<std::string, int> heldLaunchAttempts_;
  std::set<std::string> heldLaunchRereads_;  // machines whose watch re-reads now
  Timer launchClaimExpiry_;
  std::map<std::string, Timer> processingLeases_;
  ValueNotifier<int64_t> workPulse_{0};
  ModelStartWatch modelStarts_{Loop::current()};

  std::set<std::shared_ptr<AgentCreationAttempt>> openCreations_;
  std::map<AgentKey, std::string> firstMessages_;

  std::map<AgentKey, std::shared_ptr<AgentRestartAttempt>> restartAttempts_;
  std::map<AgentKey, std::shared_ptr<AgentForkAttempt>> forkAttempts_;
  std::map<AgentKey, std::shared_ptr<AgentStop>> agentStops_;
  struct AgentPause {
    Completer<std::optional<std::string>> done;
  };
  Future<void> runAgentPause(AgentKey key, std::shared_ptr<AgentPause> pause, std::shared_ptr<AgentMachineState> state,
                             Agent agent, int64_t generation);
  std::map<AgentKey, std::shared_ptr<AgentPause>> agentPauses_;
  struct AgentRename {
    std::shared_ptr<AgentMachineState> state;
    Agent agent;
    int64_t generation = 0;
    int64_t seq = 0;
    std::string name;
    Completer<std::optional<std::string>> done;
  };
  bool agentRenameCurrent(const AgentKey& key, const std::shared_ptr<AgentRename>& rename) const;
  Future<void> runAgentRename(AgentKey key, std::shared_ptr<AgentRename> rename);
  std::map<AgentKey, std::shared_ptr<AgentRename>> agentRenames_;

  BoundedKeyMap<std::string, bool> startedChildrenSeen_{4096};
  BoundedKeyMap<std::string, std::string> questionReads_{256};
  BoundedKeyMap<std::string, bool> alertedTurnNotifications_{512};
  AgentUnread unread_;
  SessionPreviewStore previews_;
  std::unique_ptr<AgentsServices> services_;
};

}  // namespace corvane
