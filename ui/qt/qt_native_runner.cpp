#include "ui/qt/qt_native_runner.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDateTime>
#include <QFontDatabase>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <deque>

#include "ui/qt/qt_notification_signals.h"

namespace corvane::ui {

namespace {

constexpr char kClipboardChannel[] = "corvane/clipboard_image";
constexpr char kFontsChannel[] = "corvane/fonts";
constexpr char kStatusMenuChannel[] = "corvane/status_menu";
constexpr char kNotificationsChannel[] = "corvane/notifications";
constexpr char kCommunityLinksChannel[] = "corvane/community_links";
constexpr char kNotificationLaunchBase[] = "corvane://notification";
constexpr char kNotificationsPath[] = "/org/freedesktop/Notifications";

Future<EncodableValue> answered(EncodableValue v) { return Future<EncodableValue>::ready(std::move(v)); }

std::vector<uint8_t> pngOf(const QImage& image) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return {out.begin(), out.end()};
}

// A text argument of a map; anything else counts as absent.
std::optional<std::string> textArg(const EncodableValue& args, const char* key) {
  const EncodableValue* v = args.find(EncodableValue(key));
  if (!v || !v->asString()) return std::nullopt;
  return *v->asString();
}

bool validTag(const std::optional<std::string>& tag) { return tag && !tag->empty() && tag->size() <= 64; }

// The launch link as given when it is at most 240 bytes and begins with
// "corvane://notification"; else that prefix alone.
std::string launchLinkOf(const std::optional<std::string>& launch) {
  const std::string_view base = kNotificationLaunchBase;
  if (launch && launch->size() <= 240 && launch->starts_with(base)) return *launch;
  return std::string(base);
}

// 11 to 240 bytes beginning with "corvane://" in any letter case.
bool acceptedLink(const std::string& text) {
  if (text.size() < 11 || text.size() > 240) return false;
  const std::string_view scheme = "corvane://";
  for (size_t i = 0; i < scheme.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != scheme[i]) return false;
  }
  return true;
}

// The menu text of an entry's title: line breaks and tabs become spaces,
// more than 60 units end in "…", "&" is shown as itself.
QString menuLabel(const std::string& title) {
  QString text = QString::fromStdString(title);
  for (QChar& c : text)
    if (c == u'\t' || c == u'\n' || c == u'\r') c = u' ';
  if (text.size() > 60) {
    qsizetype keep = text.at(58).isHighSurrogate() ? 58 : 59;
    text = text.left(keep) + QString::fromUtf8("\u2026");
  }
  text.replace(u'&', QStringLiteral("&&"));
  return text;
}

// "now" (ready) or seconds, then minutes, hours, days; empty without a time.
QString entryAge(const EncodableValue& entry, bool ready) {
  const EncodableValue* at = entry.find(EncodableValue(ready ? "receivedAt" : "startedAt"));
  const std::optional<int64_t> millis = at ? at->asInt() : std::nullopt;
  if (!millis || *millis <= 0) return {};
  const int64_t seconds = std::max<int64_t>(0, (QDateTime::currentMSecsSinceEpoch() - *millis) / 1000);
  if (seconds < 60) return ready ? QStringLiteral("now") : QString::number(seconds) + "s";
  if (seconds < 3600) return QString::number(seconds / 60) + "m";
  if (seconds < 86400) return QString::number(seconds / 3600) + "h";
  return QString::number(seconds / 86400) + "d";
}

QIcon trayIcon() {
  QIcon icon = QApplication::windowIcon();
  if (!icon.isNull()) return icon;
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(0x5B, 0x7C, 0xFA));
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(2, 2, 28, 28);
  return QIcon(pixmap);
}

}  // namespace

struct QtNativeRunner::Impl {
  Impl(PlatformMessenger& app, QtNativeRunnerHooks hooks) : app(app), hooks(std::move(hooks)) {}
  ~Impl() {
    delete tray.data();
    delete menu.data();
  }

