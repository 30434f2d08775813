// The local models of one machine: reads the daemon's inventory and the
// machine's model grid picture, polls every 4 s while models are shown or
// an operation runs, sends download, start, stop and cancel requests (each
// once: after a doubtful outcome it only reads again), sets up the grid and
// opens the "Model Manager" agent.
//
//   ModelManagerController manager(app, agents, gridReads, pictures);
//   manager.start();
//   manager.setPanelVisible(true);
//   if (auto refused = co_await manager.control(model, "start")) show(*refused);
//
// Without a target machine it manages the owned action machine. Every write
// after a wait checks that the machine state is still the same object.
// UI loop only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/corvane_file_store.h"
#include "app/core/local_model.h"
#include "app/state/agent_creation_attempt.h"
#include "app/state/grid_model_pictures.h"
#include "app/state/machine_state.h"
#include "app/state/project_folder_request.h"
#include "ui/foundation/controller.h"

namespace corvane {

class AgentsState;
class AppNotifier;

inline constexpr char kModelManagerWyl[] = "ombrix/ombrix-meshline";
inline constexpr char kModelsIntroductionDismissedKey[] = "models.introduction.dismissed";

class ModelManagerController final : public Controller {
 public:
  struct Options {
    bool poll = true;
    bool backgroundInventory = false;
    std::optional<std::string> targetMachineId = std::nullopt;
    // The per-user store; none: the introduction's dismissal is not kept.
    LocalKeyValueStore* store = nullptr;
  };
  ModelManagerController(AppNotifier& app, AgentsState& agents, GridModelReads& reads, GridPictures& pictures,
                         Options options);
  ~ModelManagerController() override;
  void dispose() override;

  void start();
  // On a viewer device without a given machine, the owned action machine,
  // kept once known.
  std::optional<std::string> targetMachineId();
  MachineStateRef machine() const;

  bool busy() const { return inventoryBusy || pendingModelId.has_value() || (operation && operation->active()); }
  std::optional<LocalModelOperation> operationFor(const LocalModel& model) const;
  bool downloading(const LocalModel& model) const;
  const LocalModel* readyModel() const;
  // (bytes, "VRAM" / "VRAM for models" / "") for headings, or none.
  std::optional<std::pair<double, std::string>> headingMemory() const;
  // The Model Manager agent on the machine, or none.
  const Agent* manager() const;

  // Joins a running refresh, whatever its force flag.
  Future<void> refresh(bool force = false);
  // None, or the sentence of a refusal; "download", "start" or "stop".
  Future<std::optional<std::string>> control(LocalModel model, std::string action,
                                             std::optional<std::string> grid = std::nullopt);
  Future<std::optional<std::string>> toggle(LocalModel model) {
    return control(model, model.canStop ? "stop" : "start");
  }
  Future<void> cancelDownload(LocalModel model);
  void setPanelVisible(bool visible);
  Future<void> wake(std::string gridName);
  void dismissIntroduction();

  // The grid is usable afterwards.
  Future<bool> setUpGrid();
  Future<void> prepare();
  // Starts or resumes the Model Manager agent and shows it; a failure
  // stays in `message`.
  Future<void> open();

  // Read by the views.
  bool poll;
  bool backgroundInventory;
  bool panelVisible = false;
  bool guestRefused = false;
  std::optional<GridModels> grid;
  std::vector<LocalModel> models;
  std::optional<double> memoryBytes, fitBytes, gpuMemoryBytes;
  bool fitsVram = false;
  std::optional<double> freeDiskBytes;
  std::optional<std::string> message;
  bool opening = false;
  bool refreshing = false;
  bool loaded = false;
  bool ready = false;
  bool inventoryBusy = false;
  bool supportsDownload = false;
  bool gridSetupNeeded = false;
  bool settingUp = false;
  std::optional<std::string> gridSetupError;
  bool setupAfterSignIn = false;
  std::optional<LocalModelOperation> operation;
  std::optional<std::string> pendingModelId;
  bool pendingStart = true;
  bool pendingDownload = false;
  std::optional<WallTime> lastReadAt;
  bool preparing() const { return preparing_; }
  const std::optional<std::string>& managerError() const { return managerError_; }

 private:
  bool current(const MachineStateRef& m) const;
  void changed();
  void observe();
  void resetMachineState();
  void pictureChanged();
  void foregroundChanged();
  void pollTick();
  Future<void> runRefresh(MachineStateRef m, bool force, bool setup);
  Future<void> startRefresh(bool force, bool setup);
  // Runs `body` for the current machine, kept in `slot` until it ends
  // (cleared only while the machine is unchanged).
  Future<void> keepRun(std::optional<Future<void>>& slot, std::function<Future<void>(MachineStateRef)> body);
  Future<void> readGrid(MachineStateRef m);
  Future<void> readInventory(MachineStateRef m, bool force, bool setup);
  Future<void> afterControl(MachineStateRef m);
  Future<void> runPrepare(MachineStateRef m);
  Future<void> runOpen();
  WallTime now() const;

  AppNotifier& app_;
  AgentsState& agents_;
  GridModelReads& reads_;
  GridPictures& pictures_;
  LocalKeyValueStore* store_;
  std::optional<std::string> target_;
  bool followsActionMachine_ = false;
  MachineStateRef observed_;
  // What views read of the observed machine, as last notified.
  struct MachineLook {
    ConnectionStatus status = ConnectionStatus::disconnected;
    bool offline = false;
    bool needsLink = false;
    const Agent* manager = nullptr;
    bool operator==(const MachineLook&) const = default;
  };
  MachineLook look_;
  std::optional<Future<void>> prepareRun_;
  std::optional<Future<void>> openRun_;
  std::optional<Future<void>> refreshRun_;
  Timer timer_;
  bool started_ = false;
  bool firstReadDone_ = false;
  std::shared_ptr<AgentCreationAttempt> creation_;
  std::optional<ProjectFolderRequest> managerFolder_;
  std::optional<WallTime> gridReadAt_;
  std::optional<WallTime> refreshStartedAt_;
  uint64_t generation_ = 0;
  std::optional<std::string> managerError_;
  bool preparing_ = false;
  ListenerSubscription appWatch_;
  ListenerSubscription foregroundWatch_;
  ListenerSubscription pictureWatch_;
};

}  // namespace corvane
