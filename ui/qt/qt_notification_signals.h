// Receives the desktop notification service's signals on the session bus:
// a click on one of our notifications (ActionInvoked) and its end
// (NotificationClosed). Qt's D-Bus delivers signals only to slots, so this
// is the one class of the folder that goes through moc.
//
//   QtNotificationSignals signals_;
//   signals_.onAction = [](uint32_t id, const QString& key) { … };
//   signals_.listen(QDBusConnection::sessionBus());
//
// Qt's thread only.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

namespace corvane::ui {

class QtNotificationSignals final : public QObject {
  Q_OBJECT

 public:
  std::function<void(uint32_t id, const QString& actionKey)> onAction;
  std::function<void(uint32_t id, uint32_t reason)> onClosed;

  // Subscribes once, to signals sent by the owner of the service name only.
  bool listen(QDBusConnection bus);
  bool listening() const { return listening_; }

 public Q_SLOTS:
  void actionInvoked(uint id, const QString& actionKey);
  void notificationClosed(uint id, uint reason);

 private:
  bool listening_ = false;
};

}  // namespace corvane::ui
