#include "ui/qt/qt_native_runner.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QThread>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <mutex>
#include <cstdlib>
#include <functional>

#include "ui/foundation/fake_loop.h"
#include "ui/qt/qt_test_support.h"

namespace corvane::ui {
namespace {

// Runs Qt's events and the loop until `f` completes; the D-Bus round trips
// are real, so this waits on them (at most 10 s).
template <class T>
bool runnerPumpUntil(FakeLoop& loop, const Future<T>& f) {
  QDeadlineTimer deadline(10000);
  while (!f.isComplete() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    loop.runUntilIdle();
  }
  return f.isComplete();
}

std::vector<uint8_t> runnerPng(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(QColor(10, 200, 30));
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return {out.begin(), out.end()};
}

class QtNativeRunnerTest : public ::testing::Test {
 protected:
  QtNativeRunnerTest() { testing::qtTestApp(); }
  EncodableValue call(const char* channel, const char* method, EncodableValue args = EncodableValue()) {
    MethodChannel ch(channel, &app);
    auto f = ch.invokeMethod(method, std::move(args));
    EXPECT_TRUE(runnerPumpUntil(loop, f));
    return f.value();
  }
  FakeLoop loop;
  PlatformMessenger app;
  QtNativeRunner runner{app, {.tray = false}};
};

TEST_F(QtNativeRunnerTest, TheClipboardChannelRoundTripsAnImage) {
  EXPECT_EQ(call("corvane/clipboard_image", "writeImagePng", runnerPng(7, 5)), EncodableValue(true));
  EncodableValue read = call("corvane/clipboard_image", "readImagePng");
  const auto* bytes = read.get<std::vector<uint8_t>>();
  ASSERT_NE(bytes, nullptr);
  QImage back;
  ASSERT_TRUE(back.loadFromData(bytes->data(), static_cast<int>(bytes->size()), "PNG"));
  EXPECT_EQ(back.size(), QSize(7, 5));
  EXPECT_EQ(call("corvane/clipboard_image", "writeImagePng", std::vector<uint8_t>{1, 2, 3}), EncodableValue(false));

  MethodChannel ch("corvane/clipboard_image", &app);
  auto wrong = ch.invokeMethod("writeImagePng", "not bytes");
  runnerPumpUntil(loop, wrong);
  try {
    wrong.value();
    ADD_FAILURE() << "expected an error reply";
  } catch (const PlatformException& e) {
    EXPECT_EQ(e.code(), "INVALID_ARGUMENT");
    EXPECT_EQ(e.message(), "expected PNG bytes");
  }
}

TEST_F(QtNativeRunnerTest, CopiedFilesComeBackAsPaths) {
  auto* data = new QMimeData();
  data->setUrls({QUrl::fromLocalFile("/tmp/a b.txt"), QUrl("https://example.com/x"), QUrl::fromLocalFile("/tmp/c")});
  QGuiApplication::clipboard()->setMimeData(data);
  EXPECT_EQ(call("corvane/clipboard_image", "readFilePaths"), EncodableValue(EncodableList{"/tmp/a b.txt", "/tmp/c"}));
}

TEST_F(QtNativeRunnerTest, FontsAreListedInOrderWithTheirPitch) {
  EncodableValue reply = call("corvane/fonts", "listFonts");
  const auto* list = reply.get<EncodableList>();
  ASSERT_NE(list, nullptr);
  ASSERT_FALSE(list->empty());
  std::string previous;
  for (const EncodableValue& f : *list) {
    const EncodableValue* family = f.find(EncodableValue("family"));
    const EncodableValue* mono = f.find(EncodableValue("mono"));
    ASSERT_TRUE(family && family->asString() && mono && mono->get<bool>());
    EXPECT_LT(QString::fromStdString(previous), QString::fromStdString(*family->asString()));
    previous = *family->asString();
  }
}

TEST_F(QtNativeRunnerTest, NotificationsNeedATagATitleAndABody) {
  MethodChannel ch("corvane/notifications", &app);
  for (const EncodableMap& args : {EncodableMap{{"title", "t"}, {"body", "b"}},
                                   EncodableMap{{"tag", std::string(65, 't')}, {"title", "t"}, {"body", "b"}},
                                   EncodableMap{{"tag", "t"}, {"title", "t"}, {"body", int32_t{1}}}}) {
    auto shown = ch.invokeMethod("show", args);
    runnerPumpUntil(loop, shown);
    try {
      shown.value();
      ADD_FAILURE() << "expected an error reply";
    } catch (const PlatformException& e) {
      EXPECT_EQ(e.code(), "INVALID_NOTIFICATION");
      EXPECT_EQ(e.message(), "Missing tag, title or body");
    }
  }
  EXPECT_EQ(call("corvane/notifications", "withdraw", EncodableMap{}), EncodableValue());
}

TEST_F(QtNativeRunnerTest, WithoutATrayTheStatusMenuHasNoHandlerAndACloseEndsTheWindow) {
  MethodChannel ch("corvane/status_menu", &app);
  std::vector<std::string> calls;
  ch.setMethodCallHandler([&](const MethodCall& c) {
    calls.push_back(c.method);
    return Future<EncodableValue>::ready(EncodableValue());
  });
  auto update = ch.invokeMethod("update", EncodableMap{});
  runnerPumpUntil(loop, update);
  EXPECT_THROW(update.value(), MissingPluginException);
  EXPECT_FALSE(runner.trayShown());
  EXPECT_FALSE(runner.hideOnClose());
  loop.runUntilIdle();
  EXPECT_TRUE(calls.empty());
}

// Records what the runner sends on `corvane/community_links`.
struct LinkRecorder {
  explicit LinkRecorder(PlatformMessenger& app) : channel("corvane/community_links", &app) {
    channel.setMethodCallHandler([this](const MethodCall& c) {
      opened.push_back(c.method + " " + (c.arguments.asString() ? *c.arguments.asString() : "?"));
      return Future<EncodableValue>::ready(EncodableValue());
    });
  }
  MethodChannel channel;
  std::vector<std::string> opened;
};

TEST_F(QtNativeRunnerTest, LinksAreHeldUntilReadyThenSentAsTheyCome) {
  LinkRecorder recorder(app);
  const std::string longest = "corvane://" + std::string(230, 'x');
  std::vector<std::string> given = {
      "corvane://",          // 10 bytes: too short
      "corvane://a",         // 11 bytes
      longest,               // 240 bytes
      longest + "x",         // 241 bytes
      "CorVane://fork/Up",   // the scheme in any case, kept as it is
      "https://example.com/corvane://x",
      "--flag",
  };
  runner.openLinks(given);
  std::vector<std::string> many;
  for (int i = 0; i < 25; ++i) many.push_back("corvane://n/" + std::to_string(i));
  runner.openLinks(many);

  EncodableList expected{"corvane://a", longest, "CorVane://fork/Up"};
  for (int i = 0; i < 17; ++i) expected.emplace_back("corvane://n/" + std::to_string(i));
  EXPECT_EQ(call("corvane/community_links", "ready"), EncodableValue(expected));
  EXPECT_TRUE(recorder.opened.empty());
  EXPECT_EQ(call("corvane/community_links", "ready"), EncodableValue(EncodableList{}));

  runner.openLinks({"corvane://later", "corvane:/"});
  loop.runUntilIdle();
  EXPECT_EQ(recorder.opened, std::vector<std::string>{"open corvane://later"});

  MethodChannel ch("corvane/community_links", &app);
  auto other = ch.invokeMethod("open", "corvane://x");
  runnerPumpUntil(loop, other);
  EXPECT_THROW(other.value(), MissingPluginException);
}

// The desktop's notification service, answering on its own connection.
class NotificationServiceDouble final : public QDBusVirtualObject {
 public:
  std::vector<QDBusMessage> calls;
  uint32_t nextId = 41;
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    calls.push_back(message);
    if (message.member() == "Notify") {
      // A replacement keeps its id; a new one gets the next.
      const uint32_t replaces = message.arguments().value(1).toUInt();
      connection.send(message.createReply(QVariant::fromValue(replaces != 0 ? replaces : nextId++)));
    } else {
      connection.send(message.createReply());
    }
    return true;
  }
};

class QtNativeRunnerBusTest : public ::testing::Test {
 protected:
  QtNativeRunnerBusTest() { testing::qtTestApp(); }
  void SetUp() override {
    if (!std::getenv("CORVANE_DBUS_TEST")) GTEST_SKIP() << "runs under dbus-run-session (ctest)";
  }
  EncodableValue call(const char* channel, const char* method, EncodableValue args = EncodableValue()) {
    MethodChannel ch(channel, &app);
    auto f = ch.invokeMethod(method, std::move(args));
    EXPECT_TRUE(runnerPumpUntil(loop, f));
    return f.value();
  }
  // Runs Qt's events and the loop until `done` holds (at most 10 s).
  bool pumpUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      loop.runUntilIdle();
    }
    return done();
  }
  FakeLoop loop;
  PlatformMessenger app;
  int windowShown = 0;
  QtNativeRunner runner{app, {.showWindow = [this] { ++windowShown; }, .tray = false}};
};

