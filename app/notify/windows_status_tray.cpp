#include "app/notify/windows_status_tray.h"

#include <boost/json.hpp>

namespace corvane {

namespace internal {

namespace {

boost::json::value jsonOf(const ui::EncodableValue& v) {
  return std::visit(
      [](const auto& x) -> boost::json::value {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return nullptr;
        } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, int32_t> ||
                             std::is_same_v<T, int64_t> || std::is_same_v<T, double>) {
          return boost::json::value(x);
        } else if constexpr (std::is_same_v<T, std::string>) {
          return boost::json::value(x);
        } else if constexpr (std::is_same_v<T, ui::EncodableList>) {
          boost::json::array out;
          for (const auto& e : x) out.push_back(jsonOf(e));
          return out;
        } else if constexpr (std::is_same_v<T, ui::EncodableMap>) {
          boost::json::object out;
          for (const auto& [k, e] : x) {
            const std::string key = k.asString() ? *k.asString() : jsonTextOf(k);
            out[key] = jsonOf(e);
          }
          return out;
        } else {
          boost::json::array out;
          for (const auto& e : x) out.push_back(boost::json::value(e));
          return out;
        }
      },
      v.variant());
}

}  // namespace

std::string jsonTextOf(const ui::EncodableValue& value) { return boost::json::serialize(jsonOf(value)); }

}  // namespace internal

WindowsStatusTray::WindowsStatusTray(SystemNotifications& notifications, OnOffPreference& trayNotice,
                                     ui::BinaryMessenger* messenger)
    : notifications_(notifications), trayNotice_(trayNotice), channel_(kStatusMenuChannel, messenger) {}

void WindowsStatusTray::install() {
  if (installed_) return;
  installed_ = true;
  channel_.setMethodCallHandler(
      lifetime_.guard([this](const ui::MethodCall& call) { return handle(call); },
                      Future<ui::EncodableValue>::ready(ui::EncodableValue())));
}

Future<ui::EncodableValue> WindowsStatusTray::handle(const ui::MethodCall& call) {
  if (call.method == "selected") {
    if (const auto* entry = call.arguments.get<ui::EncodableMap>(); entry && onSelected_) onSelected_(*entry);
  } else if (call.method == "openApp") {
    if (reveal_) {
      auto revealing = reveal_();
      co_await lifetime_.guard(std::move(revealing));
    }
  } else if (call.method == "hidden") {
    auto notice = noticeOnce();
    co_await lifetime_.guard(std::move(notice));
  }
  co_return ui::EncodableValue();
}

namespace {

Future<void> sendIgnoringMissingHandler(ui::MethodChannel& channel, std::string method, ui::EncodableValue args) {
  try {
    auto call = channel.invokeMethod(std::move(method), std::move(args));
    co_await call;
  } catch (const ui::MissingPluginException&) {
    // No tray on this platform.
  }
}

}  // namespace

Future<void> WindowsStatusTray::update(ui::EncodableList entries, ui::EncodableList workingEntries,
                                       bool workspaceAvailable) {
  ui::EncodableMap menu{{"entries", std::move(entries)},
                        {"workingEntries", std::move(workingEntries)},
                        {"workspaceAvailable", workspaceAvailable}};
  std::string text = internal::jsonTextOf(menu);
  if (lastMenu_ == text) return readyVoid();
  lastMenu_ = std::move(text);
  return sendIgnoringMissingHandler(channel_, "update", std::move(menu));
}

Future<void> WindowsStatusTray::clear() { return update({}, {}, false); }

Future<void> WindowsStatusTray::quit() { return sendIgnoringMissingHandler(channel_, "quit", ui::EncodableValue()); }

Future<void> WindowsStatusTray::noticeOnce() {
  if (noticeInFlight_) return *noticeInFlight_;
  Future<void> run = showNotice();
  if (!run.isComplete()) {
    noticeInFlight_ = run;
    run.onComplete(lifetime_.guard([this, run] {
      if (noticeInFlight_ && noticeInFlight_->state() == run.state()) noticeInFlight_.reset();
    }));
  }
  return run;
}

Future<void> WindowsStatusTray::showNotice() {
  auto loading = trayNotice_.load();
  co_await lifetime_.guard(std::move(loading));
  if (trayNotice_.value()) co_return;
  auto posting =
      notifications_.postNotice({.id = kTrayNoticeId, .title = "Corvane", .body = "Corvane is still running in the tray."});
  NotificationPermission answer = co_await lifetime_.guard(std::move(posting));
  if (answer != NotificationPermission::granted) co_return;
  try {
    auto storing = trayNotice_.set(true);
    co_await lifetime_.guard(std::move(storing));
  } catch (...) {
    // Kept on in memory; a later start may show the notice once more.
  }
}

WindowsStatusTray& windowsStatusTray() {
  static TrayNoticeStore trayNotice;
  static WindowsStatusTray instance(systemNotifications(), trayNotice);
  return instance;
}

Future<void> quitCorvane() { return windowsStatusTray().quit(); }

}  // namespace corvane
