// The tasks shipped lately, for the backlog view: read project by project
// from the Swarm's dormant groups, page by page (at most 40 pages each),
// newest first, until a page holds only groups changed before the asked
// time. One read at a time; a project that failed is tried again by the
// next read. Forgotten when the Swarm is taken away or its parts load
// anew (then read again from the same time).
//
//   auto& closed = SuperTabClosedWork::of(controller);
//   closed.readClosedShipped(now - std::chrono::days(7)).ignore();
//   for (const auto& task : closed.closedShipped()) ...
#pragma once

#include <boost/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/super_tabs/super_tab_conversation.h"
#include "ui/foundation/change_notifier.h"
#include "ui/foundation/clock.h"
#include "ui/foundation/future.h"
#include "ui/foundation/lifetime.h"

namespace corvane {

class SuperTabController;

// One page of a project's closed groups.
struct SuperTabClosedPage {
  // Each group's conversation, in the page's order.
  std::vector<SuperTabConversation> groups;
  // The next page's cursor; none when the project's pages end here.
  std::optional<std::string> next;
  // The last group's `changedAt` (milliseconds), when a number.
  std::optional<double> lastChangedAt;
};

// Fails with "Invalid Swarm response." for anything but a list of groups
// whose `data` are conversations and a text or null `next`.
SuperTabClosedPage superTabClosedPage(const boost::json::value& answer);

class SuperTabClosedWork : public ChangeNotifier {
 public:
  static constexpr int kMaxPages = 40;
  static constexpr const char* kSomeFailed = "Some shipped tasks could not be read.";

  static SuperTabClosedWork& of(SuperTabController& owner);
  explicit SuperTabClosedWork(SuperTabController& owner);
  ~SuperTabClosedWork() override;
  void started();

  // Reads the tasks shipped since `since`; joins a running read.
  Future<void> readClosedShipped(WallTime since);
  std::vector<SuperTabConversation> closedShipped() const;
  // Raised at every change of the closed work; listeners are told.
  int64_t closedRevision() const { return revision_; }
  // A project's closed work could not be read; asking again retries it.
  bool closedShippedFailed() const { return failed_; }

 private:
  Future<void> readAll(WallTime since, int64_t turn);
  Future<void> readProject(std::string projectId, WallTime since, int64_t turn);
  void forget();
  void check();
  void raise();
  bool gone(int64_t turn) const;

  SuperTabController& owner_;
  Lifetime life_;
  ListenerSubscription watch_;
  std::map<std::string, SuperTabConversation> shipped_;
  std::set<std::string> projects_;
  int64_t revision_ = 0;
  bool failed_ = false;
  std::optional<Future<void>> reading_;
  std::optional<WallTime> since_;
  int64_t turn_ = 0;
  int64_t fullLoads_ = 0;
  bool takenAway_ = false;
};

}  // namespace corvane
