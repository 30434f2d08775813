// The notification inbox's rows and rules: which agents have something for
// the user (an unread finish or failure, a question not yet read), how an
// open panel keeps its rows in place while the list changes, how the
// keyboard selection moves, and each row's status text, glyph and colour.
//
//   std::vector<InboxNotification> rows = notificationInbox(src);
//   shown = mergeInboxRows(shown, rows);
//   selected = movedInboxSelection(shown, selected, +1);
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/state/activity_state.h"
#include "app/state/agent_unread.h"
#include "app/state/session_list.h"
#include "app/state/status_menu.h"

namespace corvane {

// What the inbox reads of the application state.
struct NotificationInboxSource {
  const std::vector<SessionMachine>* machines = nullptr;  // the machine table
  std::vector<CorvaneSession> sessions = {};               // corvaneSessions, default options
  const AgentUnread* unread = nullptr;
  std::function<std::optional<PendingQuestion>(const std::string& machineId, const std::string& agentId)>
      questionFor = nullptr;
  std::function<bool(const std::string& machineId, const std::string& agentId)> questionNotificationRead = nullptr;
};

// In inbox order: the unread marks newest first, then the unread questions
// of agents that are not stopped (an agent already listed keeps its place).
std::vector<InboxNotification> notificationInbox(const NotificationInboxSource& src);

// The rows already shown that still exist, in their order with their new
// content, then the new ones in inbox order.
std::vector<InboxNotification> mergeInboxRows(const std::vector<InboxNotification>& shown,
                                              const std::vector<InboxNotification>& fresh);

// The selection after moving by `delta` (+1 or -1); unchanged for an empty
// list. Without a selection +1 takes the first row and -1 the last.
std::optional<std::string> movedInboxSelection(const std::vector<InboxNotification>& rows,
                                               const std::optional<std::string>& selected, int delta);

// The scroll offset that shows row `index` with the least jump; `offset`
// when it shows already.
double inboxScrollFor(int index, double rowExtent, double offset, double viewport, double maxExtent);

inline constexpr const char* kInboxOpenFailed = "Could not open this corvane. Try again.";

// "Opening…" while opening; else "Needs input", "Failed" or "Finished",
// followed by " · " and the reason when it cannot be opened.
std::string inboxStatusText(const InboxNotification& n, bool opening);
CorvaneActivity inboxStatusActivity(const InboxNotification& n, bool opening);
// `error` and `secondary` are the theme's colours.
uint32_t inboxStatusColor(CorvaneActivity status, bool dark, uint32_t error, uint32_t secondary);

}  // namespace corvane
