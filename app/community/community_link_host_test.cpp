#include "app/community/community_link_host.h"

#include <gtest/gtest.h>

#include "app/community/fork_inbox.h"
#include "app/core/memory_store_test_support.h"
#include "ui/foundation/fake_loop.h"
#include "ui/testing/fake_messenger.h"

namespace corvane {
namespace {

TEST(CommunityLinkHostTest, TheInboxStartsOncePerProcess) {
  FakeLoop loop;
  test_support::MemoryStore store;
  ui::PlatformMessenger messenger;
  ui::FakeMessenger runner{messenger};
  runner.reply(kCommunityLinksChannel, "ready", ui::EncodableList{});
  ForkInbox inbox(store, nullptr, nullptr, &messenger);
  EXPECT_TRUE(startCommunityLinkInbox(inbox));
  EXPECT_FALSE(startCommunityLinkInbox(inbox));
  loop.runUntilIdle();
  EXPECT_EQ(runner.callsOn(kCommunityLinksChannel).size(), 1u);
  EXPECT_TRUE(messenger.hasHandler(kCommunityLinksChannel));
}

}  // namespace
}  // namespace corvane
