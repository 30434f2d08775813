// The machines state of the application: the machine table built from the
// account's listing, one daemon connection per machine with its status,
// offline handling and its retries, this computer's daemon and identity,
// refusals and link retries, and the machine edits. It is the machines
// family of AppNotifier (machines_family.h) and the seam through which the
// agents (agents_machines.h) and workspace state reach a machine; each
// MachineState is also the machine's agents half, so a machine has one
// agent list.
//
//   auto machines = std::make_unique<MachinesState>(MachinesStateDeps{.daemon = daemon});
//   deps.machines = std::move(machines);               // AppNotifierDeps
//   ...
//   if (MachineStateRef s = machines.stateOf(id); s && s->usable()) {
//     auto conn = machines.conn(id);                    // may throw StateError
//   }
//
// Its operations live by family, one source file each: the table and its
// queries (machines_state.cpp), the inventory (machines_inventory.cpp), the
// connections (machines_connections.cpp), the data load
// (machines_data_load.cpp), offline machines and rereads
// (machines_offline.cpp), this computer's daemon (machines_local_daemon.cpp),
// refusals and link retries (machines_trust.cpp), machine edits
// (machines_edits.cpp) and linking by password with the remote password
// (machines_passwords.cpp). Every asynchronous step captures the sign-in epoch
// (and, for one machine, its state object and discovery round) and drops
// its result when one of them moved on. UI loop only.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/api/api_devices.h"
#include "app/api/api_machines.h"
#include "app/state/account_devices.h"
#include "app/state/agents_machines.h"
#include "app/state/bring_agent_offer.h"
#include "app/state/device_hosts.h"
#include "app/state/machine_list_watch.h"
#include "app/auth/peer_link_client.h"
#include "app/core/corvane_cli_runner.h"
#include "app/core/guest_folders.h"
#include "app/core/local_git_projects.h"
#include "app/core/provider_usage.h"
#include "app/core/sleep_aware.h"
#include "app/device_log/dev_log_history.h"
#include "app/device_log/dev_log_removal.h"
#include "app/device_log/viewer_device_log.h"
#include "app/measurement/product_flow.h"
#include "app/platform/remote_media_failure.h"
#include "app/state/machine_local_daemon.h"
#include "app/state/machine_pool.h"
#include "app/state/machine_state.h"
#include "app/state/machines_family.h"
#include "app/state/swarm_join_seen.h"
#include "app/terminal/terminal_binary.h"
#include "ui/foundation/lifetime.h"

