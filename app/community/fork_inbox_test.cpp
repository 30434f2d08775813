#include "app/community/fork_inbox.h"

#include <gtest/gtest.h>

#include "app/core/memory_store_test_support.h"
#include "app/notify/notification_link.h"
#include "ui/foundation/fake_loop.h"
#include "ui/testing/fake_messenger.h"

namespace corvane {
namespace {

using test_support::MemoryStore;

std::string forkUrl(int n, int request = 0) {
  char text[96];
  std::snprintf(text, sizeof text, "corvane://fork/starter-p%d?request=00000000-0000-0000-0000-%012d", n, request);
  return text;
}

std::string recordOf(const std::vector<std::string>& urls) {
  std::string json = "{\"pending\":[";
  for (std::size_t i = 0; i < urls.size(); ++i) json += (i ? ",\"" : "\"") + urls[i] + "\"";
  return json + "]}";
}

class ForkInboxTest : public ::testing::Test {
 protected:
  ForkInboxTest() {
    runner.replyWith(kCommunityLinksChannel, "ready", [this](const ui::MethodCall&) {
      return Future<ui::EncodableValue>::ready(held);
    });
  }
  std::vector<std::string> pendingUrls() const {
    std::vector<std::string> urls;
    for (const ForkLink& link : inbox.pending()) urls.push_back(link.url());
    return urls;
  }
  void start() {
    auto f = inbox.initialize();
    loop.runUntilIdle();
    ASSERT_TRUE(f.isComplete());
    f.value();
  }
  void open(ui::EncodableValue link) {
    auto f = runner.invokeFromPlatform(kCommunityLinksChannel, "open", std::move(link));
    loop.runUntilIdle();
    ASSERT_TRUE(f.isComplete());
    ASSERT_TRUE(f.value().has_value());
    EXPECT_TRUE(f.value()->success);
  }

