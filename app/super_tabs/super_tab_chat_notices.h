// The chat notices of one open Swarm: for a chat set to notify on every
// message, new messages above the person's read mark that are not all
// their own are told once per newest sequence. What a chat held when the
// watcher first saw it is not told. Made on first use, ends with its
// controller.
//
//   SuperTabChatNotices::of(controller).onChat = [](const auto& chat, int64_t newest) { ... };
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "app/super_tabs/super_tab_conversation.h"
#include "ui/foundation/future.h"
#include "ui/foundation/lifetime.h"

namespace corvane {

class SuperTabController;

class SuperTabChatNotices {
 public:
  static SuperTabChatNotices& of(SuperTabController& owner);
  explicit SuperTabChatNotices(SuperTabController& owner);
  ~SuperTabChatNotices();
  void started();

  // The chat and the sequence of its newest main-chat message.
  std::function<void(const SuperTabConversation&, int64_t newest)> onChat;

 private:
  void check();
  Future<void> tell(SuperTabConversation chat, int64_t mark, int64_t newest);

  SuperTabController& owner_;
  // The newest sequence of each chat already seen.
  std::map<std::string, int64_t> seen_;
  ListenerSubscription watch_;
  Lifetime life_;
};

}  // namespace corvane