namespace corvane {

// A terminal session that a pane of a machine shows.
struct MachinePaneSession {
  std::string agentId;
  bool takenOver = false;  // another viewer took its stream over
  std::optional<std::string> errorCode;
  std::optional<std::string> errorMessage;
  // Tells the session its transport is lost, with the text to show.
  std::function<void(const std::string& message)> transportLost;
};

// A device that joined the account and still waits for confirmation.
struct NewDeviceNotice {
  std::string pub;
  std::string label;
  std::string kind;
  std::string fingerprint;
  bool suspended = false;
  // "A new app “Phone” joined your account." (a computer for kind "machine").
  std::string sentence() const;
};

// What the machines state asks of its neighbours (the event dispatcher, the
// agent list, panes and terminals, devices). Each may be empty: then the
// step does nothing, except where noted.
struct MachinesHooks {
  // Every daemon event of a machine's current connection.
  std::function<Future<void>(const std::string& machineId, json::object frame)> onEvent;
  // Every binary message (terminal frames) of a machine's current connection.
  std::function<Future<void>(const std::string& machineId, std::string bytes)> onBinary;
  std::function<std::vector<MachinePaneSession>(const std::string& machineId)> paneSessions;
  std::function<bool(const std::string& machineId)> panesNeedAttach;
  std::function<void(const std::string& machineId)> attachWaitingPanes;
  std::function<void(MachineState&)> recoverPendingAgent;
  std::function<void(MachineState&)> forgetPendingAgentRecovery;
  // A fetched agent list corrected by this client's changes since
  // `agentSeq`; empty: the list as fetched.
  std::function<std::vector<Agent>(MachineState&, std::vector<Agent> listed, int64_t agentSeq)> agentSnapshot;
  // Applies a list; empty: it replaces the machine's agents.
  std::function<void(MachineState&, std::vector<Agent>)> replaceAgents;
  std::function<void(const std::string& machineId)> startAgentSyncTimer;
  std::function<void(const std::string& machineId)> stopAgentSyncTimer;
  std::function<void(const std::string& machineId)> clearMachineActivity;
  // The held-launch watch and attempts and other per-machine agent work.
  std::function<void(const std::string& machineId)> forgetMachineWork;
  // Posts a system notification (title, text, tag, device pub).
  std::function<void(const std::string& title, const std::string& text, const std::string& tag,
                     const std::string& pub)>
      postNotice;
  // A device newly joined the account.
  std::function<void(const NewDeviceNotice&)> deviceJoined;
  // A machine connected: announce the open panes, visible agents, unread
  // marks, focus and terminal theme to it.
  std::function<void(const std::string& machineId)> machineConnected;
  std::function<std::optional<std::string>()> focusedPaneMachineId;
  // The machine that carries the shared tabs; the Swarm client told that
  // its server is available again; the shared tabs told that this
  // computer's machine connected (desktop only).
  std::function<std::optional<std::string>()> sharedTabsMachineId;
  std::function<void()> swarmServerAvailable;
  std::function<void()> sharedTabsChanged;
  // A trust-group sync with a machine that connected, without spreading.
  std::function<void(const std::string& machineId)> syncTrustGroup;
  // Panes of machines, for the machine-id follow: the ids they show.
  std::function<std::vector<std::string>()> paneMachineIds;
  std::function<std::optional<std::string>()> strandedGuestMachineId;
  // The store opened on one entry; a store entry opened or started on a
  // machine; the main screen opening an installed product on a machine
  // with an action.
  std::function<void(const std::string& entryId)> openStore;
  std::function<Future<void>(const std::string& entryId, const std::string& machineId)> openStoreAgent;
  std::function<void(const std::string& machineId, const std::string& entryId, const std::string& action)>
      openProduct;
};

struct MachinesStateDeps {
  // This computer's daemon; none on a viewer device.
  std::shared_ptr<MachineLocalDaemon> daemon;
  // Makes the connection pool; the application's WsPool when empty.
  MachinePoolFactory makePool;
  bool viewer = false;
  // The viewer's access token for relay connections (viewer devices only).
  CredentialProvider viewerToken;
  MachinesHooks hooks;
  // This computer's host name, if it can be read.
  std::function<std::optional<std::string>()> hostName;
  // Links machines by password and keeps this computer's remote password;
  // the command-line tool (CliLink) when empty.
  std::shared_ptr<PeerLinkClient> peerLink;
  // Pause between the two tries of a listing.
  Duration listingRetryPause = std::chrono::milliseconds(500);
  // A viewer device's key store and device log; none on a desktop with its own daemon.
  ViewerServices viewerServices;
};

// What the offers of newly joined Swarms use: the join record, the
// bring-agent offers, the signed-in user and who owns a Swarm.
struct MachineJoinOffers {
  std::shared_ptr<SwarmJoinRecord> record;  // none: no checks
  BringAgentOffers* offers = nullptr;
  std::function<std::optional<std::string>()> userId;
  std::function<bool(const std::string& swarmId, const std::string& userId)> ownsSwarm;
};

// The texts of machine-selection refusals.
std::string machineSelectErrorText(const std::string& code, const std::string& machineName);

inline constexpr char kSharedViewOnly[] = "This corvane is shared with view-only access.";
inline constexpr char kNoLongerOnAccount[] = "This machine is no longer on your account.";
inline constexpr char kLocalOffline[] = "Corvane is offline. Run corvane login to reconnect.";
inline constexpr char kRemoteOffline[] = "Corvane is offline. Run corvane start on that machine to reconnect.";
inline constexpr char kReconnected[] = "Corvane reconnected; restoring terminal…";
inline constexpr char kNoLongerLinked[] = "This machine is no longer linked. Link it again to reconnect.";
// Why a measured connection attempt failed (health measure keys).
inline constexpr char kConnectErrorAuth[] = "connect_error_auth";
inline constexpr char kConnectErrorOffline[] = "connect_error_offline";
inline constexpr char kConnectErrorOther[] = "connect_error_other";
inline constexpr char kConnectErrorTimeout[] = "connect_error_timeout";
inline constexpr char kConnectErrorUnlinked[] = "connect_error_unlinked";
inline constexpr char kMachineMonitorEntry[] = "ombrix/machine-monitor";
inline constexpr char kConnectBeforeMonitor[] = "Connect a machine before opening Machine Monitor.";
inline constexpr char kOtherMachineNow[] =
    "This computer now runs as a different machine (sign-in changed). Open it from the rail.";

class MachinesState final : public MachinesFamily, public AgentsMachines {
 public:
  explicit MachinesState(MachinesStateDeps deps);
  ~MachinesState() override;

  // ---- the family (machines_state.cpp) ----
  void attach(AppNotifier& app) override;
  void stopRecovery() override { stopMachineRecovery(); }
  void resetForNewEpoch() override;
  void stopRetries() override;
  void stopTimersAndWatches() override;
  std::optional<Future<void>> takePoolAndForgetMachines() override;
  void forgetSelections() override;
  void pauseBackgroundRereads() override;
  void resumeBackgroundRereads() override;
  void ensurePool() override;
  Future<void> ensureDaemonReady() override { return ensureCliDaemonReady(); }
  // Fails when the listing could not be read.
  Future<void> refreshMachines() override;
  Future<void> followLocalMachineIdThenDesk() override;
  void syncPendingDevices() override { syncDevices().ignore(); }
  void clearDeviceNotices() override;
  std::optional<std::string> localMachineId() const override;
  const std::vector<Machine>& machines() const override { return machineList_; }
  void returnedToForeground() override;

