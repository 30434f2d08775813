#include "ui/qt/qt_native_runner.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <cstdlib>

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

TEST_F(QtNativeRunnerTest, WithoutATrayTheStatusMenuHasNoHandler) {
  MethodChannel ch("corvane/status_menu", &app);
  auto update = ch.invokeMethod("update", EncodableMap{});
  runnerPumpUntil(loop, update);
  EXPECT_THROW(update.value(), MissingPluginException);
  EXPECT_FALSE(runner.trayShown());
}

// The desktop's notification service, answering on its own connection.
class NotificationServiceDouble final : public QDBusVirtualObject {
 public:
  std::vector<QDBusMessage> calls;
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    calls.push_back(message);
    if (message.member() == "Notify") {
      connection.send(message.createReply(QVariant::fromValue(uint32_t{41})));
    } else {
      connection.send(message.createReply());
    }
    return true;
  }
};

class QtNativeRunnerBusTest : public QtNativeRunnerTest {
 protected:
  void SetUp() override {
    if (!std::getenv("CORVANE_DBUS_TEST")) GTEST_SKIP() << "runs under dbus-run-session (ctest)";
  }
};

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

}  // namespace
}  // namespace corvane::ui
