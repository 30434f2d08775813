// The state object's side of the first arrival: the flow is made over the
// state document, begun on a first run, restored with the signed-in
// workspace and run behind the set-up tour; the adapter below gives it the
// machines, agents and workspace.
#include <chrono>
#include <cstdio>

#include "app/core/git_runner.h"
#include "app/core/home_dir.h"
#include "app/core/project_folder.h"
#include "app/core/process_facts.h"
#include "app/platform/file_system.h"
#include "app/state/agent_creation_attempt.h"
#include "app/state/agents_services.h"
#include "app/state/agents_state.h"
#include "app/state/app_notifier.h"
#include "app/state/machines_state.h"
#include "app/state/workspace_state.h"

namespace corvane {

namespace {

// A new folder ~/corvanes/<label>-<date>, numbered when taken.
Future<std::string> newCorvaneFolder(const std::string& label, WallTime at) {
  std::optional<std::string> home = maybeHomeDir();
  if (!home) throw std::runtime_error("The home folder is not known.");
  return Future<std::string>::ready(reserveCorvaneFolder(LocalFileSystem::instance(), *home, label, at));
}

std::vector<ArrivalPane> arrivalPanesOf(const std::vector<TerminalPanePtr>& panes) {
  std::vector<ArrivalPane> out;
  for (const TerminalPanePtr& p : panes) out.push_back({p->id, p->machineId, p->agentId});
  return out;
}

}  // namespace

std::string reserveCorvaneFolder(FileSystem& fs, const std::string& home, const std::string& label, WallTime at) {
  const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(at)};
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02u-%02u", static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
  const std::string parent = home + "/corvanes";
  fs.createDirectories(parent);
  const std::string base = parent + "/" + folderLabelPart(label) + "-" + date;
  // A folder that appears meanwhile is never taken over: the next number.
  for (int n = 1; n <= 999; ++n) {
    const std::string path = n == 1 ? base : base + "-" + std::to_string(n);
    if (fs.typeOf(path) != EntryType::None) continue;
    const FolderCommandResult made = reserveDirectory(fs, path);
    if (made.exitCode == 0) return path;
    if (fs.typeOf(path) == EntryType::None) throw std::runtime_error(made.stderrText);
  }
  throw std::runtime_error("No free folder name under " + parent + ".");
}

class AppArrivalHost final : public FirstArrivalHost {
 public:
  explicit AppArrivalHost(AppNotifier& app) : app_(app) {}

