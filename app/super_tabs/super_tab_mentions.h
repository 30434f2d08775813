// The mentions of the signed-in person in one open Swarm, waiting and
// earlier. The feed follows its controller's state reads: it reads both
// lists again when the snapshot's waiting count or digest moved (or the
// parts' epoch changed) and announces each mention that newly waits. One
// read runs at a time; asking during a read reads once more after it.
//
//   auto& mentions = SuperTabMentions::of(controller);
//   mentions.onMention = [](const SuperTabMention& m) { ... };
//   for (const auto& m : mentions.waiting()) ...
#pragma once

#include <boost/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/super_tabs/super_tab_single_flight.h"
#include "ui/foundation/change_notifier.h"
#include "ui/foundation/clock.h"
#include "ui/foundation/future.h"
#include "ui/foundation/lifetime.h"

namespace corvane {

class SuperTabController;

struct SuperTabMention {
  std::string id;
  std::string projectId;
  std::string projectName;
  std::string conversationId;
  std::string conversationTitle;
  std::string messageId;
  std::optional<std::string> leadId;
  std::string leadName = "Lead";
  std::string text;
  std::optional<WallTime> createdAt;
  std::optional<std::string> resolvedBy;
  std::optional<std::string> threadId;
  std::optional<int64_t> messageSequence;

  static SuperTabMention fromJson(const boost::json::object& o);
};

// Equal length and, in order, the same shown fields (not the thread or
// the message sequence).
bool superTabSameMentions(const std::vector<SuperTabMention>& a, const std::vector<SuperTabMention>& b);
// Whether a mention still counts as unread: not once resolved by "read" or
// "done"; with its message's sequence in a known conversation, while the
// read mark (of its thread, when it has one) is below it; else while it is
// not resolved.
bool superTabMentionUnread(const SuperTabController& controller, const SuperTabMention& mention);
// The unread mentions of both of the controller's lists.
int64_t superTabUnreadMentions(SuperTabController& controller);

class SuperTabMentions : public ChangeNotifier {
 public:
  static constexpr const char* kReadFailed = "Could not load notifications. Try again.";

  static SuperTabMentions& of(SuperTabController& owner);
  explicit SuperTabMentions(SuperTabController& owner);
  ~SuperTabMentions() override;
  void started();

  // Called for each mention that newly waits.
  std::function<void(const SuperTabMention&)> onMention;

  // Asks for a read; joins the running one.
  Future<void> load();
  // Ids not to announce again; none does nothing.
  void seen(const std::optional<std::set<std::string>>& ids);
  // Whether mention `id` still waits now; never fails.
  Future<bool> waitingNow(std::string id);

  const std::vector<SuperTabMention>& waiting() const { return waiting_; }
  const std::vector<SuperTabMention>& earlier() const { return earlier_; }
  const std::optional<std::string>& error() const { return error_; }
  const std::optional<std::set<std::string>>& announced() const { return announced_; }

 private:
  void check();
  Future<void> readOnce();
  Future<std::vector<SuperTabMention>> list(std::string state);

  SuperTabController& owner_;
  std::vector<SuperTabMention> waiting_;
  std::vector<SuperTabMention> earlier_;
  std::optional<std::string> error_;
  std::optional<int64_t> heldCount_;
  std::optional<std::string> heldDigest_;
  int64_t heldChangeTime_ = -1;
  std::optional<int64_t> heldEpoch_;
  std::optional<std::set<std::string>> announced_;
  int64_t readsStarted_ = 0;
  int64_t newestApplied_ = 0;
  SuperTabSingleFlight flight_;
  ListenerSubscription watch_;
  Lifetime life_;
};

}  // namespace corvane
