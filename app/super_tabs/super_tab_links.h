// Message and file links of one open Swarm: a message link hands the
// linked message to the conversation view, which takes it once; a file
// link reads one attachment's record.
//
//   auto& links = SuperTabLinks::of(controller);
//   links.openMessageLink({"t1", "c1", "m1"});
//   if (auto target = links.takePendingMessage()) ...
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "app/super_tabs/super_tab_message.h"
#include "ui/foundation/change_notifier.h"
#include "ui/foundation/clock.h"
#include "ui/foundation/future.h"
#include "ui/foundation/lifetime.h"

namespace corvane {

class SuperTabController;

// A link to a message of a Swarm.
struct SwarmMessageLink {
  std::string tabId;
  std::string conversationId;
  std::string messageId;
};

class SuperTabLinks : public ChangeNotifier {
 public:
  static SuperTabLinks& of(SuperTabController& owner);
  explicit SuperTabLinks(SuperTabController& owner);
  ~SuperTabLinks() override;
  void started();

  // False when the link is for another Swarm; otherwise the message waits
  // for the view and the listeners are told.
  bool openMessageLink(const SwarmMessageLink& link);
  const std::optional<std::pair<std::string, std::string>>& pendingMessage() const { return pending_; }
  // The waiting (conversation, message), cleared.
  std::optional<std::pair<std::string, std::string>> takePendingMessage();
  // The message a link shows here: none when it cannot be shown (another
  // Swarm, no state, a conversation shown inside its lead chat, a missing
  // message or a delivery hold, a quote that gave up); a result holding
  // none while it is fetched (a conversation the state lacks has its group
  // read, at most once a minute).
  std::optional<std::optional<SuperTabMessage>> linkTarget(const SwarmMessageLink& link);
  static constexpr Duration kLinkLoadEvery = std::chrono::seconds(60);
  // One attachment's record; fails with the Swarm call's failure.
  Future<SuperTabAttachment> readFileLink(std::string conversationId, std::string messageId,
                                          std::string attachmentId);

 private:
  SuperTabController& owner_;
  Lifetime life_;
  std::optional<std::pair<std::string, std::string>> pending_;
  std::map<std::string, MonoTime> linkLoadAt_;
  std::set<std::string> linkLoads_;
};

}  // namespace corvane