  // ---- the agents state's view (machines_agents.cpp) ----
  std::optional<AgentMachineFacts> facts(const std::string& machineId) const override;
  std::shared_ptr<AgentMachineState> agentState(const std::string& machineId) const override;
  std::vector<std::shared_ptr<AgentMachineState>> agentStates() const override;
  bool hasPool() const override { return pool_ != nullptr; }
  std::optional<AgentProject> projectOf(const std::string& machineId, const std::string& agentId) const override;
  std::optional<LocalCliEndpoint> localEndpointOf(const std::string& machineId) const override;
  std::shared_ptr<LocalDaemonTransport> localTransport() const override;
  // Fails with the refusal of conn().
  Future<std::shared_ptr<MachineConn>> openConn(const std::string& machineId) override;
  std::shared_ptr<MachineConn> currentConn(const std::string& machineId) const override;
  // Routes the pool's events, the fetched agent lists, the sync timers,
  // the activity clears and selection refusals to `agents` (none: to the
  // hooks given at construction).
  void attachAgents(AgentsState* agents) override;
  AgentsState* agents() const { return agents_; }
  // The workspace's terminal hooks (binary messages, waiting panes, pane
  // sessions): the members of `hooks` fill those not given at construction.
  void attachWorkspace(const MachinesHooks& hooks);
  Future<void> forceMachineReload(const std::string& machineId) override;
  void healLocalMachine(const std::string& machineId, const std::string& reason) override;
  void rereadMachinesInBackground() override;
  void rereadMachines() override;
  Future<void> applyNodeStatus(const std::string& machineId, bool online) override;
  void markDisconnected(const std::string& machineId) override;
  void noteSharingEnded(const std::string& machineId) override;
  void sharesChanged() override;
  void stopOfflineRetry(const std::string& machineId) override;
  void followWake(const std::string& machineId, std::function<bool()> waking, std::function<void()> refresh) override;
  void stopWakeFollowers() override { wakeFollowers_.clear(); }
  bool followingWake(const std::string& machineId) const { return wakeFollowers_.count(machineId) > 0; }
  std::string machineSelectErrorText(const std::string& code, const std::string& machineName) const override;

  // ---- the table and its queries (machines_state.cpp) ----
  MachineStateRef stateOf(const std::string& machineId) const;
  // In table order.
  std::vector<MachineStateRef> table() const;
  MachineStateRef localMachineState() const;
  MachineStateRef activeMachineState() const;
  MachineStateRef ownedActionMachine() const;
  std::optional<std::string> thisComputerName() const;
  bool teamComputer() const;
  bool viewer() const { return deps_.viewer; }
  // The state object whose observers hear of every change here.
  AppNotifier* appNotifier() const { return app_; }
  const std::optional<std::string>& selectedMachineId() const { return selectedMachineId_; }
  const std::vector<std::string>& openMachineIds() const { return openMachineIds_; }
  // Work that captured `state` is still current.
  bool machineWorkCurrent(const MachineState& state, int64_t epoch) const;
  bool machineDiscoveryCurrent(const MachineState& state, int64_t epoch, int64_t round) const;

  // ---- inventory (machines_inventory.cpp) ----
  // True when it completed and is still current; fails with the listing.
  Future<bool> refreshMachineList();
  Future<void> retryMachines();
  void selectMachine(const std::string& machineId);
  std::vector<std::string> searchableMachineIds() const;
  // A request to open the machines view, held until the main screen takes it.
  struct MachinesRequest {
    std::optional<std::string> devicePub;
    bool phones = false;
    bool operator==(const MachinesRequest&) const = default;
  };
  void requestMachines(std::optional<std::string> devicePub = std::nullopt, bool phones = false);
  std::optional<MachinesRequest> takeMachinesRequest();
  struct SharingEnded {
    std::string name;
    std::string owner;
  };
  std::optional<SharingEnded> sharingEnded(const std::string& machineId) const;
  const std::vector<Machine>& shareOffers() const { return shareOffers_; }
  bool machinesLoaded() const { return machinesLoaded_; }
  bool machineListStale() const { return machineListStale_; }
  bool firstMachinesLoading() const { return firstMachinesLoading_; }
  const std::optional<std::string>& machineLoadError() const { return machineLoadError_; }
  bool machineRetryRunning() const { return machineRetry_.has_value(); }
  bool recoveryPending() const { return recoveryTimer_.isActive(); }

