// The signed-in person's message reminders in one open Swarm that have come
// due. The feed reads again when the snapshot's reminders digest or the
// parts' epoch moves, or when the next due time the service named comes;
// failed reads retry after 5, 15, 30, then 60 s. Reminders that newly came
// due (and were not due before the feed began) are announced once each.
//
//   auto& reminders = SuperTabReminders::of(controller);
//   reminders.onDue = [](const SuperTabReminder& r) { ... };
//   co_await reminders.set(message, at);
#pragma once

#include <boost/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/super_tabs/super_tab_message.h"
#include "app/super_tabs/super_tab_single_flight.h"
#include "ui/foundation/change_notifier.h"
#include "ui/foundation/clock.h"
#include "ui/foundation/future.h"
#include "ui/foundation/lifetime.h"
#include "ui/foundation/loop.h"

namespace corvane {

class SuperTabController;

struct SuperTabReminder {
  std::string id;
  std::string conversationId;
  std::string conversationTitle;
  std::string messageId;
  std::optional<std::string> name;
  std::string text;
  WallTime dueAt;

  static SuperTabReminder fromJson(const boost::json::object& o);
  // The id, "@" and the due time in UTC; a moved reminder has a new key.
  std::string key() const;
};

// UTC ISO 8601 with milliseconds (microseconds when it has them) and "Z".
std::string superTabReminderTime(WallTime at);

class SuperTabReminders : public ChangeNotifier {
 public:
  static SuperTabReminders& of(SuperTabController& owner);
  explicit SuperTabReminders(SuperTabController& owner);
  ~SuperTabReminders() override;
  void started();

  // Called for each reminder that newly came due.
  std::function<void(const SuperTabReminder&)> onDue;

  Future<void> load();
  // Sets a reminder on `message` for `at`; true when the service took it.
  Future<bool> set(SuperTabMessage message, WallTime at);
  // Clears a due reminder: gone from `due` at once, back on the next read
  // while the clearing failed.
  Future<void> open(SuperTabReminder reminder);
  void dispose() override;

  const std::vector<SuperTabReminder>& due() const { return due_; }
  const std::optional<WallTime>& next() const { return next_; }
  int failures() const { return failures_; }

 private:
  void check();
  Future<void> readOnce();
  void scheduleAt(std::optional<WallTime> at);
  void retry();
  std::string reminderPath(const std::string& conversationId, const std::string& messageId) const;

  SuperTabController& owner_;
  std::vector<SuperTabReminder> due_;
  std::optional<std::string> heldDigest_;
  std::optional<int64_t> heldEpoch_;
  Timer timer_;
  std::optional<WallTime> next_;
  int failures_ = 0;
  std::set<std::string> announced_;
  WallTime createdAt_;
  bool disposed_ = false;
  SuperTabSingleFlight flight_;
  ListenerSubscription watch_;
  Lifetime life_;
};

}  // namespace corvane
