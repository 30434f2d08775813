// New unread replies in the threads of one open Swarm, taken from its
// activity whenever the snapshot's activity digest moves. The first read
// after opening (or after the parts' epoch changed) only records what is
// there; later reads announce each new unread reply the person is not
// reading right now. A Swarm without activity (404) is never read again.
//
//   auto& replies = SuperTabReplyNotices::of(controller);
//   replies.onReply = [](const SuperTabReplyRow& row) { ... };
#pragma once

#include <boost/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "app/super_tabs/super_tab_single_flight.h"
#include "ui/foundation/future.h"
#include "ui/foundation/lifetime.h"

namespace corvane {

class SuperTabController;

struct SuperTabReplyRow {
  std::string id;
  std::string conversationId;
  std::string conversationTitle;
  std::string projectName;
  std::string messageId;
  std::optional<std::string> threadId;
  std::string name = "Someone";
  std::string text;

  static SuperTabReplyRow fromJson(const boost::json::object& o);
};

// What the screens tell the feed about what the person has in front of them.
struct SuperTabReadingNow {
  // The open chat is being read.
  std::function<bool()> openChatRead;
  // The thread the panel shows, opened to be shown; none otherwise.
  std::function<std::optional<std::string>()> threadShown;
  // The application is in front; none while not known yet.
  std::function<std::optional<bool>()> appResumed;
};

class SuperTabReplyNotices {
 public:
  static SuperTabReplyNotices& of(SuperTabController& owner);
  explicit SuperTabReplyNotices(SuperTabController& owner);
  ~SuperTabReplyNotices();
  void started();

  std::function<void(const SuperTabReplyRow&)> onReply;
  SuperTabReadingNow readingNow;

  bool stopped() const { return stopped_; }
  const std::optional<std::set<std::string>>& announced() const { return announced_; }

 private:
  void check();
  Future<void> readOnce();
  bool readNow(const SuperTabReplyRow& row) const;

  SuperTabController& owner_;
  std::optional<std::string> heldDigest_;
  std::optional<int64_t> heldEpoch_;
  std::optional<std::set<std::string>> announced_;
  bool stopped_ = false;
  bool disposed_ = false;
  SuperTabSingleFlight flight_;
  ListenerSubscription watch_;
  Lifetime life_;
};

}  // namespace corvane