  // ---- connections (machines_connections.cpp) ----
  // Throws StateError kSharedViewOnly or kNoLongerOnAccount.
  std::shared_ptr<MachineConn> conn(const std::string& machineId);
  void connectMachine(MachineState& state);
  bool isOwnDaemonMachine(const std::string& machineId) const;
  bool localLinkLive(const MachineState& state) const;
  bool daemonTrustedConnectionMissing() const;
  bool sendDaemonFrame(const std::string& type, json::object payload);
  const std::optional<bool>& backendOnline() const { return backendOnline_; }
  void noteBackendOnline(bool online, bool refetch = true);
  MachinePool* pool() { return pool_.get(); }
  // Who this client is to a terminal it attaches to: none on a viewer
  // device; else "desktop", named after this computer's machine.
  std::optional<TerminalClientDescriptor> localClientDescriptor() const;

  // ---- data load (machines_data_load.cpp) ----
  Future<void> loadMachineData(MachineStateRef state, bool force = false);
  Future<void> reloadMachineData(std::string machineId);
  void resetMachineDiscovery(MachineState& state);
  // Asks the machine which terminal features it has (one request at a time
  // per machine, 8 s); then attaches the waiting panes when the agent list
  // is not loading.
  Future<void> loadTerminalCapabilities(MachineStateRef state, std::shared_ptr<MachineConn> conn);

  // ---- offline machines and background rereads (machines_offline.cpp) ----
  void applyNodeStatus(MachineStateRef state, bool online, const std::string& source);
  void applyInventoryNodeStatus(MachineStateRef state, bool online);
  void markSessionsUnreachable(MachineState& state, const std::string& message);
  Future<void> pollOfflineMachine(std::string machineId);
  Future<void> rereadMachinesInBackground(bool force);
  bool offlineRetryPending(const std::string& machineId) const { return offlineRetries_.count(machineId) > 0; }
  bool safetyNetArmed() const { return safetyNet_.isActive(); }

  // ---- the viewer's machine-list watch (machines_offline.cpp) ----
  // A viewer device without a connected machine of its own.
  bool viewerIsDeaf() const;
  bool deafReadWanted() const;
  Future<void> rereadMachinesWhileDeaf();
  MachineListWatch& deafMachineListWatch();
  // Not shared, not removed in the device log, and all offline (else none).
  std::vector<MachineStateRef> asleepComputers() const;
  bool computerConnectedOrComing() const;
  bool machineInventorySettled() const;
  bool waitsForFirstComputer() const;

  // ---- the viewer's device log (machines_device_log.cpp) ----
  ViewerDeviceLog* deviceLog() const { return deviceLog_.get(); }
  // This computer's host name, trimmed, else "Desktop app".
  std::string deviceLabel() const;
  // Whether the viewer's key store holds the machine's key; false on failure.
  Future<bool> holdsMachineKey(std::string machineId);
  // At most once per 30 s: makes sure this device is still in the log.
  void refreshDeviceLogAfterReconnect();
  // The first connection of the account's machines on a viewer: those
  // whose keys are unknown wait for the log, at most 5 s.
  Future<void> connectAfterDeviceLog(std::vector<MachineStateRef> states);
  Future<void> redialPinnedMachines();
  Future<void> rereadRemovedMachines();
  // Machines a removal in the device log took out, with its sequence number.
  const std::map<std::string, int64_t>& removedMachines() const { return removedMachines_; }

  // ---- this computer's daemon (machines_local_daemon.cpp) ----
  Future<void> ensureCliDaemonReady();
  const std::optional<LocalCliEndpoint>& localEndpoint() const { return localEndpoint_; }
  bool healLocalMachine(MachineStateRef state, const std::string& reason,
                        std::optional<LocalCliEndpoint> endpoint = std::nullopt);

  // ---- refusals, link retries and redials (machines_trust.cpp) ----
  void onLocalFailure(const std::string& machineId, int code, const std::string& reason);
  Future<void> forceRedial(const std::string& machineId);
  Future<bool> connectTrusted(const std::string& machineId);
  bool linkRetryPending(const std::string& machineId) const { return linkRetries_.count(machineId) > 0; }
  // One round of settling a trust refusal through the device log (viewer only).
  Future<void> settleTrust(std::string machineId, std::string reason);
  bool trustSettling(const std::string& machineId) const { return trustSettling_.count(machineId) > 0; }
  int trustSettleRounds(const std::string& machineId) const;
  const std::set<std::string>& localMismatches() const { return localMismatches_; }
  // A selection refused by the daemon ("NOT_YOUR_MACHINE", …), shown by the
  // dispatcher; empty: the machine is only marked disconnected.
  std::function<void(const std::string& machineId, const std::string& code)> onSelectRefused;

  // ---- machine edits (machines_edits.cpp) ----
  // None on success, else the text to show.
  Future<std::optional<std::string>> renameMachine(const std::string& machineId, const std::string& name);
  Future<std::optional<std::string>> deleteMachine(const std::string& machineId);
  std::optional<Future<std::optional<std::string>>> pendingMachineDelete(const std::string& machineId) const;
  std::optional<Future<std::optional<std::string>>> pendingMachineRename(const std::string& machineId) const;

