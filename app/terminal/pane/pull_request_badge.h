// The pull request made from the branch a pane's agent works on, as a small
// link in the pane header: "#12 Open", opening the page in the browser. It
// asks the agent's machine at most once a minute, and only while the badge
// is shown and the window is in the foreground; a new identity forgets the
// last answer at once.
//
//   make<PullRequestBadge>({.identity = {"m1", "a1", "/src/app", "fix"},
//                           .fetch = [&] { return agents.readAgentPullRequest("m1", "a1"); },
//                           .foreground = &app.foreground()})
#pragma once

#include <boost/json/object.hpp>

#include <functional>
#include <optional>
#include <string>

#include "app/core/pull_request_status.h"
#include "ui/foundation/change_notifier.h"
#include "ui/foundation/future.h"
#include "ui/widgets/framework.h"

namespace corvane {

struct PullRequestBadgeIdentity {
  std::string machineId;
  std::string agentId;
  std::string folder;
  std::string branch;
  bool operator==(const PullRequestBadgeIdentity&) const = default;
};

// "#12 Open".
std::string pullRequestBadgeLabel(const PullRequestStatus& pr);

class PullRequestBadge final : public ui::StatefulView {
 public:
  static constexpr Duration kRefreshEvery = std::chrono::seconds(60);
  inline static constexpr char kOpenFailed[] = "Could not open GitHub.";
  struct Args {
    PullRequestBadgeIdentity identity{};
    std::function<Future<boost::json::object>()> fetch{};
    ValueNotifier<bool>* foreground = nullptr;  // none: always in front
    // Opens a page outside; none: the browser (web addresses only).
    std::function<Future<bool>(std::string url)> open{};
    ui::Key key{};
  };
  explicit PullRequestBadge(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

}  // namespace corvane
