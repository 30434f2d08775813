#include "app/state/workspace_pull_request.h"

#include <algorithm>

#include "app/state/agents_state.h"
#include "app/state/app_notifier.h"
#include "app/state/machines_state.h"
#include "app/state/workspace_state.h"
#include "ui/foundation/loop.h"

namespace corvane {

namespace json = boost::json;

namespace {

std::optional<PullRequestFocus> focusOf(AppNotifier& app) {
  auto* workspace = dynamic_cast<WorkspaceState*>(&app.workspaceFamily());
  TerminalPanePtr pane = workspace ? workspace->focusedPane() : nullptr;
  if (!pane) return std::nullopt;
  std::optional<std::string> agentId = pane->agentId ? pane->agentId : pane->ownerAgentId;
  const Agent* agent = agentId ? app.agentsFamily().agent(pane->machineId, *agentId) : nullptr;
  if (!agent) return std::nullopt;
  PullRequestFocus focus{pane->machineId, *agentId, std::nullopt, agent->cloud};
  if (auto* machines = dynamic_cast<MachinesState*>(&app.machinesFamily())) {
    focus.project = machines->projectOf(pane->machineId, *agentId);
  }
  return focus;
}

Future<json::object> readThrough(AppNotifier& app, std::string machineId, std::string agentId) {
  auto* machines = dynamic_cast<MachinesState*>(&app.machinesFamily());
  AgentsState* agents = machines ? machines->agents() : nullptr;
  if (!agents) return Future<json::object>::ready(json::object{});
  return agents->readAgentPullRequest(std::move(machineId), std::move(agentId));
}

}  // namespace

WorkspacePullRequest::WorkspacePullRequest(AppNotifier& app)
    : WorkspacePullRequest(WorkspacePullRequestDeps{
          app, app.foreground(), [&app] { return focusOf(app); },
          [&app](std::string machineId, std::string agentId) {
            return readThrough(app, std::move(machineId), std::move(agentId));
          },
          Loop::current().clock()}) {}

WorkspacePullRequest::WorkspacePullRequest(WorkspacePullRequestDeps deps) : deps_(std::move(deps)) {
  changesSub_ = listen(deps_.changes, [this] { focusChanged(); });
  foregroundSub_ = listen(deps_.foreground, [this] { scheduleRefresh(); });
  focusChanged();
}

WorkspacePullRequest::~WorkspacePullRequest() { dispose(); }

void WorkspacePullRequest::dispose() {
  if (disposed_) return;
  disposed_ = true;
  ++generation_;
  timer_.cancel();
  changesSub_.cancel();
  foregroundSub_.cancel();
  Controller::dispose();
}

const WorkspacePullRequest::Cached* WorkspacePullRequest::cached(const PullRequestKey& key) const {
  for (const auto& entry : cache_) {
    if (entry.first == key) return &entry.second;
  }
  return nullptr;
}

void WorkspacePullRequest::store(const PullRequestKey& key, Cached value) {
  auto it = std::find_if(cache_.begin(), cache_.end(), [&](const auto& e) { return e.first == key; });
  if (it != cache_.end()) {
    it->second = std::move(value);
    return;
  }
  if (cache_.size() >= kMaxCached) cache_.erase(cache_.begin());
  cache_.emplace_back(key, std::move(value));
}

void WorkspacePullRequest::focusChanged() {
  if (disposed_) return;
  std::optional<PullRequestFocus> focus = deps_.focused();
  std::optional<PullRequestKey> key;
  std::optional<PullRequestStatus> cloudStatus;
  const bool cloud = focus && focus->cloud;
  if (cloud) {
    std::optional<AgentCloudLink> link = focus->cloud->pullRequest();
    key = PullRequestKey{focus->machineId, focus->agentId, std::nullopt,
                         link ? std::optional(link->url) : std::nullopt, std::nullopt};
    if (link) {
      json::object found{{"status", "found"}, {"state", "Open"}, {"url", link->url}};
      if (std::optional<int> n = pullRequestNumberOf(link->url)) found["number"] = *n;
      cloudStatus = PullRequestStatus::fromResult(&found);
    }
  } else if (focus && focus->project && focus->project->shownBranch()) {
    key = PullRequestKey{focus->machineId, focus->agentId, focus->project->cwd, focus->project->remote,
                         focus->project->shownBranch()};
  }
  if (key == key_) return;
  key_ = std::move(key);
  ++generation_;
  if (cloud) {
    status_ = std::move(cloudStatus);
    timer_.cancel();
    notifyListeners();
    return;
  }
  const Cached* known = key_ ? cached(*key_) : nullptr;
  status_ = known ? known->status : std::nullopt;
  notifyListeners();
  scheduleRefresh();
}

void WorkspacePullRequest::scheduleRefresh() {
  timer_.cancel();
  if (disposed_ || !deps_.foreground.value() || !key_ || inFlight_ == generation_) return;
  // Cloud agents carry their link; nothing is asked for them.
  if (!key_->folder && !key_->branch) return;
  const Cached* known = cached(*key_);
  const Duration age = known ? deps_.clock.now() - known->at : kRefreshEvery;
  if (age < Duration::zero() || age >= kRefreshEvery) {
    refresh(*key_, generation_).ignore();
    return;
  }
  timer_ = startTimer(kRefreshEvery - age, [this, key = *key_, generation = generation_] {
    refresh(key, generation).ignore();
  });
}

Future<void> WorkspacePullRequest::refresh(PullRequestKey key, int64_t generation) {
  if (disposed_ || generation != generation_ || !deps_.foreground.value() || inFlight_ == generation) co_return;
  inFlight_ = generation;
  std::optional<json::object> answer;
  try {
    auto reading = guard(deps_.read(key.machineId, key.agentId));
    answer = co_await reading;
  } catch (...) {
    // No answer: cached as none and asked again a minute later.
  }
  if (inFlight_ == generation) inFlight_.reset();
  if (disposed_ || generation != generation_) co_return;
  status_ = PullRequestStatus::fromResult(answer ? &*answer : nullptr);
  store(key, Cached{deps_.clock.now(), status_});
  notifyListeners();
  scheduleRefresh();
}

}  // namespace corvane
