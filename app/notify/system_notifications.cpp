#include "app/notify/system_notifications.h"

#include "app/notify/notification_link.h"

namespace corvane {

NotificationPermission notificationPermissionFromReply(const ui::EncodableValue& reply) {
  const std::string* text = reply.asString();
  if (!text) return NotificationPermission::unknown;
  if (*text == "granted") return NotificationPermission::granted;
  if (*text == "denied") return NotificationPermission::denied;
  if (*text == "unavailable") return NotificationPermission::unavailable;
  return NotificationPermission::unknown;
}

namespace {

Future<NotificationPermission> askPermission(ui::MethodChannel& channel, std::string method,
                                             ui::EncodableValue arguments) {
  try {
    auto call = channel.invokeMethod(std::move(method), std::move(arguments));
    ui::EncodableValue reply = co_await call;
    co_return notificationPermissionFromReply(reply);
  } catch (const ui::MissingPluginException&) {
    co_return NotificationPermission::unavailable;
  } catch (...) {
    co_return NotificationPermission::unknown;
  }
}

}  // namespace

Future<NotificationPermission> WindowsSystemNotifier::authorize() {
  return askPermission(channel_, "authorize", ui::EncodableValue());
}

Future<NotificationPermission> WindowsSystemNotifier::show(NotificationContent content) {
  std::string tag = windowsToastTag(content.id);
  std::string launch = NotificationLink{content.machineId, content.agentId}.build();
  ui::EncodableMap args{{"id", content.id},
                        {"title", content.title},
                        {"body", content.body},
                        {"machineId", content.machineId},
                        {"agentId", content.agentId},
                        {"tag", std::move(tag)},
                        {"launch", std::move(launch)}};
  return askPermission(channel_, "show", std::move(args));
}

Future<void> WindowsSystemNotifier::withdraw(std::string id) {
  try {
    std::string tag = windowsToastTag(id);
    auto call = channel_.invokeMethod("withdraw", ui::EncodableMap{{"id", std::move(id)}, {"tag", std::move(tag)}});
    co_await call;
  } catch (...) {
    // A withdraw that does not arrive leaves a stale toast, nothing worse.
  }
}

std::string_view WindowsSystemNotifier::deniedAdvice() {
  return "Allow it in Windows Settings \u25B8 System \u25B8 Notifications \u25B8 Corvane.";
}

SystemNotifications::SystemNotifications(OnOffPreference& preference, ui::BinaryMessenger* messenger)
    : preference_(preference), notifier_(messenger) {}

std::string SystemNotifications::idFor(const std::string& machineId, const std::string& agentId) {
  return "corvane-agent:" + machineId + "/" + agentId;
}

bool SystemNotifications::mayShow() const {
  return preference_.value() && supported() && permission_.value() != NotificationPermission::unavailable;
}

namespace {

Future<void> afterPrevious(std::optional<Future<void>> previous, std::function<Future<void>()> op) {
  if (previous) {
    try {
      co_await *previous;
    } catch (...) {
    }
  }
  try {
    auto running = op();
    co_await running;
  } catch (...) {
  }
}

std::string_view alertBody(AlertKind kind) {
  switch (kind) {
    case AlertKind::done:
      return "Finished";
    case AlertKind::failed:
      return "Failed";
    case AlertKind::needsYou:
      return "Waiting on you";
  }
  return "Finished";
}

}  // namespace

Future<void> SystemNotifications::inOrder(const std::string& id, std::function<Future<void>()> op) {
  std::optional<Future<void>> previous;
  if (auto it = lastById_.find(id); it != lastById_.end()) previous = it->second;
  Future<void> run = afterPrevious(std::move(previous), std::move(op));
  lastById_[id] = run;
  run.onComplete(lifetime_.guard([this, id, run] {
    auto it = lastById_.find(id);
    if (it != lastById_.end() && it->second.state() == run.state()) lastById_.erase(it);
  }));
  return run;
}

Future<NotificationPermission> SystemNotifications::showInOrder(NotificationContent content) {
  Completer<NotificationPermission> answer;
  const std::string id = content.id;
  inOrder(id, [this, content = std::move(content), answer]() mutable -> Future<void> {
    return [](SystemNotifications* self, NotificationContent content,
              Completer<NotificationPermission> answer) -> Future<void> {
      NotificationPermission reply = NotificationPermission::unknown;
      try {
        auto shown = self->notifier_.show(std::move(content));
        reply = co_await self->lifetime_.guard(std::move(shown));
      } catch (...) {
      }
      if (reply != NotificationPermission::unknown) self->permission_.setValue(reply);
      answer.complete(reply);
    }(this, std::move(content), answer);
  });
  return answer.future();
}

Future<NotificationPermission> SystemNotifications::post(const AgentAlert& alert) {
  if (!mayShow()) return Future<NotificationPermission>::ready(NotificationPermission::unknown);
  return showInOrder({.id = idFor(alert.machineId, alert.agentId),
                      .title = alert.name,
                      .body = std::string(alertBody(alert.kind)),
                      .machineId = alert.machineId,
                      .agentId = alert.agentId});
}

Future<NotificationPermission> SystemNotifications::postNotice(const Notice& notice) {
  if (!mayShow()) return Future<NotificationPermission>::ready(NotificationPermission::unknown);
  NotificationContent content{.id = notice.id, .title = notice.title, .body = notice.body};
  const NoticeTarget& t = notice.target;
  if (t.mention) {
    content.machineId = "@mention";
    content.agentId = t.mention->tabId + "/" + t.mention->itemId;
  } else if (t.chat) {
    content.machineId = "@chat";
    content.agentId = t.chat->tabId + "/" + t.chat->itemId;
  } else if (t.messageLink) {
    content.machineId = "@message";
    content.agentId = *t.messageLink;
  } else if (t.devicePub) {
    content.machineId = "@device";
    content.agentId = *t.devicePub;
  }
  return showInOrder(std::move(content));
}

Future<void> SystemNotifications::withdraw(const std::string& machineId, const std::string& agentId) {
  if (!supported()) return readyVoid();
  std::string id = idFor(machineId, agentId);
  return inOrder(id, [this, id] { return notifier_.withdraw(id); });
}

Future<void> SystemNotifications::setEnabled(bool enabled) {
  auto stored = preference_.set(enabled);
  co_await lifetime_.guard(std::move(stored));
  if (!enabled) co_return;
  auto asked = notifier_.authorize();
  NotificationPermission answer = co_await lifetime_.guard(std::move(asked));
  permission_.setValue(answer);
}

bool SystemNotifications::openLink(std::string_view link) {
  auto parsed = NotificationLink::parse(link);
  if (!parsed) return false;
  if (parsed->machineId.empty()) return true;
  if (!parsed->agentId.empty() && onTap_) onTap_(parsed->machineId, parsed->agentId);
  return true;
}

SystemNotifications& systemNotifications() {
  static SystemNotifications instance(desktopNotificationStore());
  return instance;
}

}  // namespace corvane