  // ---- the account's devices and their notices (machines_device_notices.cpp) ----
  // Never fails.
  Future<void> syncDevices();
  const std::vector<NewDeviceNotice>& newDevices() const { return newDevices_; }
  const std::vector<DepartedDevice>& departedDevices() const { return departedDevices_; }
  const std::optional<DeviceConflict>& deviceConflict() const { return deviceConflict_; }
  const std::set<std::string>& seenDevicePubs() const { return seenDevicePubs_; }
  bool deviceListFull() const { return deviceListFull_; }
  bool devicesSynced() const { return devicesSynced_; }
  bool deviceBaselineSeen() const { return deviceBaselineSeen_; }
  int64_t deviceListVersion() const { return deviceListVersion_; }
  void seenNewDevices(const std::vector<std::string>& departedPubs, const std::vector<std::string>& pendingPubs,
                      std::optional<std::vector<std::string>> listedPubs = std::nullopt);
  void dismissNewDevice(const std::string& pub, bool liftSuspension = false);
  void dismissDepartedAll(const std::vector<std::string>& pubs);
  void dismissDeviceConflict();
  // Removals told to the user, in order; a pending one is not replaced by a
  // later plain one of the same device.
  const std::vector<DeviceRemovalNotice>& deviceRemovals() const { return deviceRemovals_; }
  // Without the sign-outs of devices the departed list shows.
  std::vector<DeviceRemovalNotice> visibleDeviceRemovals() const;
  void announceRemoval(const DeviceRemovalNotice& notice);
  void dismissDeviceRemoval(const std::string& pub);
  // A "device_key_removed" payload; only this computer's own daemon's count.
  void deviceKeyRemoved(const std::string& machineId, const json::object& payload);
  // The dispatcher's device events: "device_key_removed", "device_conflict"
  // and "device_key_added" (only this computer's own daemon's count), and
  // the desk devices' "dial_status" and "corvane_devices_changed".
  void deviceEvent(const std::string& machineId, const std::string& type, const json::object& payload);
  // "device_keys_changed": the list may have changed.
  void deviceKeysChanged();
  // None when removed, else an error code.
  Future<std::optional<std::string>> removeDevice(std::string pub);
  Future<void> seeDeviceBaseline();
  bool departedIsRed(const DepartedDevice& departed) const;
  void announceDevice(const NewDeviceNotice& notice, bool always = false);
  // A preview (confirm false) or the change, with the preview's head.
  Future<std::optional<DevicesRebaseline>> rebaselineDevices(bool confirm,
                                                             std::optional<json::object> head = std::nullopt);
  // None when this computer's daemon keeps no history (404) and on a viewer
  // device; fails with "HTTP_<status>" or "BAD_HISTORY".
  Future<std::optional<DeviceLogHistory>> loadDeviceHistory();
  Future<std::optional<AccountDevices>> loadDevices(std::function<void(const std::vector<std::string>&)> onListed = {});
  Future<std::optional<AccountDevices>> loadAccountDevices() override { return loadDevices(); }

  // ---- desk devices of the account's computers (machines_device_hosts.cpp) ----
  DeviceHosts& deviceHosts() { return deviceHosts_; }
  // Rebuilds the hosts from the table: one per machine not shared with the user.
  void syncDeviceHosts();
  // Reads a computer's desk devices; a read in flight is joined. Never fails.
  Future<void> readDeviceHost(MachineStateRef state);
  // Not on a viewer device: rebuilds the hosts and reads every reachable one.
  Future<void> refreshDevices();

  // ---- remote reads and machine sharing (machines_remote_reads.cpp) ----
  // The reply; {"error": code} when refused, {"error": "UNREACHABLE"} when unanswered.
  Future<json::object> listRemoteFolder(std::string machineId, std::optional<std::string> path = std::nullopt);
  // Fails with RemoteMediaException.
  Future<json::object> readRemoteMediaChunk(std::string machineId, std::string agentId, std::string path,
                                            int64_t offset, std::optional<std::string> revision = std::nullopt);
  // The snapshot, or none (not usable, stale, refused or failed).
  Future<std::optional<json::object>> readMachineResources(std::string machineId);
  // Fails with WsRequestFailure ("OFFLINE" when the machine cannot be read).
  Future<json::object> askMachine(std::string machineId, std::string type, json::object payload);
  // Fails with StateError when the machine is not usable.
  Future<json::object> apiConnections(std::string machineId, json::object payload, Duration timeout = 10s);
  // None on any failure, the connection's refusals included.
  Future<std::optional<GuestFolders>> guestFolders(std::string machineId);
  // The readings of every connected own machine (not shared, not a team
  // account's, linked) that has any, in table order. Never fails.
  Future<std::vector<MachineUsage>> readRemoteUsage();
  Future<json::object> machineSharing(std::string machineId);
  Future<json::object> setMachineSharing(std::string machineId, std::vector<std::string> emails, bool sameDomain);
  Future<json::object> setMachineGuestFolders(std::string machineId,
                                              std::vector<std::pair<std::string, bool>> folders);
  Future<json::object> enableMachineGuests(std::string machineId);
  // None once added (and the machines reread), else the text to show.
  Future<std::optional<std::string>> addSharedMachine(std::string machineId);

