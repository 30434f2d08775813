#include "app/core/on_off_preference.h"

namespace corvane {

namespace {

constexpr char kOn[] = "on";
constexpr char kOff[] = "off";

// The write waits for the previous one however it ended, so one failed write
// does not swallow the values set after it.
Future<void> writeAfter(std::optional<Future<void>> previous, LocalKeyValueStore& store, std::string key,
                        std::string text) {
  if (previous) {
    try {
      co_await *previous;
    } catch (...) {
      // Reported to the caller of the earlier set().
    }
  }
  co_await store.write(std::move(key), std::move(text));
}

}  // namespace

OnOffPreference::OnOffPreference(std::string key, LocalKeyValueStore& store)
    : key_(std::move(key)), store_(store) {}

Future<void> OnOffPreference::load() {
  bool on = false;
  try {
    auto reading = store_.read(key_);
    std::optional<std::string> stored = co_await guard(std::move(reading));
    on = stored && *stored == kOn;
  } catch (...) {
    on = false;
  }
  if (on != value_) {
    value_ = on;
    notifyListeners();
  }
}

Future<void> OnOffPreference::set(bool on) {
  if (on == value_) return pending_ ? *pending_ : readyVoid();
  value_ = on;
  notifyListeners();
  Future<void> write = writeAfter(pending_, store_, key_, on ? kOn : kOff);
  pending_ = write;
  return write;
}

namespace {
template <class T>
T& processWide() {
  static T instance;
  return instance;
}
}  // namespace

AlertSoundStore& alertSoundStore() { return processWide<AlertSoundStore>(); }
ScreenAlertStore& screenAlertStore() { return processWide<ScreenAlertStore>(); }
DesktopNotificationStore& desktopNotificationStore() { return processWide<DesktopNotificationStore>(); }
NotificationOfferStore& notificationOfferStore() { return processWide<NotificationOfferStore>(); }

}  // namespace corvane
