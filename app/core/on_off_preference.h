// A stored on/off switch: a change-notifying boolean kept as the text `on`
// or `off` under one key of the per-user state document.
//
//   AlertSoundStore& sounds = alertSoundStore();
//   co_await sounds.load();                       // before the first frame
//   if (sounds.value()) play();
//   co_await sounds.set(false);                   // writes "off"
//
// Writes reach the store in the order the values were set. Loop thread only.
#pragma once

#include <optional>
#include <string>

#include "app/core/corvane_file_store.h"
#include "ui/foundation/controller.h"

namespace corvane {

class OnOffPreference : public Controller {
 public:
  // `store` must outlive this object's pending writes.
  explicit OnOffPreference(std::string key, LocalKeyValueStore& store = CorvaneFileStore::shared());

  const std::string& key() const { return key_; }
  // False until loaded or set.
  bool value() const { return value_; }

  // Reads the key: on only for the exact text `on`; any failure counts as off.
  // Listeners are told when the value changes.
  Future<void> load();
  // Sets the value at once (telling listeners) and queues its write behind
  // the pending one; the result completes when it is stored and carries a
  // failed write. Setting the current value writes nothing and returns the
  // pending write.
  Future<void> set(bool on);

 private:
  std::string key_;
  LocalKeyValueStore& store_;
  bool value_ = false;
  std::optional<Future<void>> pending_;
};

// A preference whose key is fixed by its type.
template <const char* Key>
class KeyedOnOffPreference final : public OnOffPreference {
 public:
  explicit KeyedOnOffPreference(LocalKeyValueStore& store = CorvaneFileStore::shared())
      : OnOffPreference(Key, store) {}
};

inline constexpr char kTrayNoticeShownKey[] = "app_tray_notice_shown";
inline constexpr char kAlertSoundsKey[] = "app_alert_sounds";
inline constexpr char kScreenAlertsKey[] = "app_screen_alerts";
inline constexpr char kDesktopNotificationsKey[] = "app_desktop_notifications";
inline constexpr char kNotificationsOfferedKey[] = "app_notifications_offered";

// The "still running in the tray" notice has been shown.
using TrayNoticeStore = KeyedOnOffPreference<kTrayNoticeShownKey>;
// Play alert sounds.
using AlertSoundStore = KeyedOnOffPreference<kAlertSoundsKey>;
// Show in-window agent alerts.
using ScreenAlertStore = KeyedOnOffPreference<kScreenAlertsKey>;
// Show system notifications.
using DesktopNotificationStore = KeyedOnOffPreference<kDesktopNotificationsKey>;
// The offer to turn on system notifications has been made.
using NotificationOfferStore = KeyedOnOffPreference<kNotificationsOfferedKey>;

// The process-wide instances on the shared store, made on first use.
AlertSoundStore& alertSoundStore();
ScreenAlertStore& screenAlertStore();
DesktopNotificationStore& desktopNotificationStore();
NotificationOfferStore& notificationOfferStore();

}  // namespace corvane
