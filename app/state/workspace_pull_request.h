// The pull request of the agent in the focused pane, for the status line
// and the ribbon. It follows the application state's focus, keys each
// lookup by the agent and its git position (folder, remote, branch), asks
// the agent's machine at most once a minute per key while the window is in
// the foreground, and keeps the last 32 answers. A cloud agent's value
// comes from its pull-request link without asking.
//
//   WorkspacePullRequest watcher(app);        // one per workspace screen
//   auto sub = ListenerSubscription(watcher, [&] { redraw(watcher.status()); });
//   ...
//   watcher.dispose();
//
// UI loop only; its timer runs on the loop's clock.
#pragma once

#include <boost/json/object.hpp>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/agent.h"
#include "app/core/agent_project.h"
#include "app/core/pull_request_status.h"
#include "ui/foundation/clock.h"
#include "ui/foundation/controller.h"
#include "ui/foundation/future.h"

namespace corvane {

class AppNotifier;

// What the watcher reads of the focused pane: its agent (a viewer's owner)
// with the machine's project of it and the agent's cloud record.
struct PullRequestFocus {
  std::string machineId;
  std::string agentId;
  std::optional<AgentProject> project;
  std::optional<AgentCloud> cloud;
};

struct PullRequestKey {
  std::string machineId;
  std::string agentId;
  std::optional<std::string> folder;
  std::optional<std::string> remote;  // a cloud agent's pull-request address
  std::optional<std::string> branch;
  bool operator==(const PullRequestKey&) const = default;
};

struct WorkspacePullRequestDeps {
  Listenable& changes;           // every change of the application state
  ValueNotifier<bool>& foreground;
  std::function<std::optional<PullRequestFocus>()> focused;
  std::function<Future<boost::json::object>(std::string machineId, std::string agentId)> read;
  const Clock& clock;
};

class WorkspacePullRequest final : public Controller {
 public:
  static constexpr std::size_t kMaxCached = 32;
  static constexpr Duration kRefreshEvery = std::chrono::seconds(60);

  explicit WorkspacePullRequest(AppNotifier& app);
  explicit WorkspacePullRequest(WorkspacePullRequestDeps deps);
  ~WorkspacePullRequest() override;

  const std::optional<PullRequestStatus>& status() const { return status_; }
  const std::optional<PullRequestKey>& key() const { return key_; }
  void dispose() override;

 private:
  struct Cached {
    MonoTime at;
    std::optional<PullRequestStatus> status;
  };
  void focusChanged();
  void scheduleRefresh();
  Future<void> refresh(PullRequestKey key, int64_t generation);
  const Cached* cached(const PullRequestKey& key) const;
  void store(const PullRequestKey& key, Cached value);

  WorkspacePullRequestDeps deps_;
  std::vector<std::pair<PullRequestKey, Cached>> cache_;  // oldest first
  std::optional<PullRequestKey> key_;
  std::optional<PullRequestStatus> status_;
  Timer timer_;
  int64_t generation_ = 0;
  std::optional<int64_t> inFlight_;
  bool disposed_ = false;
  ListenerSubscription changesSub_;
  ListenerSubscription foregroundSub_;
};

}  // namespace corvane
