#include "ui/qt/qt_notification_signals.h"

#include "ui/qt/qt_native_runner.h"

namespace corvane::ui {

bool QtNotificationSignals::listen(QDBusConnection bus) {
  if (listening_) return true;
  if (!bus.isConnected()) return false;
  const QString service = QString::fromLatin1(kNotificationServiceName);
  const QString path = QStringLiteral("/org/freedesktop/Notifications");
  const bool action = bus.connect(service, path, service, QStringLiteral("ActionInvoked"), this,
                                  SLOT(actionInvoked(uint, QString)));
  const bool closed = bus.connect(service, path, service, QStringLiteral("NotificationClosed"), this,
                                  SLOT(notificationClosed(uint, uint)));
  listening_ = action && closed;
  return listening_;
}

void QtNotificationSignals::actionInvoked(uint id, const QString& actionKey) {
  if (onAction) onAction(id, actionKey);
}

void QtNotificationSignals::notificationClosed(uint id, uint reason) {
  if (onClosed) onClosed(id, reason);
}

}  // namespace corvane::ui
