// The notification inbox panel: the agents that have something for the
// user, one row each. Arrows or the pointer select, Enter or a click opens
// the agent; a failed open keeps the panel with an error below the list.
//
//   make<NotificationInbox>({.inbox = [&] { return notificationInbox(src()); },
//                            .sources = {&agents, &agents.unread()},
//                            .open = [&](InboxNotification n) { return openAgent(n); },
//                            .close = [&] { menu.close(); }});
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <vector>

#include "app/screens/notification_inbox_model.h"
#include "ui/foundation/change_notifier.h"
#include "ui/foundation/future.h"
#include "ui/widgets/framework.h"

namespace corvane {

class NotificationInbox final : public ui::StatefulView {
 public:
  struct Args {
    std::function<std::vector<InboxNotification>()> inbox = nullptr;  // the current list, inbox order
    std::vector<Listenable*> sources = {};                         // a change refreshes the rows
    std::function<Future<bool>(InboxNotification)> open = nullptr;     // true: opened
    std::function<void()> close = nullptr;
    ui::Key key{"notification-inbox"};
  };
  explicit NotificationInbox(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

class AgentsState;

// The inbox over the agents state; `hasOpenedCorvane` tells the agents the
// user opened in this run.
std::vector<InboxNotification> notificationInbox(
    AgentsState& agents, const std::function<bool(const std::string&, const std::string&)>& hasOpenedCorvane);

// Opens the agent with `openAgent` and, when it opened and neither a newer
// finish nor a newer question arrived meanwhile, marks its notification read.
Future<bool> openInboxNotification(AgentsState& agents, InboxNotification n,
                                   std::function<Future<bool>(const std::string& machineId,
                                                              const std::string& agentId)> openAgent);

// The inbox as a panel at the top right of the window, over the agents
// state; returns when it closes.
Future<std::any> showNotificationInbox(ui::BuildContext& context, AgentsState& agents,
                                       std::function<bool(const std::string&, const std::string&)> hasOpenedCorvane,
                                       std::function<Future<bool>(InboxNotification)> open);

}  // namespace corvane
