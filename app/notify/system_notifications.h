// System notifications: agent alerts and notices shown by the runner over
// `corvane/notifications` while the application is not in front, the
// permission the platform last reported, per-notification ordering, and
// clicked notifications' launch links turned back into their agent.
//
//   SystemNotifications& n = systemNotifications();
//   n.post(alert);                                   // an agent finished, failed, waits
//   n.postNotice({.id = "corvane-tray-notice", .title = "Corvane", .body = "…"});
//   n.openLink("corvane://notification/m1/a1");      // true: calls onTap("m1", "a1")
//
// Nothing here fails its caller: channel failures become a permission or
// are dropped. Loop thread only.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/on_off_preference.h"
#include "app/notify/agent_alert.h"
#include "ui/foundation/change_notifier.h"
#include "ui/foundation/lifetime.h"
#include "ui/services/method_channel.h"

namespace corvane {

inline constexpr char kNotificationsChannel[] = "corvane/notifications";

enum class NotificationPermission { unknown, granted, denied, unavailable };

// "granted", "denied" and "unavailable" name their value; anything else is unknown.
NotificationPermission notificationPermissionFromReply(const ui::EncodableValue& reply);

// What one notification shows and where its click leads.
struct NotificationContent {
  std::string id{};
  std::string title{};
  std::string body{};
  std::string machineId{};
  std::string agentId{};
};

// The runner's notification channel.
class WindowsSystemNotifier {
 public:
  // `messenger` null: the default messenger at each call.
  explicit WindowsSystemNotifier(ui::BinaryMessenger* messenger = nullptr) : channel_(kNotificationsChannel, messenger) {}

  bool supported() const { return true; }
  // No handler: unavailable; any other failure: unknown.
  Future<NotificationPermission> authorize();
  // Sends `show` with the content, its toast tag and its launch link.
  Future<NotificationPermission> show(NotificationContent content);
  // Sends `withdraw` with the id and its tag; failures are dropped.
  Future<void> withdraw(std::string id);
  static std::string_view deniedAdvice();

 private:
  ui::MethodChannel channel_;
};

// A notice and at most one target; when several are given the first in
// this order wins: mention, chat, message link, device.
struct NoticeTarget {
  struct TabItem {
    std::string itemId{};  // the mention or conversation id
    std::string tabId{};
  };
  std::optional<TabItem> mention{};
  std::optional<TabItem> chat{};
  std::optional<std::string> messageLink{};  // a corvane://swarm/ link
  std::optional<std::string> devicePub{};
};

struct Notice {
  std::string id{};
  std::string title{};
  std::string body{};
  NoticeTarget target{};
};

class SystemNotifications {
 public:
  using TapHandler = std::function<void(const std::string& machineId, const std::string& agentId)>;

  // `preference` (the desktop notification switch) must outlive this object.
  explicit SystemNotifications(OnOffPreference& preference, ui::BinaryMessenger* messenger = nullptr);

  bool supported() const { return notifier_.supported(); }
  ValueNotifier<NotificationPermission>& permission() { return permission_; }

  // Shows an agent alert; the result is the show's answer, unknown when
  // nothing was sent (switched off, unsupported, or unavailable).
  Future<NotificationPermission> post(const AgentAlert& alert);
  Future<NotificationPermission> postNotice(const Notice& notice);
  // Removes the agent's notification, after whatever is pending for it.
  Future<void> withdraw(const std::string& machineId, const std::string& agentId);
  // Stores the switch and, when turning on, asks for permission.
  Future<void> setEnabled(bool enabled);

  void setOnTap(TapHandler handler) { onTap_ = std::move(handler); }
  // Handles a launch link the runner passed on; false when it is not a
  // notification link.
  bool openLink(std::string_view link);

  static std::string idFor(const std::string& machineId, const std::string& agentId);

 private:
  bool mayShow() const;
  Future<NotificationPermission> showInOrder(NotificationContent content);
  // Runs `op` after the last operation started for `id`; drops its failure.
  Future<void> inOrder(const std::string& id, std::function<Future<void>()> op);

  OnOffPreference& preference_;
  WindowsSystemNotifier notifier_{};
  ValueNotifier<NotificationPermission> permission_{NotificationPermission::unknown};
  std::map<std::string, Future<void>> lastById_{};
  TapHandler onTap_{};
  Lifetime lifetime_{};
};

// The process-wide instance over `desktopNotificationStore()`.
SystemNotifications& systemNotifications();

}  // namespace corvane
