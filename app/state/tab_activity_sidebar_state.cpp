#include "app/state/tab_activity_sidebar_state.h"

namespace corvane {

namespace {

std::string sidebarKey(const std::string& machineId, const std::string& agentId) { return machineId + "/" + agentId; }

bool quietCode(const std::string& code) {
  return code == "NOT_A_TAB" || code == "UNKNOWN_ACTION" || code == "DAEMON_TOO_OLD" || code == "UNSUPPORTED";
}

}  // namespace

TabActivitySidebarState::TabActivitySidebarState(Host host, std::string tabId, Duration activityEvery,
                                                 Duration tasksEvery)
    : host_(std::move(host)), tabId_(std::move(tabId)), activityEvery_(activityEvery), tasksEvery_(tasksEvery) {}

TabActivitySidebarState::~TabActivitySidebarState() { dispose(); }

void TabActivitySidebarState::dispose() {
  if (isDisposed()) return;
  activityTimer_.cancel();
  tasksTimer_.cancel();
  startTimer_.cancel();
  appWatch_ = {};
  foregroundWatch_ = {};
  frameWatch_ = {};
  Controller::dispose();
}

void TabActivitySidebarState::start() {
  if (isDisposed()) return;
  if (host_.app) appWatch_ = listen(*host_.app, [this] { appChanged(); });
  if (host_.foreground) foregroundWatch_ = listen(*host_.foreground, [this] { foregroundChanged(); });
  if (host_.liveActivity) frameWatch_ = listen(*host_.liveActivity, [this] { heardFrame(); });
  begin();
}

void TabActivitySidebarState::begin() {
  live_ = liveWorking();
  startTimer_ = startTimer(Duration::zero(), [this] {
    if (inForeground()) {
      readActivity().ignore();
      readTasks();
    } else {
      activityDue_ = tasksDue_ = true;
    }
  });
}

void TabActivitySidebarState::moveTo(std::string tabId) {
  if (isDisposed() || tabId == tabId_) return;
  tabId_ = std::move(tabId);
  ++generation_;
  heardWorking_.clear();
  rows_.reset();
  fallback_ = false;
  error_.reset();
  notifyListeners();
  begin();
}

std::optional<SharedTabLink> TabActivitySidebarState::shared() const {
  return host_.sharedTabFor ? host_.sharedTabFor(tabId_) : std::nullopt;
}

std::string TabActivitySidebarState::tasksKey() const {
  std::optional<SharedTabLink> s = shared();
  return s ? s->sharedTabId : "tab:" + tabId_;
}

std::string TabActivitySidebarState::activityTabId() const {
  std::optional<SharedTabLink> s = shared();
  return s && s->memberOfOthers ? s->sharedTabId : tabId_;
}

std::vector<TabPaneAgent> TabActivitySidebarState::panes() const {
  return host_.panes ? host_.panes(tabId_) : std::vector<TabPaneAgent>{};
}

std::optional<int> TabActivitySidebarState::paneOf(const std::string& machineId, const std::string& agentId) const {
  for (const TabPaneAgent& p : panes()) {
    if (p.machineId == machineId && p.agentId == agentId) return p.paneId;
  }
  return std::nullopt;
}

Future<void> TabActivitySidebarState::readActivity() {
  if (flight_) {
    again_ = true;
    return *flight_;
  }
  Future<void> flight = readWhileAsked();
  if (!flight.isComplete()) flight_ = flight;
  return flight;
}

Future<void> TabActivitySidebarState::readWhileAsked() {
  do {
    again_ = false;
    auto reading = guard(readOnce());
    co_await reading;
  } while (again_ && !isDisposed());
  flight_.reset();
}

Future<void> TabActivitySidebarState::readOnce() {
  if (isDisposed()) co_return;
  const uint64_t generation = generation_;
  armActivity();
  std::optional<std::vector<TabCorvaneActivity>> answer;
  std::optional<SharedTabsFailure> failure;
  try {
    auto reading = guard(host_.readActivity(activityTabId()));
    answer = co_await reading;
  } catch (const SharedTabsFailure& f) {
    failure = f;
  }
  if (isDisposed() || generation != generation_) co_return;
  if (answer) {
    rows_ = std::move(*answer);
    fallback_ = false;
    error_.reset();
  } else if (quietCode(failure->error())) {
    fallback_ = true;
    error_.reset();
  } else {
    if (!rows_) fallback_ = true;
    error_ = host_.errorText ? host_.errorText(*failure) : failure->message();
  }
  live_ = liveWorking();
  notifyListeners();
}

void TabActivitySidebarState::readTasks() {
  if (isDisposed()) return;
  armTasks();
  if (!host_.loadTasks) return;
  std::optional<SharedTabLink> s = shared();
  host_.loadTasks(tasksKey(), s ? std::nullopt : std::optional<std::string>(tabId_));
}

void TabActivitySidebarState::armActivity() {
  activityDue_ = false;
  activityTimer_ = startTimer(activityEvery_, [this] {
    if (inForeground()) {
      readActivity().ignore();
    } else {
      activityDue_ = true;
    }
  });
}

void TabActivitySidebarState::armTasks() {
  tasksDue_ = false;
  tasksTimer_ = startTimer(tasksEvery_, [this] {
    if (inForeground()) {
      readTasks();
    } else {
      tasksDue_ = true;
    }
  });
}

std::set<std::string> TabActivitySidebarState::liveWorking() const {
  std::set<std::string> out;
  if (!host_.working) return out;
  const auto keep = [&](const std::string& machineId, const std::string& agentId) {
    if (host_.working(machineId, agentId)) out.insert(sidebarKey(machineId, agentId));
  };
  if (rows_) {
    for (const TabCorvaneActivity& r : *rows_) keep(r.machineId, r.agentId);
  }
  for (const TabPaneAgent& p : panes()) keep(p.machineId, p.agentId);
  return out;
}

void TabActivitySidebarState::foregroundChanged() {
  if (isDisposed() || !inForeground()) return;
  if (activityDue_) readActivity().ignore();
  if (tasksDue_) readTasks();
}

void TabActivitySidebarState::heardFrame() {
  if (isDisposed() || !host_.liveActivity) return;
  const std::optional<SharedActivityFrame>& frame = host_.liveActivity->value();
  std::optional<SharedTabLink> s = shared();
  if (!frame || !s || frame->sharedTabId != s->sharedTabId) return;
  const std::string key = sidebarKey(frame->machineId, frame->agentId);
  bool wasWorking = heardWorking_.contains(key);
  if (rows_) {
    for (const TabCorvaneActivity& r : *rows_) {
      wasWorking = wasWorking || (r.machineId == frame->machineId && r.agentId == frame->agentId &&
                                  r.state == TabCorvaneState::working);
    }
  }
  if (frame->state == "working") {
    heardWorking_.insert(key);
  } else {
    heardWorking_.erase(key);
  }
  const bool finished = wasWorking && frame->state == "idle";
  if (inForeground()) {
    readActivity().ignore();
    if (finished) readTasks();
  } else {
    activityDue_ = true;
    if (finished) tasksDue_ = true;
  }
}

void TabActivitySidebarState::appChanged() {
  if (isDisposed()) return;
  std::set<std::string> now = liveWorking();
  bool stopped = false;
  for (const std::string& k : live_) stopped = stopped || !now.contains(k);
  live_ = std::move(now);
  if (!stopped) return;
  if (inForeground()) {
    readActivity().ignore();
    readTasks();
  } else {
    activityDue_ = tasksDue_ = true;
  }
}

}  // namespace corvane