QDBusMessage notificationSignal(const char* member, uint32_t id, const QVariant& second) {
  QDBusMessage signal =
      QDBusMessage::createSignal("/org/freedesktop/Notifications", kNotificationServiceName, member);
  signal << id << second;
  return signal;
}

TEST_F(QtNativeRunnerBusTest, AShowReachesTheNotificationServiceAndAWithdrawClosesIt) {
  EXPECT_EQ(call("corvane/notifications", "authorize"), EncodableValue("unavailable"));

  QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "notification-double");
  ASSERT_TRUE(bus.isConnected());
  NotificationServiceDouble service;
  ASSERT_TRUE(bus.registerVirtualObject("/org/freedesktop/Notifications", &service));
  ASSERT_TRUE(bus.registerService(kNotificationServiceName));

  EXPECT_EQ(call("corvane/notifications", "authorize"), EncodableValue("granted"));
  EncodableMap args{{"tag", "corvane-0011aabb"}, {"title", "Atlas"}, {"body", "Finished"},
                    {"launch", "corvane://notification/m1/a1"}};
  EXPECT_EQ(call("corvane/notifications", "show", args), EncodableValue("granted"));
  ASSERT_EQ(service.calls.size(), 1u);
  const QDBusMessage& notify = service.calls[0];
  EXPECT_EQ(notify.member(), "Notify");
  ASSERT_EQ(notify.arguments().size(), 8);
  EXPECT_EQ(notify.arguments()[1].toUInt(), 0u);
  EXPECT_EQ(notify.arguments()[3].toString(), "Atlas");
  EXPECT_EQ(notify.arguments()[4].toString(), "Finished");

  // The same tag replaces the notification shown before.
  EXPECT_EQ(call("corvane/notifications", "show", args), EncodableValue("granted"));
  ASSERT_EQ(service.calls.size(), 2u);
  EXPECT_EQ(service.calls[1].arguments()[1].toUInt(), 41u);

  EXPECT_EQ(call("corvane/notifications", "withdraw", EncodableMap{{"tag", "corvane-0011aabb"}}), EncodableValue());
  QDeadlineTimer deadline(10000);
  while (service.calls.size() < 3 && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_EQ(service.calls.size(), 3u);
  EXPECT_EQ(service.calls[2].member(), "CloseNotification");
  EXPECT_EQ(service.calls[2].arguments()[0].toUInt(), 41u);

  bus.unregisterService(kNotificationServiceName);
  bus.unregisterObject("/org/freedesktop/Notifications");
  QDBusConnection::disconnectFromBus("notification-double");
}