  PlatformMessenger& app;
  QtNativeRunnerHooks hooks;
  std::map<std::string, MethodCallHandler> handlers;
  std::map<std::string, uint32_t> notificationIds;  // by tag
  struct Shown {
    std::string tag;
    std::string launch;
  };
  std::map<uint32_t, Shown> shown;  // by the service's id
  QtNotificationSignals notificationSignals;
  // corvane:// links held until the application says it is ready.
  std::deque<std::string> links;
  bool linksReady = false;
  // The icon is a child of the application, so it goes with it; both go
  // with this object when it ends first.
  QPointer<QSystemTrayIcon> tray;
  bool trayStarted = false;
  QPointer<QMenu> menu;
  EncodableList ready;
  EncodableList working;
  bool workspaceAvailable = false;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);

  void sendToApp(const char* channel, const char* method, EncodableValue args = EncodableValue()) {
    app.handleIncoming(channel, StandardMethodCodec::encodeMethodCall({method, std::move(args)})).ignore();
  }

  // --- corvane/clipboard_image
  Future<EncodableValue> clipboard(const MethodCall& call) {
    QClipboard* cb = QGuiApplication::clipboard();
    if (call.method == "readImagePng") {
      QImage image = cb ? cb->image() : QImage();
      if (image.isNull()) return answered(EncodableValue());
      return answered(pngOf(image));
    }
    if (call.method == "readFilePaths") {
      EncodableList paths;
      const QMimeData* data = cb ? cb->mimeData() : nullptr;
      if (data && data->hasUrls()) {
        for (const QUrl& url : data->urls())
          if (url.isLocalFile()) paths.emplace_back(url.toLocalFile().toStdString());
      }
      return answered(std::move(paths));
    }
    if (call.method == "writeImagePng") {
      const auto* bytes = call.arguments.get<std::vector<uint8_t>>();
      if (!bytes) throw PlatformException("INVALID_ARGUMENT", std::string("expected PNG bytes"));
      QImage image;
      if (!cb || !image.loadFromData(bytes->data(), static_cast<int>(bytes->size()), "PNG")) return answered(false);
      cb->setImage(image);
      return answered(true);
    }
    throw MissingPluginException(kClipboardChannel, call.method);
  }

  // --- corvane/fonts
  Future<EncodableValue> fonts(const MethodCall& call) {
    if (call.method != "listFonts") throw MissingPluginException(kFontsChannel, call.method);
    QStringList families = QFontDatabase::families();
    std::sort(families.begin(), families.end());
    families.erase(std::unique(families.begin(), families.end()), families.end());
    EncodableList list;
    for (const QString& family : families) {
      if (family.isEmpty() || family.startsWith('@') || family.startsWith('.')) continue;
      list.emplace_back(EncodableMap{{"family", family.toStdString()}, {"mono", QFontDatabase::isFixedPitch(family)}});
    }
    return answered(std::move(list));
  }

  // --- corvane/notifications
  static bool serviceAvailable() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    QDBusReply<bool> owned = bus.interface()->isServiceRegistered(kNotificationServiceName);
    return owned.isValid() && owned.value();
  }

  Future<EncodableValue> notifications(const MethodCall& call) {
    if (call.method == "authorize") return answered(serviceAvailable() ? "granted" : "unavailable");
    if (call.method == "show") {
      auto tag = textArg(call.arguments, "tag");
      auto title = textArg(call.arguments, "title");
      auto body = textArg(call.arguments, "body");
      if (!validTag(tag) || !title || !body)
        throw PlatformException("INVALID_NOTIFICATION", std::string("Missing tag, title or body"));
      if (!serviceAvailable()) return answered("unavailable");
      listenForClicks();
      QDBusMessage notify =
          QDBusMessage::createMethodCall(kNotificationServiceName, kNotificationsPath, kNotificationServiceName, "Notify");
      const auto known = notificationIds.find(*tag);
      const uint32_t replaces = known == notificationIds.end() ? 0 : known->second;
      notify << QStringLiteral("Corvane") << replaces << QString() << QString::fromStdString(*title)
             << QString::fromStdString(*body) << QStringList{QStringLiteral("default"), QStringLiteral("Open")}
             << QVariantMap() << int32_t{-1};
      Completer<EncodableValue> answer;
      auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(notify));
      QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                       [this, alive = std::weak_ptr<bool>(alive), answer, tag = *tag,
                        launch = launchLinkOf(textArg(call.arguments, "launch"))](QDBusPendingCallWatcher* w) mutable {
                         QDBusPendingReply<uint32_t> reply = *w;
                         w->deleteLater();
                         if (reply.isError()) {
                           answer.complete(EncodableValue("unknown"));
                           return;
                         }
                         if (alive.lock()) remember(tag, reply.value(), std::move(launch));
                         answer.complete(EncodableValue("granted"));
                       });
      return answer.future();
    }
    if (call.method == "withdraw") {
      auto tag = textArg(call.arguments, "tag");
      if (validTag(tag)) {
        if (auto it = notificationIds.find(*tag); it != notificationIds.end()) {
          QDBusMessage close = QDBusMessage::createMethodCall(kNotificationServiceName, kNotificationsPath,
                                                              kNotificationServiceName, "CloseNotification");
          close << it->second;
          QDBusConnection::sessionBus().asyncCall(close);
          shown.erase(it->second);
          notificationIds.erase(it);
        }
      }
      return answered(EncodableValue());
    }
    throw MissingPluginException(kNotificationsChannel, call.method);
  }

  void remember(const std::string& tag, uint32_t id, std::string launch) {
    if (auto before = notificationIds.find(tag); before != notificationIds.end() && before->second != id)
      shown.erase(before->second);
    notificationIds[tag] = id;
    shown[id] = {tag, std::move(launch)};
  }

  // A click on one of ours brings the window forward and hands its launch
  // link to the application, as a clicked toast's link reaches it on Windows.
  void listenForClicks() {
    if (notificationSignals.listening()) return;
    notificationSignals.onAction = [this](uint32_t id, const QString&) {
      auto it = shown.find(id);
      if (it == shown.end()) return;
      const std::string launch = it->second.launch;
      if (hooks.showWindow) hooks.showWindow();
      openLink(launch);
    };
    notificationSignals.onClosed = [this](uint32_t id, uint32_t) {
      auto it = shown.find(id);
      if (it == shown.end()) return;
      if (auto tag = notificationIds.find(it->second.tag); tag != notificationIds.end() && tag->second == id)
        notificationIds.erase(tag);
      shown.erase(it);
    };
    notificationSignals.listen(QDBusConnection::sessionBus());
  }

  // --- corvane/community_links
  void openLink(const std::string& text) {
    if (!acceptedLink(text)) return;
    if (linksReady) {
      sendToApp(kCommunityLinksChannel, "open", EncodableValue(text));
      return;
    }
    if (links.size() < 20) links.push_back(text);
  }

  Future<EncodableValue> communityLinks(const MethodCall& call) {
    if (call.method != "ready") throw MissingPluginException(kCommunityLinksChannel, call.method);
    linksReady = true;
    EncodableList queued(links.begin(), links.end());
    links.clear();
    return answered(std::move(queued));
  }

  // --- corvane/status_menu
  void startTray() {
    if (trayStarted) return;
    trayStarted = true;
    if (!hooks.tray || !QSystemTrayIcon::isSystemTrayAvailable()) {
      handlers.erase(kStatusMenuChannel);
      return;
    }
    tray = new QSystemTrayIcon(trayIcon(), QCoreApplication::instance());
    menu = new QMenu();
    tray->setContextMenu(menu.data());
    QObject::connect(tray.data(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason why) {
      if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick) openApp();
    });
    rebuildMenu();
    tray->show();
    handlers[kStatusMenuChannel] = [this](const MethodCall& call) { return statusMenu(call); };
  }

  void openApp() {
    if (hooks.showWindow) hooks.showWindow();
    sendToApp(kStatusMenuChannel, "openApp");
  }

  Future<EncodableValue> statusMenu(const MethodCall& call) {
    if (call.method == "update") {
      if (call.arguments.get<EncodableMap>()) {
        const EncodableValue* available = call.arguments.find(EncodableValue("workspaceAvailable"));
        workspaceAvailable = available && available->get<bool>() && *available->get<bool>();
        ready.clear();
        if (const EncodableValue* entries = call.arguments.find(EncodableValue("entries"))) {
          if (const auto* list = entries->get<EncodableList>()) {
            for (const EncodableValue& e : *list) {
              const EncodableValue* unread = e.find(EncodableValue("unread"));
              if (e.get<EncodableMap>() && unread && unread->get<bool>() && *unread->get<bool>()) ready.push_back(e);
            }
          }
        }
        working.clear();
        const EncodableValue* workingEntries = call.arguments.find(EncodableValue("workingEntries"));
        if (workspaceAvailable && workingEntries && workingEntries->get<EncodableList>())
          working = *workingEntries->get<EncodableList>();
        rebuildMenu();
      }
      return answered(EncodableValue());
    }
    if (call.method == "quit") {
      QTimer::singleShot(0, [quit = hooks.quit] {
        if (quit) quit();
      });
      return answered(EncodableValue());
    }
    throw MissingPluginException(kStatusMenuChannel, call.method);
  }

  void addEntry(const EncodableValue& entry, bool isReady) {
    if (!entry.get<EncodableMap>()) return;
    const EncodableValue* title = entry.find(EncodableValue("title"));
    std::string text = title && title->asString() && !title->asString()->empty() ? *title->asString()
                                                                                 : "Unavailable corvane";
    QString label = menuLabel(text);
    if (QString age = entryAge(entry, isReady); !age.isEmpty()) label += "\t" + age;
    QAction* action = menu->addAction(label);
    const EncodableValue* unavailable = entry.find(EncodableValue("unavailable"));
    action->setEnabled(!(unavailable && unavailable->asString()));
    QObject::connect(action, &QAction::triggered, [this, entry] { sendToApp(kStatusMenuChannel, "selected", entry); });
  }

  void rebuildMenu() {
    if (!menu) return;
    menu->clear();
    auto header = [&](const QString& text) { menu->addAction(text)->setEnabled(false); };
    const auto n = static_cast<qsizetype>(ready.size());
    if (n > 0) {
      header(QStringLiteral("Ready (%1)").arg(n));
      for (qsizetype i = 0; i < std::min<qsizetype>(n, 5); ++i) addEntry(ready[i], true);
      if (n >= 6) header(QStringLiteral("%1 more").arg(n - 5));
    } else {
      header(workspaceAvailable ? QStringLiteral("All caught up") : QStringLiteral("Open Corvane to get started"));
    }
    if (workspaceAvailable && !working.empty()) {
      menu->addSeparator();
      header(QStringLiteral("Working (%1)").arg(working.size()));
      for (const EncodableValue& e : working) addEntry(e, false);
    }
    menu->addSeparator();
    QAction* open = menu->addAction(QStringLiteral("Open Corvane"));
    QObject::connect(open, &QAction::triggered, [this] { openApp(); });
    menu->setDefaultAction(open);
    QAction* quit = menu->addAction(QStringLiteral("Quit"));
    QObject::connect(quit, &QAction::triggered, [q = hooks.quit] {
      if (q) q();
    });
    if (tray) tray->setToolTip(workspaceAvailable ? QString::fromUtf8("Corvane \u00B7 %1 unread").arg(n) : QStringLiteral("Corvane"));
  }
};