  // ---- wyl environments (machines_wyl.cpp) ----
  // Reads the machine's installed list unless it is loaded (or `force`);
  // a read in flight is joined. Never fails.
  Future<void> probeWyl(const std::string& machineId, bool force = false, bool userAction = false);
  // None on success, else the text to show (also kept in the entry's run).
  Future<std::optional<std::string>> installWyl(std::string machineId, std::string entryId,
                                                bool trustUnverified = false);
  Future<std::optional<std::string>> updateWyl(std::string machineId, std::string entryId,
                                               bool trustUnverified = false);
  Future<std::optional<std::string>> removeWyl(std::string machineId, std::string entryId);
  // Opens the machine monitor on the machine local models use: the store
  // when it is not installed there, else the product, while `viewShown`.
  Future<void> manageMachines(std::function<bool()> viewShown, std::optional<std::string> open = std::nullopt);
  // A "wyl_install_status" payload; the dispatcher tells observers.
  void applyWylInstallStatus(const std::string& machineId, const json::object& payload);
  // Machines whose list is read again when they next connect.
  const std::set<std::string>& wylReprobe() const { return wylReprobe_; }

  // ---- offers of newly joined Swarms (machines_join_offers.cpp) ----
  void attachJoinOffers(MachineJoinOffers offers) { joinOffers_ = std::move(offers); }
  // Offers to bring an agent into each of the Swarms that is new for the
  // user and not the user's own; nothing while a check runs.
  Future<void> addMachineWhereNew(std::vector<std::string> swarmIds, std::set<std::string> placedIds);
  Future<void> addMachineOnJoin(std::string swarmId, std::string role);
  bool joinCheckRunning() const { return joinCheck_.has_value(); }

  // ---- linking by password and the remote password (machines_passwords.cpp) ----
  // None on success, else the text to show. The password goes to the tool
  // on its standard input only.
  Future<std::optional<std::string>> connectWithPassword(const std::string& machineId, std::string password);
  std::optional<Future<std::optional<std::string>>> pendingMachineLink(const std::string& machineId) const;
  std::optional<std::string> machineLinkStage(const std::string& machineId) const;
  Future<RemotePasswordStatus> remotePasswordStatus();
  Future<RemotePasswordSetResult> setRemotePassword(std::string password);
  Future<std::optional<std::string>> clearRemotePassword();
  std::optional<Future<RemotePasswordStatus>> pendingRemotePasswordChange() const;
  bool clearingRemotePassword() const;
  void dismissLinkPrompt(const std::string& machineId);
  bool isLinkPromptDismissed(const std::string& machineId) const { return dismissedLinkPrompts_.count(machineId) > 0; }
  void revisitLinkPrompt(const std::string& machineId);

 private:
  friend class MachinesStateTestAccess;

  struct PendingEdit {
    int64_t seq = 0;
    std::optional<std::string> name;  // none: a deletion
  };
  struct MachineEdit {
    MachineStateRef state;
    int64_t epoch = 0;
    std::optional<std::string> name;
    Completer<std::optional<std::string>> done;
  };
  // A per-machine timer with the id that tells whether it is still the one.
  struct MachineTimer {
    Timer timer;
    uint64_t id = 0;
  };

  AppNotifier& app() const { return *app_; }
  int64_t epoch() const;
  bool authenticated() const;
  bool active() const;
  bool signedInWithAccount() const;
  void notify();
  const Clock& clock() const;
  std::optional<std::string> hostName() const;
  std::vector<MachineStateRef>::iterator find(const std::string& machineId);

  // inventory
  Future<std::optional<int64_t>> refreshMachineInventory();
  bool inventoryCurrent(int64_t epoch, int64_t round) const;
  Future<MachineInventory> fetchMachines();
  Future<bool> mergeListing(int64_t epoch, int64_t round);
  void removeDeparted(const std::set<std::string>& kept, bool stale);
  void applySharedMachine(MachineState& state);
  void autoConnectAndLoadMachines();
  Future<void> retryMachinesRun(bool automatic);
  Future<void> performRetryMachines(bool automatic);
  void scheduleMachineRecovery(int64_t epoch);
  void stopMachineRecovery();
  void reportMachineLoadError(std::exception_ptr error, bool automatic);
  void noteSharingEnded(const Machine& machine);

  // connections
  void onConnectionStatus(const std::string& machineId, ConnectionStatus status);
  void onMachineConnected(const std::string& machineId, MachineStateRef state);
  // Begins a machine's connection measurement or finishes it.
  void measureConnection(const std::string& machineId, ConnectionStatus status, ProductFlow flow, bool quiet);

  // data load
  Future<void> performMachineDataLoad(MachineStateRef state);
  void loadFailed(MachineStateRef state, std::exception_ptr error, bool hadAgents);