TEST_F(QtNativeRunnerBusTest, AClickOnANotificationBringsItsLaunchLinkBackOnlyFromTheService) {
  QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "clicked-double");
  ASSERT_TRUE(bus.isConnected());
  NotificationServiceDouble service;
  ASSERT_TRUE(bus.registerVirtualObject("/org/freedesktop/Notifications", &service));
  ASSERT_TRUE(bus.registerService(kNotificationServiceName));
  QDBusConnection stranger = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "stranger");
  ASSERT_TRUE(stranger.isConnected());

  LinkRecorder recorder(app);
  EXPECT_EQ(call("corvane/community_links", "ready"), EncodableValue(EncodableList{}));
  auto show = [&](const char* tag, const char* launch) {
    return call("corvane/notifications", "show",
                EncodableMap{{"tag", tag}, {"title", "Atlas"}, {"body", "Finished"}, {"launch", launch}});
  };
  EXPECT_EQ(show("corvane-0000000a", "corvane://notification/m1/a1"), EncodableValue("granted"));  // id 41
  EXPECT_EQ(show("corvane-0000000b", "https://example.com"), EncodableValue("granted"));           // id 42

  // Another program on the bus cannot pose as the service; once its signal
  // has been routed (its next call is answered after it), the service's own
  // click arrives.
  stranger.send(notificationSignal("ActionInvoked", 41, QStringLiteral("default")));
  stranger.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                               "org.freedesktop.DBus", "GetId"));
  bus.send(notificationSignal("ActionInvoked", 7, QStringLiteral("default")));  // not ours
  bus.send(notificationSignal("ActionInvoked", 41, QStringLiteral("default")));
  ASSERT_TRUE(pumpUntil([&] { return !recorder.opened.empty(); }));
  EXPECT_EQ(recorder.opened, std::vector<std::string>{"open corvane://notification/m1/a1"});
  EXPECT_EQ(windowShown, 1);

  // A closed one is forgotten; a launch that is not a notification link
  // comes back as the base link.
  bus.send(notificationSignal("NotificationClosed", 41, uint32_t{2}));
  bus.send(notificationSignal("ActionInvoked", 41, QStringLiteral("default")));
  bus.send(notificationSignal("ActionInvoked", 42, QStringLiteral("default")));
  ASSERT_TRUE(pumpUntil([&] { return recorder.opened.size() >= 2; }));
  EXPECT_EQ(recorder.opened,
            (std::vector<std::string>{"open corvane://notification/m1/a1", "open corvane://notification"}));
  EXPECT_EQ(show("corvane-0000000a", "corvane://notification/m1/a1"), EncodableValue("granted"));
  ASSERT_EQ(service.calls.size(), 3u);
  EXPECT_EQ(service.calls[2].arguments()[1].toUInt(), 0u);

  bus.unregisterService(kNotificationServiceName);
  bus.unregisterObject("/org/freedesktop/Notifications");
  QDBusConnection::disconnectFromBus("stranger");
  QDBusConnection::disconnectFromBus("clicked-double");
}

}  // namespace
}  // namespace corvane::ui