QtNativeRunner::QtNativeRunner(PlatformMessenger& app, QtNativeRunnerHooks hooks)
    : impl_(std::make_unique<Impl>(app, std::move(hooks))), app_(app) {
  Impl* impl = impl_.get();
  impl->handlers[kClipboardChannel] = [impl](const MethodCall& c) { return impl->clipboard(c); };
  impl->handlers[kFontsChannel] = [impl](const MethodCall& c) { return impl->fonts(c); };
  impl->handlers[kNotificationsChannel] = [impl](const MethodCall& c) { return impl->notifications(c); };
  impl->handlers[kCommunityLinksChannel] = [impl](const MethodCall& c) { return impl->communityLinks(c); };
  if (impl->hooks.deferTray && impl->hooks.tray) {
    // Updates until then are kept for the menu the tray builds.
    impl->handlers[kStatusMenuChannel] = [impl](const MethodCall& call) { return impl->statusMenu(call); };
  } else {
    impl->startTray();
  }
  app_.outgoing = [impl](const std::string& channel, ByteData message) -> Future<std::optional<ByteData>> {
    auto it = impl->handlers.find(channel);
    if (it == impl->handlers.end()) return Future<std::optional<ByteData>>::ready(std::nullopt);
    return answerMethodCall(it->second, std::move(message));
  };
}

QtNativeRunner::~QtNativeRunner() {
  app_.outgoing = nullptr;
  *impl_->alive = false;
}

void QtNativeRunner::startTray() { impl_->startTray(); }

bool QtNativeRunner::trayShown() const { return impl_->tray && impl_->tray->isVisible(); }

void QtNativeRunner::openLinks(const std::vector<std::string>& texts) {
  for (const std::string& text : texts) impl_->openLink(text);
}

bool QtNativeRunner::hideOnClose() {
  if (!trayShown()) return false;
  impl_->sendToApp(kStatusMenuChannel, "hidden");
  return true;
}

}  // namespace corvane::ui
