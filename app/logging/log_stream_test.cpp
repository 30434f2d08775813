#include "app/logging/log_stream.h"

#include <gtest/gtest.h>

#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

TEST(LogStream, ChangesInOneTurnNotifyOnceAfterTheCurrentTask) {
  FakeLoop loop;
  LogStream stream;
  int notified = 0;
  ListenerSubscription sub(stream, [&] { ++notified; });

  stream.clear();  // empty: nothing to tell
  loop.runUntilIdle();
  EXPECT_EQ(notified, 0);

  loop.post([&] {
    stream.add({loop.clock().wallNow(), AppLogLevel::Info, "app", "one"});
    stream.add({loop.clock().wallNow(), AppLogLevel::Warn, "ws", "two"});
    EXPECT_EQ(notified, 0);
  });
  loop.runUntilIdle();
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(stream.entries().size(), 2u);

  stream.clear();
  loop.runUntilIdle();
  EXPECT_EQ(notified, 2);
  EXPECT_TRUE(stream.entries().empty());
}

TEST(LogStream, APendingNotificationDiesWithTheStream) {
  FakeLoop loop;
  int notified = 0;
  ListenerSubscription sub;
  {
    LogStream stream;
    sub = ListenerSubscription(stream, [&] { ++notified; });
    stream.add({loop.clock().wallNow(), AppLogLevel::Info, "app", "x"});
  }
  loop.runUntilIdle();  // must not touch the destroyed stream
  EXPECT_EQ(notified, 0);
}

}  // namespace
}  // namespace corvane