  FakeLoop loop;
  MemoryStore store;
  ui::PlatformMessenger messenger;
  ui::FakeMessenger runner{messenger};
  ui::EncodableValue held{ui::EncodableList{}};
  std::vector<std::string> notificationLinks;
  std::vector<std::string> otherLinks;
  ForkInbox inbox{store,
                  [this](std::string_view link) {
                    if (!NotificationLink::parse(link)) return false;
                    notificationLinks.emplace_back(link);
                    return true;
                  },
                  [this](std::string link) {
                    otherLinks.push_back(std::move(link));
                    return readyVoid();
                  },
                  &messenger};
};

TEST_F(ForkInboxTest, EachLinkGoesWhereItBelongs) {
  held = ui::EncodableList{forkUrl(1), "corvane://notification/m1/a1", "corvane://swarm/join/x", int32_t{4}};
  int notified = 0;
  inbox.addListener([&] { ++notified; });
  start();
  EXPECT_EQ(pendingUrls(), std::vector<std::string>{forkUrl(1)});
  EXPECT_EQ(notificationLinks, std::vector<std::string>{"corvane://notification/m1/a1"});
  EXPECT_EQ(otherLinks, std::vector<std::string>{"corvane://swarm/join/x"});
  EXPECT_GE(notified, 1);
  EXPECT_EQ(store.values[kForkInboxKey], recordOf({forkUrl(1)}));

  // After "ready" the runner sends each link as it comes.
  open(forkUrl(2));
  open("corvane://notification");
  open(int32_t{7});
  EXPECT_EQ(pendingUrls(), (std::vector<std::string>{forkUrl(1), forkUrl(2)}));
  EXPECT_EQ(notificationLinks.back(), "corvane://notification");
  EXPECT_EQ(store.values[kForkInboxKey], recordOf({forkUrl(1), forkUrl(2)}));
}

TEST_F(ForkInboxTest, DuplicatesAndLinksBeyondTwentyAreDropped) {
  start();
  open(forkUrl(1));
  open(forkUrl(1));
  open(forkUrl(1, 9));  // the same id with another request is another link
  EXPECT_EQ(pendingUrls(), (std::vector<std::string>{forkUrl(1), forkUrl(1, 9)}));
  for (int i = 2; i < 20; ++i) open(forkUrl(i));
  ASSERT_EQ(inbox.pending().size(), 20u);
  const std::size_t writes = store.writes.size();
  open(forkUrl(21));
  EXPECT_EQ(inbox.pending().size(), 20u);
  EXPECT_EQ(store.writes.size(), writes);
}

TEST_F(ForkInboxTest, CompletingRemovesEveryLinkOfItsKey) {
  start();
  open(forkUrl(1));
  open(forkUrl(2));
  auto done = inbox.complete(*ForkLink::parse(forkUrl(1)));
  loop.runUntilIdle();
  ASSERT_TRUE(done.isComplete());
  EXPECT_EQ(pendingUrls(), std::vector<std::string>{forkUrl(2)});
  EXPECT_EQ(store.values[kForkInboxKey], recordOf({forkUrl(2)}));
}

struct StoredCase {
  const char* what;
  std::string record;
  std::vector<std::string> loaded;
};

TEST_F(ForkInboxTest, TheStoredQueueIsReadUpToItsFirstFault) {
  std::vector<std::string> many;
  for (int i = 0; i < 25; ++i) many.push_back(forkUrl(i));
  const std::vector<std::string> first20(many.begin(), many.begin() + 20);
  const StoredCase cases[] = {
      {"25 links", recordOf(many), first20},
      {"a number third", "{\"pending\":[\"" + forkUrl(1) + "\",\"" + forkUrl(2) + "\",3,\"" + forkUrl(4) + "\"]}",
       {forkUrl(1), forkUrl(2)}},
      {"an invalid link is skipped", recordOf({forkUrl(1), "corvane://fork/x", forkUrl(2)}), {forkUrl(1), forkUrl(2)}},
      {"not JSON", "{\"pending\":[", {}},
      {"not an object", "[]", {}},
      {"pending not a list", "{\"pending\":\"x\"}", {}},
  };
  for (const StoredCase& c : cases) {
    MemoryStore stored;
    stored.values[kForkInboxKey] = c.record;
    ForkInbox fresh(stored, nullptr, nullptr, &messenger);
    auto f = fresh.initialize();
    loop.runUntilIdle();
    ASSERT_TRUE(f.isComplete()) << c.what;
    std::vector<std::string> urls;
    for (const ForkLink& link : fresh.pending()) urls.push_back(link.url());
    EXPECT_EQ(urls, c.loaded) << c.what;
    EXPECT_EQ(stored.values[kForkInboxKey], c.record) << c.what << ": not rewritten";
  }
}

TEST_F(ForkInboxTest, WithoutARunnerTheStoredQueueStillLoads) {
  runner.noHandler(kCommunityLinksChannel);
  store.values[kForkInboxKey] = recordOf({forkUrl(3)});
  int notified = 0;
  inbox.addListener([&] { ++notified; });
  start();
  EXPECT_EQ(pendingUrls(), std::vector<std::string>{forkUrl(3)});
  EXPECT_EQ(notified, 1);
}

TEST_F(ForkInboxTest, AFailedSaveOfAHeldLinkDoesNotLoseTheOthers) {
  held = ui::EncodableList{forkUrl(1), forkUrl(2)};
  store.failWrites = true;
  int notified = 0;
  inbox.addListener([&] { ++notified; });
  start();
  EXPECT_EQ(pendingUrls(), (std::vector<std::string>{forkUrl(1), forkUrl(2)}));
  EXPECT_EQ(notified, 1);
}

TEST_F(ForkInboxTest, AnotherFailureOfReadyReachesTheCaller) {
  runner.replyError(kCommunityLinksChannel, "ready", "BROKEN");
  auto f = inbox.initialize();
  loop.runUntilIdle();
  ASSERT_TRUE(f.isComplete());
  EXPECT_THROW(f.value(), ui::PlatformException);
}

TEST_F(ForkInboxTest, AFailedSaveReachesItsCallerAndLaterLinksStillQueue) {
  start();
  store.failWrites = true;
  auto failed = inbox.accept(forkUrl(1));
  loop.runUntilIdle();
  ASSERT_TRUE(failed.isComplete());
  EXPECT_THROW(failed.value(), std::runtime_error);
  store.failWrites = false;
  auto next = inbox.accept(forkUrl(2));
  loop.runUntilIdle();
  ASSERT_TRUE(next.isComplete());
  next.value();
  EXPECT_EQ(store.values[kForkInboxKey], recordOf({forkUrl(1), forkUrl(2)}));
}

}  // namespace
}  // namespace corvane