namespace corvane::ui {
namespace {

// The desktop's tray host: says a host is registered and takes the items.
// It lives on a thread of its own, since Qt asks it while the main thread
// waits.
class TrayWatcherDouble final : public QDBusVirtualObject {
 public:
  // The service names of the items registered so far.
  QStringList items() const {
    std::lock_guard<std::mutex> lock(mutex);
    return registered;
  }
  QString introspect(const QString&) const override {
    return QStringLiteral(
        "<interface name=\"org.kde.StatusNotifierWatcher\">"
        "<method name=\"RegisterStatusNotifierItem\"><arg type=\"s\" direction=\"in\"/></method>"
        "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
        "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
        "</interface>");
  }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    // Qt answers the introspection from introspect().
    if (message.interface() == "org.freedesktop.DBus.Introspectable") return false;
    if (message.member() == "Get" || message.member() == "GetAll") {
      const QString property = message.arguments().value(1).toString();
      QVariant value = property == "ProtocolVersion" ? QVariant(0) : QVariant(true);
      if (message.member() == "GetAll") {
        QVariantMap all{{"IsStatusNotifierHostRegistered", true}, {"ProtocolVersion", 0}};
        connection.send(message.createReply(QVariant::fromValue(all)));
      } else {
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
      }
      return true;
    }
    if (message.member() == "RegisterStatusNotifierItem") {
      std::lock_guard<std::mutex> lock(mutex);
      registered.push_back(message.arguments().value(0).toString());
    }
    connection.send(message.createReply());
    return true;
  }

 private:
  mutable std::mutex mutex;
  QStringList registered;
};

class QtNativeRunnerTrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("CORVANE_DBUS_TRAY_TEST")) GTEST_SKIP() << "runs under xvfb-run and dbus-run-session (ctest)";
    testing::qtTestApp();
  }
  FakeLoop loop;
  PlatformMessenger app;
};

TEST_F(QtNativeRunnerTrayTest, WithATrayAClickOpensTheAppAndACloseOnlyHidesTheWindow) {
  struct Thread : QThread {
    ~Thread() override {
      quit();
      wait();
    }
  } thread;
  thread.start();
  QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "tray-host-double");
  ASSERT_TRUE(bus.isConnected());
  auto watcher = std::make_unique<TrayWatcherDouble>();
  watcher->moveToThread(&thread);
  ASSERT_TRUE(bus.registerVirtualObject("/StatusNotifierWatcher", watcher.get()));
  ASSERT_TRUE(bus.registerService("org.kde.StatusNotifierWatcher"));

  std::vector<std::string> calls;
  MethodChannel menu("corvane/status_menu", &app);
  menu.setMethodCallHandler([&](const MethodCall& c) {
    calls.push_back(c.method);
    return Future<EncodableValue>::ready(EncodableValue());
  });
  {
    int shown = 0;
    QtNativeRunner runner{app, {.showWindow = [&] { ++shown; }}};
    ASSERT_TRUE(runner.trayShown());
    EXPECT_TRUE(runner.hideOnClose());
    loop.runUntilIdle();
    EXPECT_EQ(calls, std::vector<std::string>{"hidden"});

    // The host's click on the item.
    QDeadlineTimer deadline(10000);
    while (watcher->items().isEmpty() && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(watcher->items().size(), 1);
    QDBusMessage activate = QDBusMessage::createMethodCall(watcher->items()[0], "/StatusNotifierItem",
                                                           "org.kde.StatusNotifierItem", "Activate");
    activate << 10 << 10;
    bus.asyncCall(activate);
    while (calls.size() < 2 && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      loop.runUntilIdle();
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"hidden", "openApp"}));
    EXPECT_EQ(shown, 1);
  }

  bus.unregisterService("org.kde.StatusNotifierWatcher");
  bus.unregisterObject("/StatusNotifierWatcher");
  QDBusConnection::disconnectFromBus("tray-host-double");
}

}  // namespace
}  // namespace corvane::ui
