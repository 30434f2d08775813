#include "app/state/model_manager_controller.h"

#include <cmath>

#include "app/state/agent_selection.h"
#include "app/state/agents_state.h"
#include "app/state/app_notifier.h"
#include "app/state/machines_state.h"
#include "app/state/workspace_state.h"
#include "app/ws/ws_frame.h"

namespace corvane {

namespace {

namespace json = boost::json;
using namespace std::chrono_literals;

constexpr char kModelsUnavailable[] = "Models are unavailable. Try again.";
constexpr char kCheckingOperation[] = "Checking the model operation. Your click will not be repeated.";

MachinesState* managerMachines(AppNotifier& app) { return dynamic_cast<MachinesState*>(&app.machinesFamily()); }
WorkspaceState* managerWorkspace(AppNotifier& app) { return dynamic_cast<WorkspaceState*>(&app.workspaceFamily()); }

bool connectedWithoutLink(const MachineState& m) { return m.status == ConnectionStatus::connected && !m.needsLink; }

std::optional<double> inventoryFigure(const json::object& o, const char* key, bool zeroAllowed) {
  const json::value* v = o.if_contains(key);
  if (!v || !v->is_number()) return std::nullopt;
  const double d = v->to_number<double>();
  if (!std::isfinite(d) || d < 0 || (d == 0 && !zeroAllowed)) return std::nullopt;
  return d;
}

bool inventoryFlag(const json::object& o, const char* key) {
  const json::value* v = o.if_contains(key);
  return v && v->is_bool() && v->as_bool();
}

// A text, none when absent; another type fails the read.
std::optional<std::string> inventoryText(const json::object& o, const char* key) {
  const json::value* v = o.if_contains(key);
  if (!v) return std::nullopt;
  if (!v->is_string()) throw LocalModelReadError(std::string("Inventory ") + key + " is not a text");
  return std::string(v->as_string());
}

std::optional<std::string> replyError(const json::object& reply) {
  const json::value* v = reply.if_contains("error");
  if (!v || !v->is_string()) return std::nullopt;
  return std::string(v->as_string());
}

}  // namespace

ModelManagerController::ModelManagerController(AppNotifier& app, AgentsState& agents, GridModelReads& reads,
                                               GridPictures& pictures, Options options)
    : poll(options.poll),
      backgroundInventory(options.backgroundInventory),
      app_(app),
      agents_(agents),
      reads_(reads),
      pictures_(pictures),
      store_(options.store),
      target_(std::move(options.targetMachineId)) {
  MachinesState* machines = managerMachines(app_);
  if (!target_ && machines && machines->viewer()) {
    followsActionMachine_ = true;
    targetMachineId();
  }
}

std::optional<std::string> ModelManagerController::targetMachineId() {
  if (!target_ && followsActionMachine_) {
    MachinesState* machines = managerMachines(app_);
    if (MachineStateRef owned = machines ? machines->ownedActionMachine() : nullptr) target_ = owned->machine.machineId;
  }
  return target_;
}

ModelManagerController::~ModelManagerController() { dispose(); }

void ModelManagerController::dispose() {
  if (isDisposed()) return;
  timer_.cancel();
  appWatch_ = {};
  foregroundWatch_ = {};
  pictureWatch_ = {};
  Controller::dispose();
}

WallTime ModelManagerController::now() const { return Loop::current().clock().wallNow(); }

MachineStateRef ModelManagerController::machine() const {
  MachinesState* machines = managerMachines(app_);
  if (!machines) return nullptr;
  return target_ ? machines->stateOf(*target_) : machines->ownedActionMachine();
}

bool ModelManagerController::current(const MachineStateRef& m) const { return !isDisposed() && machine() == m; }

void ModelManagerController::changed() {
  if (!isDisposed()) notifyListeners();
}

void ModelManagerController::start() {
  if (started_ || isDisposed()) return;
  started_ = true;
  appWatch_ = listen(app_, [this] { observe(); });
  foregroundWatch_ = listen(app_.foreground(), [this] { foregroundChanged(); });
  pictureWatch_ = listen(pictures_, [this] { pictureChanged(); });
  observe();
  if (poll) timer_ = startPeriodic(4s, [this](int64_t) { pollTick(); });
}

void ModelManagerController::resetMachineState() {
  firstReadDone_ = refreshing = loaded = ready = supportsDownload = gridSetupNeeded = inventoryBusy = false;
  guestRefused = fitsVram = false;
  refreshRun_.reset();
  gridReadAt_.reset();
  lastReadAt.reset();
  refreshStartedAt_.reset();
  operation.reset();
  pendingModelId.reset();
  grid.reset();
  memoryBytes = fitBytes = gpuMemoryBytes = freeDiskBytes = std::nullopt;
  message.reset();
  models.clear();
  prepareRun_.reset();
  openRun_.reset();
  creation_.reset();
  managerFolder_.reset();
  managerError_.reset();
  preparing_ = opening = settingUp = false;
  gridSetupError.reset();
}

void ModelManagerController::observe() {
  if (isDisposed()) return;
  MachineStateRef m = machine();
  bool notify = m != observed_;
  if (notify) {
    observed_ = m;
    resetMachineState();
  }
  const bool wasReady = ready;
  if (!m || !connectedWithoutLink(*m) || (target_ && m->isOffline())) ready = false;
  if (m && m->status == ConnectionStatus::connected && !firstReadDone_ &&
      (target_ || m->agentLoadStatus == AgentLoadStatus::loaded)) {
    firstReadDone_ = true;
    if (app_.inForeground() && (!target_ || backgroundInventory || panelVisible)) {
      notify = true;
      refresh().ignore();
    }
  }
  if (setupAfterSignIn && app_.signedIn() && !app_.signingIn() && !target_ && m &&
      m->status == ConnectionStatus::connected && m->agentLoadStatus == AgentLoadStatus::loaded) {
    setupAfterSignIn = false;
    notify = true;
    setUpGrid().ignore();
  }
  MachineLook look;
  if (m) look = {m->status, m->isOffline(), m->needsLink, manager()};
  if (look != look_ || ready != wasReady) notify = true;
  look_ = look;
  if (notify) changed();
}

void ModelManagerController::foregroundChanged() {
  if (isDisposed() || !app_.inForeground()) return;
  if (target_ && !backgroundInventory && !panelVisible && !busy()) return;
  MachineStateRef m = machine();
  if (m && m->status == ConnectionStatus::connected) refresh().ignore();
}

void ModelManagerController::pictureChanged() {
  if (target_ || isDisposed()) return;
  MachineStateRef m = machine();
  if (!m) return;
  const GridModels* picture = pictures_[m->machine.machineId];
  if (picture && (!grid || *grid != *picture)) {
    grid = *picture;
    changed();
  }
}

void ModelManagerController::pollTick() {
  if (isDisposed() || !app_.inForeground() || guestRefused) return;
  const WallTime t = now();
  if (backgroundInventory && !panelVisible && !busy()) {
    MachineStateRef m = machine();
    if (!m || m->status != ConnectionStatus::connected || m->isOffline()) return;
    if (refreshStartedAt_ && t - *refreshStartedAt_ < 60s) return;
  }
  if (gridSetupNeeded && !settingUp && !busy() && !panelVisible) return;
  if (target_ && !backgroundInventory && !panelVisible && !busy()) return;
  if (!busy() && !panelVisible && lastReadAt && t - *lastReadAt <= 60s) return;
  refresh().ignore();
}

void ModelManagerController::setPanelVisible(bool visible) {
  if (visible && !panelVisible && followsActionMachine_ && !busy() && !isDisposed()) {
    MachinesState* machines = managerMachines(app_);
    MachineStateRef owned = machines ? machines->ownedActionMachine() : nullptr;
    if (owned && owned->machine.machineId != targetMachineId()) {
      target_ = owned->machine.machineId;
      observe();
    }
  }
  panelVisible = visible;
}

std::optional<LocalModelOperation> ModelManagerController::operationFor(const LocalModel& model) const {
  if (operation && operation->modelId == model.id) return operation;
  return model.operation;
}

bool ModelManagerController::downloading(const LocalModel& model) const {
  std::optional<LocalModelOperation> op = operationFor(model);
  return op && op->phase == "running" && op->stage == "downloading";
}

const LocalModel* ModelManagerController::readyModel() const {
  for (const LocalModel& m : models) {
    if (m.running() && m.operation && m.operation->started()) return &m;
  }
  return nullptr;
}

std::optional<std::pair<double, std::string>> ModelManagerController::headingMemory() const {
  if (fitsVram) {
    if (gpuMemoryBytes) return std::pair<double, std::string>(*gpuMemoryBytes, "VRAM");
    if (fitBytes) return std::pair<double, std::string>(*fitBytes, "VRAM for models");
    return std::nullopt;
  }
  if (memoryBytes) return std::pair<double, std::string>(*memoryBytes, "");
  return std::nullopt;
}

const Agent* ModelManagerController::manager() const {
  MachineStateRef m = machine();
  if (!m) return nullptr;
  for (const Agent& a : m->agents()) {
    if (a.wyl == std::string(kModelManagerWyl)) return &a;
  }
  return nullptr;
}

void ModelManagerController::dismissIntroduction() {
  changed();
  if (store_) store_->write(kModelsIntroductionDismissedKey, "true").ignore();
}

Future<void> ModelManagerController::refresh(bool force) {
  if (refreshRun_) return *refreshRun_;
  return startRefresh(force, false);
}

Future<void> ModelManagerController::startRefresh(bool force, bool setup) {
  return keepRun(refreshRun_, [this, force, setup](MachineStateRef m) { return runRefresh(std::move(m), force, setup); });
}

Future<void> ModelManagerController::keepRun(std::optional<Future<void>>& slot,
                                             std::function<Future<void>(MachineStateRef)> body) {
  MachineStateRef m = machine();
  Future<void> run = [](ModelManagerController* self, std::optional<Future<void>>* slot, MachineStateRef m,
                        std::function<Future<void>(MachineStateRef)> body) -> Future<void> {
    auto running = self->guard(body(m));
    co_await running;
    if (self->machine() == m) slot->reset();
  }(this, &slot, m, std::move(body));
  if (!run.isComplete()) slot = run;
  return run;
}

Future<void> ModelManagerController::runRefresh(MachineStateRef m, bool force, bool setup) {
  if (guestRefused && !force) co_return;
  if (!m || !connectedWithoutLink(*m) || (target_ && m->isOffline())) {
    ready = false;
    message = !target_ ? std::string("Connect this computer to see its models.")
                       : "Connect to " + (m ? m->machine.displayName() : std::string("this machine")) +
                             " to manage its models.";
    changed();
    co_return;
  }
  refreshing = true;
  refreshStartedAt_ = now();
  changed();
  std::vector<Future<void>> both;
  if (!target_ && (force || !gridReadAt_ || now() - *gridReadAt_ > 20s)) both.push_back(readGrid(m));
  both.push_back(readInventory(m, force, setup));
  auto waiting = guard(whenAll(std::move(both)));
  co_await waiting;
  if (!current(m)) co_return;
  refreshing = false;
  changed();
}

Future<void> ModelManagerController::readGrid(MachineStateRef m) {
  auto reading = guard(reads_.refreshGridModels(m->machine.machineId));
  GridModels answer = co_await reading;
  if (!current(m)) co_return;
  const GridModels* stored = pictures_[m->machine.machineId];
  grid = answer.ok && stored ? *stored : answer;
  gridReadAt_ = now();
}

Future<void> ModelManagerController::readInventory(MachineStateRef m, bool force, bool setup) {
  const uint64_t generation = generation_;
  try {
    auto asking = guard(reads_.localModels(m->machine.machineId, force, setup));
    json::object reply = co_await asking;
    if (!current(m) || generation_ != generation) co_return;
    std::optional<std::string> notice = inventoryText(reply, "notice");
    std::optional<std::string> error = inventoryText(reply, "error");
    const bool setupNeeded = inventoryFlag(reply, "gridSetupNeeded");
    const json::value* list = reply.if_contains("models");
    std::vector<LocalModel> read;
    if (list && list->is_array()) {
      for (const json::value& item : list->as_array()) {
        if (!item.is_object()) continue;
        LocalModel model = LocalModel::fromJson(item.as_object());
        if (!model.id.empty()) read.push_back(std::move(model));
      }
    }
    gridSetupNeeded = setupNeeded;
    message = setupNeeded ? std::nullopt : notice ? notice : error;
    if (!list || !list->is_array()) {
      ready = false;
      if (!message) message = kModelsUnavailable;
      co_return;
    }
    models = std::move(read);
    memoryBytes = inventoryFigure(reply, "memoryBytes", false);
    fitBytes = inventoryFigure(reply, "fitBytes", false);
    gpuMemoryBytes = inventoryFigure(reply, "gpuMemoryBytes", false);
    freeDiskBytes = inventoryFigure(reply, "freeDiskBytes", true);
    const json::value* fit = reply.if_contains("fitMemory");
    fitsVram = fit && fit->is_string() && fit->as_string() == "vram";
    inventoryBusy = inventoryFlag(reply, "busy");
    supportsDownload = inventoryFlag(reply, "supportsDownload");
    if (setup) {
      const json::value* e = reply.if_contains("gridSetupError");
      gridSetupError = e && e->is_string() && !e->as_string().empty() ? std::optional<std::string>(e->as_string())
                                                                      : std::nullopt;
    }
    ready = loaded = true;
    lastReadAt = now();
    if (operation) {
      const std::string id = operation->id;
      bool carried = false;
      for (const LocalModel& model : models) carried = carried || (model.operation && model.operation->id == id);
      if (!inventoryBusy || carried) operation.reset();
    }
  } catch (const WsRequestFailure& f) {
    if (!current(m) || generation_ != generation) co_return;
    ready = false;
    if (f.error() == "GUEST_NOT_ALLOWED") {
      guestRefused = true;
      message = "Models are not available on a computer shared with you.";
    } else {
      message = kModelsUnavailable;
    }
  } catch (...) {
    if (!current(m) || generation_ != generation) co_return;
    ready = false;
    message = kModelsUnavailable;
  }
}

Future<std::optional<std::string>> ModelManagerController::control(LocalModel model, std::string action,
                                                                   std::optional<std::string> grid) {
  MachineStateRef m = machine();
  if (!m || !connectedWithoutLink(*m) || (target_ && m->isOffline())) co_return std::nullopt;
  if (m->machine.shared || busy() || !ready) co_return std::nullopt;
  const LocalModel* entry = nullptr;
  for (const LocalModel& e : models) {
    if (!entry && e.id == model.id) entry = &e;
  }
  if (!entry) co_return std::nullopt;
  bool allowed = false;
  if (action == "download") {
    if (!supportsDownload || entry->downloaded()) co_return std::nullopt;
    allowed = entry->canStart;
  } else if (action == "start") {
    allowed = entry->canStart;
  } else if (action == "stop") {
    allowed = grid ? entry->servedOn(*grid) : entry->canStop;
  }
  if (!allowed) co_return std::nullopt;
  pendingModelId = model.id;
  ++generation_;
  ready = false;
  pendingStart = action == "start";
  pendingDownload = action == "download";
  message.reset();
  if (!target_) dismissIntroduction();
  changed();
  std::optional<std::string> result;
  try {
    const std::string machineId = m->machine.machineId;
    auto asking = guard(action == "download" ? reads_.downloadLocalModel(machineId, model.id)
                                             : reads_.controlLocalModel(machineId, model.id, action == "start", grid));
    json::object reply = co_await asking;
    if (current(m)) {
      message = replyError(reply);
      operation = LocalModelOperation::parse(reply.if_contains("operation"));
      inventoryBusy = operation && operation->active();
      result = message;
    }
  } catch (const WsRequestFailure& f) {
    if (current(m)) {
      message = f.detail() && !f.detail()->empty() ? *f.detail() : f.error();
      result = message;
    }
  } catch (...) {
    if (current(m)) message = kCheckingOperation;
  }
  auto following = guard(afterControl(m));
  co_await following;
  co_return result;
}

Future<void> ModelManagerController::afterControl(MachineStateRef m) {
  if (!current(m)) co_return;
  pendingModelId.reset();
  changed();
  if (refreshRun_) {
    auto running = guard(*refreshRun_);
    co_await running;
  }
  if (!current(m)) co_return;
  auto reading = guard(refresh());
  co_await reading;
}

Future<void> ModelManagerController::cancelDownload(LocalModel model) {
  MachineStateRef m = machine();
  if (!m || !connectedWithoutLink(*m) || m->machine.shared || pendingModelId || !downloading(model)) co_return;
  pendingModelId = model.id;
  ++generation_;
  message.reset();
  changed();
  try {
    auto asking = guard(reads_.controlLocalModel(m->machine.machineId, model.id, false));
    json::object reply = co_await asking;
    if (current(m)) message = replyError(reply);
  } catch (...) {
    if (current(m)) message = kCheckingOperation;
  }
  auto following = guard(afterControl(m));
  co_await following;
}

Future<void> ModelManagerController::wake(std::string gridName) {
  MachineStateRef m = machine();
  if (!m || m->status != ConnectionStatus::connected) co_return;
  auto waking = guard(reads_.wakeGridModels(m->machine.machineId, gridName));
  GridModels answer = co_await waking;
  if (!current(m) || !answer.ok) co_return;
  const GridModels* stored = pictures_[m->machine.machineId];
  grid = stored ? *stored : answer;
  changed();
}

Future<bool> ModelManagerController::setUpGrid() {
  if (settingUp || app_.signingIn()) co_return !gridSetupNeeded;
  if (!app_.signedIn()) {
    setupAfterSignIn = true;
    gridSetupError.reset();
    changed();
    auto signingIn = guard(app_.login());
    co_await signingIn;
    if (!app_.signedIn()) {
      setupAfterSignIn = false;
      changed();
    }
    co_return false;
  }
  MachineStateRef m = machine();
  if (!m) co_return !gridSetupNeeded;
  settingUp = true;
  gridSetupError.reset();
  changed();
  bool usable = false;
  try {
    if (refreshRun_) {
      auto running = guard(*refreshRun_);
      co_await running;
    }
    if (current(m)) {
      auto reading = guard(startRefresh(true, true));
      co_await reading;
      usable = current(m) && !gridSetupNeeded;
    }
  } catch (...) {
  }
  if (current(m)) {
    settingUp = false;
    changed();
  }
  co_return usable;
}

Future<void> ModelManagerController::prepare() {
  if (prepareRun_) return *prepareRun_;
  return keepRun(prepareRun_, [this](MachineStateRef m) { return runPrepare(std::move(m)); });
}

Future<void> ModelManagerController::runPrepare(MachineStateRef m) {
  if (!m || manager()) co_return;
  MachinesState* machines = managerMachines(app_);
  if (!machines) co_return;
  preparing_ = true;
  managerError_.reset();
  changed();
  const std::string machineId = m->machine.machineId;
  try {
    auto probing = guard(machines->probeWyl(machineId));
    co_await probing;
    if (!current(m)) co_return;
    bool done = false;
    if (!m->wyl.find(kModelManagerWyl)) {
      auto installing = guard(machines->installWyl(machineId, kModelManagerWyl));
      std::optional<std::string> refused = co_await installing;
      if (!current(m)) co_return;
      if (refused) {
        managerError_ = refused;
        done = true;
      }
    }
    if (!done && !manager()) {
      if (!creation_) creation_ = std::make_shared<AgentCreationAttempt>(AgentCreationAttempt::Options{.background = true});
      if (!managerFolder_) managerFolder_ = ProjectFolderRequest::generated(localTimeOf(now()), "model-manager");
      AgentsState::CreateAgentArgs args;
      args.machineId = machineId;
      args.engine = "codex";
      args.attempt = creation_;
      args.wyl = kModelManagerWyl;
      args.name = "Model Manager";
      args.projectFolder = managerFolder_;
      auto creating = guard(agents_.createAgent(std::move(args)));
      std::optional<std::string> refused = co_await creating;
      if (current(m)) managerError_ = refused;
    }
  } catch (...) {
    if (current(m)) managerError_ = "Model Manager could not open. Try again.";
  }
  if (current(m)) {
    preparing_ = false;
    changed();
  }
}

Future<void> ModelManagerController::open() {
  if (openRun_) return *openRun_;
  return keepRun(openRun_, [this](MachineStateRef) { return runOpen(); });
}

Future<void> ModelManagerController::runOpen() {
  MachineStateRef m = machine();
  if (!m) {
    message = "Connect this computer to open Model Manager.";
    changed();
    co_return;
  }
  opening = true;
  message.reset();
  changed();
  try {
    bool go = true;
    if (gridSetupNeeded) {
      auto settingUpGrid = guard(setUpGrid());
      if (!co_await settingUpGrid) {
        if (current(m)) message = gridSetupError ? *gridSetupError : "Grid could not be set up on this computer. Try again.";
        go = false;
      }
    }
    if (go && current(m)) {
      if (creation_ && !creation_->agentId && !creation_->submitted && !prepareRun_) creation_.reset();
      auto preparing = guard(prepare());
      co_await preparing;
      if (!current(m)) co_return;
      const Agent* a = manager();
      std::optional<std::string> agentId = a ? std::optional<std::string>(a->id) : std::nullopt;
      if (!a) {
        message = managerError_ ? *managerError_ : "Model Manager is still starting. Try again in a moment.";
      } else if (a->status == "stopped") {
        auto resuming = guard(agents_.resumeAgent(m->machine.machineId, *agentId));
        RestartAgentResult resumed = co_await resuming;
        if (!current(m)) co_return;
        if (resumed.message) {
          message = resumed.message;
          agentId.reset();
        }
      }
      if (agentId) {
        const std::string machineId = m->machine.machineId;
        WorkspaceState* w = managerWorkspace(app_);
        if (!w) throw std::runtime_error("no workspace");
        if (std::optional<std::string> shownIn = tabShowingAgent(*w, machineId, *agentId)) {
          w->selectSwarm(*shownIn);
          auto selecting = guard(selectAgent(*w, m.get(), machineId, *agentId));
          co_await selecting;
        } else {
          w->newSwarm({.name = "Model Manager"});
          auto placing = guard(w->assignAgentToPane(std::nullopt, machineId, *agentId));
          co_await placing;
        }
      }
    }
  } catch (...) {
    if (current(m)) message = "Could not open Model Manager. Try again.";
  }
  if (current(m)) {
    opening = false;
    changed();
  }
}

}  // namespace corvane