  // offline
  void startOfflineRetry(MachineState& state);
  void stopAllOfflineRetries();
  void scheduleRemoteOfflinePoll(const std::string& machineId, int attempt);
  Future<void> pollRemoteMachine(MachineStateRef state);
  Future<void> pollLocalMachine(MachineStateRef state);
  void startBackgroundRereads();
  void armMachineListSafetyNet();
  void machineListSafetyNetTick();

  // local daemon
  void startDaemonSupervision();
  void logDaemonProbe(const LocalCliProbe& probe);
  void applyLocalTransport(MachineState& state, const std::optional<LocalCliEndpoint>& endpoint,
                           const std::optional<std::string>& computerId);
  void adoptLocalMachineFromDaemon(const std::optional<LocalCliEndpoint>& endpoint,
                                   const std::optional<std::string>& computerId, bool stale);
  Future<void> followLocalMachineId(int64_t epoch);
  void followDaemonAccount(const LocalCliEndpoint& endpoint);
  void onDaemonProjects(const LocalCliEndpoint& endpoint);
  // The local daemon's project folders and their git facts
  // (machines_local_projects.cpp).
  void updateLocalProjectSnapshot(const LocalCliEndpoint& endpoint);
  void applyLocalGitProjects();
  LocalGitProjects& localGitProjects();
  void logLocalMachine(const MachineState& state, const std::string& text);
  void noteLocalPollMiss(const MachineState& state, const std::string& reason);

  // trust
  void markNeedsLink(MachineState& state);
  void startLinkRetry(const std::string& machineId);
  void scheduleLinkRetry(const std::string& machineId, Duration delay);
  Future<void> runLinkRetry(std::string machineId, uint64_t id, MachineStateRef state, int64_t epoch, Duration delay);
  void stopLinkRetry(const std::string& machineId);
  void stopAllLinkRetries();
  void redial(const std::string& machineId);
  void endTrustSettle(const std::string& machineId);
  void forgetTrustSettle(const std::string& machineId);
  void forgetAllTrustSettles();
  Future<void> onLocalMachineMismatch(MachineStateRef state, std::string reason);
  Future<bool> runConnectTrusted(std::string machineId);

  // devices
  void persistSeen(DismissDevicesOptions options);
  // What one read of the device list reported.
  struct DeviceSyncReading {
    bool frozen = false;
    std::optional<std::string> registerError;
    std::vector<std::string> pending;
    std::vector<NewDeviceNotice> candidates;
    std::vector<DepartedDevice> departed;
    std::optional<DeviceConflict> conflict;
    bool handlesConflicts = false;
  };
  void applyDeviceSync(DeviceSyncReading reading);
  void initDeviceLog();
  Future<std::optional<DevLogBatch>> readDeviceLogEntries(int64_t since);
  Future<std::optional<DevLogAppended>> appendDeviceLogEntry(DevLogEntry entry);
  Future<json::array> readDeviceLogAcks(int64_t since);
  Future<bool> postDeviceLogAck(DevAck ack);
  Future<void> deviceRemovedHere();
  void deviceLogChanged();

  // remote reads
  Future<json::object> sharedMachines(std::string machineId, json::object payload, Duration timeout = 30s);
  Future<std::optional<MachineUsage>> readMachineUsage(MachineStateRef state);

  // desk devices
  Future<void> runDeviceHostRead(MachineStateRef state);

  // join offers
  Future<void> runJoinCheck(std::vector<std::string> swarmIds, std::set<std::string> placedIds, std::string userId);

  // wyls
  Future<void> readWylList(MachineStateRef state, bool userAction);
  Future<void> readWylListAfter(MachineStateRef state, Future<void> running, bool userAction);
  Future<std::optional<std::string>> changeWyl(std::string machineId, std::string entryId, bool trustUnverified,
                                               bool update);

  // passwords
  struct LinkAttempt {
    int64_t epoch = 0;
    Completer<std::optional<std::string>> done;
    std::string stage = "connecting";
  };
  struct PasswordChange {
    int64_t epoch = 0;
    bool clearing = false;
    Completer<RemotePasswordStatus> done;
  };
  PeerLinkClient& peerLink();
  Future<void> runLink(std::string machineId, std::string password, std::shared_ptr<LinkAttempt> attempt);
  Future<RemotePasswordStatus> readPasswordStatus();
  Future<RemotePasswordStatus> changeRemotePassword(std::optional<std::string> password);
  Future<void> runPasswordChange(std::optional<std::string> password, std::shared_ptr<PasswordChange> change);

  // edits
  Future<std::optional<std::string>> editMachine(const std::string& machineId, std::optional<std::string> name);
  Future<void> runEdit(std::string machineId, std::shared_ptr<MachineEdit> edit);
  const MachineEdit* pendingEdit(const std::string& machineId) const;