  const Clock& clock() const override { return app_.clock(); }
  bool signedIn() const override { return app_.signedIn(); }
  int64_t epoch() const override { return app_.authWork(); }
  std::optional<std::string> searchableLocalMachineId() const override {
    MachinesState* m = machines();
    MachineStateRef local = m ? m->localMachineState() : nullptr;
    if (!local) return std::nullopt;
    for (const std::string& id : m->searchableMachineIds()) {
      if (id == local->machineId) return id;
    }
    return std::nullopt;
  }
  std::vector<ArrivalPane> allPanes() const override {
    WorkspaceState* w = workspace();
    return w ? arrivalPanesOf(w->allPanes()) : std::vector<ArrivalPane>{};
  }
  std::string activeTabId() const override { return app_.workspaceFamily().activeSwarmId(); }
  std::optional<std::vector<ArrivalPane>> tabPanes(const std::string& tabId) const override {
    WorkspaceState* w = workspace();
    SwarmPtr tab = w ? w->swarmById(tabId) : nullptr;
    if (!tab) return std::nullopt;
    return arrivalPanesOf(tab->panes);
  }
  Future<std::optional<std::vector<ArrivalSearchHit>>> searchSessions(const std::string& machineId, WallTime from,
                                                                     WallTime to, Duration budget) override {
    AgentsState* a = agents();
    if (!a) co_return std::nullopt;
    auto searching = a->searchSessions(machineId, "", AgentsState::SearchRange{from, to}, budget);
    std::optional<std::vector<SessionContentHit>> hits = co_await searching;
    if (!hits) co_return std::nullopt;
    std::vector<ArrivalSearchHit> out;
    for (const SessionContentHit& h : *hits) {
      ArrivalSearchHit hit;
      if (h.external) {
        hit.external = ArrivalSearchHit::External{h.external->engine, h.external->sessionId, h.external->open};
        hit.cwd = h.external->cwd;
        hit.title = h.external->title;
      }
      hit.lastAt = h.lastAt;
      out.push_back(std::move(hit));
    }
    co_return out;
  }
  bool folderExists(const std::string& path) const override { return LocalFileSystem::instance().isDirectory(path); }
  Future<void> probeEngines(const std::string& machineId) override {
    AgentsState* a = agents();
    if (!a || !a->services()) return readyVoid();
    return a->services()->engineProbes().probeEngines(machineId);
  }
  std::optional<ArrivalEngine> engine(const std::string& machineId, const std::string& name) const override {
    AgentsState* a = agents();
    if (!a || !a->services()) return std::nullopt;
    std::optional<EngineAvailability> e = a->services()->engineProbes().availability(machineId, name);
    if (!e) return std::nullopt;
    return ArrivalEngine{e->installed, e->signedIn};
  }
  Future<std::string> prepareProjectFolder(const std::string& label, WallTime at, const std::string& task) override {
    if (app_.deps_.prepareProjectFolder) return app_.deps_.prepareProjectFolder(label, at, task);
    return newCorvaneFolder(label, at);
  }
  Future<std::optional<std::string>> createAgent(const std::string& machineId, const std::string& engine,
                                                 const std::string& cwd,
                                                 std::shared_ptr<AgentCreationAttempt> attempt) override {
    AgentsState* a = agents();
    if (!a) return Future<std::optional<std::string>>::ready(std::optional<std::string>(kNoAgents));
    return a->createAgent(
        {.machineId = machineId, .engine = engine, .cwd = cwd, .attempt = std::move(attempt), .permissionMode = "auto"});
  }
  Future<std::optional<std::string>> resumeConversation(const std::string& machineId, const ArrivalSession& session,
                                                        std::shared_ptr<AgentCreationAttempt> attempt) override {
    AgentsState* a = agents();
    if (!a) return Future<std::optional<std::string>>::ready(std::optional<std::string>(kNoAgents));
    json::object payload{{"engine", session.engine}, {"cwd", session.cwd}, {"bypassPermission", true}};
    if (!session.title.empty()) payload["name"] = session.title;
    payload["resumeSessionId"] = session.sessionId;
    return a->create(machineId, std::move(payload), std::move(attempt));
  }
  void showStarterTask(int paneId, const std::string& task) override {
    WorkspaceState* w = workspace();
    TerminalPanePtr pane = w ? w->activeSwarm().paneById(paneId) : nullptr;
    if (!pane) return;
    pane->composerText = task;
    pane->composerVisible = true;
    app_.workspaceChanged();
  }
  void focusPane(int paneId) override {
    if (WorkspaceState* w = workspace()) w->focusPane(paneId, true);
  }
  void measureStarted() override { app_.productMeasurement().firstRunStarted(); }
  void measureReady(const std::string& machineId, const std::string& agentId) override {
    app_.productMeasurement().firstRunReady(machineId, agentId);
  }

 private:
  static constexpr char kNoAgents[] = "Agents cannot be started here.";
  MachinesState* machines() const { return dynamic_cast<MachinesState*>(&app_.machinesFamily()); }
  AgentsState* agents() const { return dynamic_cast<AgentsState*>(&app_.agentsFamily()); }
  WorkspaceState* workspace() const { return dynamic_cast<WorkspaceState*>(&app_.workspaceFamily()); }

  AppNotifier& app_;
};

void AppNotifier::makeFirstArrival() {
  firstArrival_ = std::make_unique<FirstArrival>(paneLayout_.document());
  arrivalHost_ = std::make_unique<AppArrivalHost>(*this);
  arrivalListener_ = ListenerSubscription(*this, [this] { firstArrivalBehindTour(); });
}

void AppNotifier::dispose() {
  if (firstArrival_) firstArrival_->dispose();
  disposeSwarmClient();
  Controller::dispose();
}

Future<bool> AppNotifier::runFirstArrival(std::function<bool()> stillCurrent) {
  return firstArrival_->run(*arrivalHost_, std::move(stillCurrent));
}

Future<bool> AppNotifier::retryFirstArrival(std::function<bool()> stillCurrent) {
  return firstArrival_->retry(*arrivalHost_, std::move(stillCurrent));
}

void AppNotifier::firstArrivalBehindTour() {
  if (!firstArrivalEnabled_ || kViewerMode || !signedIn_ || !(setupTourOn_ || signInStepWanted_)) return;
  if (status_ != AppStatus::authenticated || !firstArrival_->pending()) return;
  runFirstArrival().ignore();
}

}  // namespace corvane