  MachinesStateDeps deps_;
  AppNotifier* app_ = nullptr;
  // The hooks as given, for when the agents state goes.
  MachinesHooks givenHooks_;
  std::function<void(const std::string&, const std::string&)> givenSelectRefused_;
  AgentsState* agents_ = nullptr;

  // The table, in insertion order.
  std::vector<MachineStateRef> machines_;

  // Inventory.
  std::vector<Machine> machineList_;
  std::vector<Machine> shareOffers_;
  std::map<std::string, SharingEnded> sharingEnded_;
  std::vector<std::string> openMachineIds_;
  std::optional<std::string> selectedMachineId_;
  bool machinesLoaded_ = false;
  bool machineListStale_ = false;
  bool firstMachinesLoading_ = false;
  int64_t inventoryRound_ = 0;
  std::optional<std::string> machineLoadError_;
  Timer recoveryTimer_;
  int recoveryStep_ = 0;
  std::optional<int64_t> parkedRecovery_;
  std::optional<Future<void>> machineRetry_;
  uint64_t machineRetryId_ = 0;
  std::optional<MachinesRequest> machinesRequest_;

  // Connections.
  std::unique_ptr<MachinePool> pool_;
  std::set<std::string> localMismatches_;
  std::optional<bool> backendOnline_;
  bool sharedTabsServerUp_ = false;

  // Data load.
  std::map<std::string, SleepAwareTimer> slowLoadRetries_;

  // Offline and background rereads.
  std::map<std::string, MachineTimer> offlineRetries_;
  std::set<std::string> parkedOfflinePolls_;
  std::set<std::string> offlinePollsRunning_;
  Timer safetyNet_;
  bool backgroundRereadRunning_ = false;
  bool backgroundRereadAgain_ = false;
  std::optional<MonoTime> backgroundPausedAt_;
  std::map<std::string, MachineTimer> wakeFollowers_;
  uint64_t nextTimerId_ = 0;

  // This computer's daemon.
  std::optional<LocalCliEndpoint> localEndpoint_;
  std::unique_ptr<InotifyFolderWatcher> gitWatcher_;
  std::unique_ptr<LocalGitProjects> localGitProjects_;
  bool daemonNotReady_ = false;
  Timer daemonSupervision_;
  bool supervising_ = false;
  std::optional<std::string> lastDaemonProbeLine_;
  std::optional<std::string> lastLocalPollMiss_;
  bool localMachineIdFollowed_ = false;
  std::optional<bool> lastProbeBackendOnline_;

  // Trust and links.
  std::map<std::string, MachineTimer> linkRetries_;
  std::map<std::string, Future<bool>> trustedConnects_;
  std::map<std::string, MonoTime> lastForcedRedial_;
  std::map<std::string, MonoTime> redialingSince_;
  std::map<std::string, int> trustSettleRounds_;
  std::set<std::string> trustSettling_;
  std::map<std::string, Completer<void>> trustSettleWaits_;

  // The viewer's device log and machine-list watch.
  std::shared_ptr<ViewerDeviceLog> deviceLog_;
  std::optional<MonoTime> lastDeviceRegisterCheck_;
  std::map<std::string, int64_t> removedMachines_;
  std::unique_ptr<MachineListWatch> deafWatch_;

  // Edits.
  std::map<std::string, std::shared_ptr<MachineEdit>> machineEdits_;
  std::map<std::string, PendingEdit> pendingMachineEdits_;
  int64_t machineEditSeq_ = 0;

  // Account devices.
  std::vector<NewDeviceNotice> newDevices_;
  std::vector<DepartedDevice> departedDevices_;
  std::optional<DeviceConflict> deviceConflict_;
  std::optional<std::string> dismissedConflictPub_;
  std::vector<DeviceRemovalNotice> deviceRemovals_;
  std::set<std::string> seenDevicePubs_;
  bool deviceBaselineSeen_ = false;
  bool deviceListFrozen_ = false;
  bool deviceListFull_ = false;
  int64_t deviceListVersion_ = 0;
  int64_t deviceSyncRound_ = 0;
  bool devicesSynced_ = false;

  // Wyls.
  std::set<std::string> wylReprobe_;

  // Offers of newly joined Swarms.
  MachineJoinOffers joinOffers_;
  std::optional<Future<void>> joinCheck_;

  // Desk devices.
  DeviceHosts deviceHosts_;
  std::map<std::string, Future<void>> deviceHostReads_;
  // The hosts follow the state object's changes, rebuilt only when these
  // machine facts changed.
  ListenerSubscription hostsFollowApp_;
  std::optional<std::vector<DeviceHost>> hostFacts_;

  // Links and the remote password.
  std::unique_ptr<CorvaneCliRunner> cliRunner_;
  std::map<std::string, std::shared_ptr<LinkAttempt>> machineLinks_;
  std::shared_ptr<PasswordChange> passwordChange_;
  int64_t passwordRound_ = 0;
  std::set<std::string> dismissedLinkPrompts_;

  // Last, so that it ends while the members above still exist.
  Lifetime lifetime_;
};

}  // namespace corvane
