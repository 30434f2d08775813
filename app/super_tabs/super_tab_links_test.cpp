#include "app/super_tabs/super_tab_links.h"

#include <gtest/gtest.h>

#include "app/super_tabs/super_tab_controller.h"
#include "app/super_tabs/super_tab_swarm_test_support.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using namespace super_tab_testing;
namespace json = boost::json;

class LinksTest : public ::testing::Test {
 protected:
  FakeLoop loop;
  ScriptedSwarm swarm;
  std::unique_ptr<SuperTabController> controller;

  void SetUp() override {
    swarm.answer("/api/super-tabs/t1/parts", partsDocument("t1", {"lead"}));
    SuperTabControllerHooks hooks;
    hooks.call = swarm.call();
    controller = std::make_unique<SuperTabController>("t1", "p1", json::object{}, std::move(hooks), loop);
    controller->start();
    loop.runUntilIdle();
  }
};

TEST_F(LinksTest, AMessageLinkWaitsForTheViewOnce) {
  auto& links = SuperTabLinks::of(*controller);
  int told = 0;
  links.addListener([&] { ++told; });
  EXPECT_FALSE(links.openMessageLink({"t2", "lead", "m1"}));
  EXPECT_FALSE(links.pendingMessage());
  EXPECT_TRUE(links.openMessageLink({"t1", "lead", "m1"}));
  EXPECT_EQ(told, 1);
  EXPECT_EQ(links.takePendingMessage(), std::make_pair(std::string("lead"), std::string("m1")));
  EXPECT_FALSE(links.takePendingMessage());
}

TEST_F(LinksTest, AFileLinkReadsTheAttachmentRecord) {
  const std::string kFile = "/api/super-tabs/t1/conversations/lead/messages/m%201/attachments/a1";
  swarm.answer(kFile, json::object{{"attachment", {{"id", "a1"}, {"name", "notes.txt"}, {"mime", "text/plain"}, {"size", 12}, {"url", "https://files.example.invalid/a1"}}}});
  auto read = SuperTabLinks::of(*controller).readFileLink("lead", "m 1", "a1");
  loop.runUntilIdle();
  ASSERT_TRUE(read.isComplete());
  ASSERT_FALSE(read.hasError());
  EXPECT_EQ(read.value().id, "a1");
  // Failures reach the caller as they are.
  swarm.replies.erase(kFile);
  swarm.fail(kFile, SuperTabFailure("NOT_FOUND", "Gone.", 404));
  auto gone = SuperTabLinks::of(*controller).readFileLink("lead", "m 1", "a1");
  loop.runUntilIdle();
  ASSERT_TRUE(gone.hasError());
  EXPECT_THROW(gone.value(), SuperTabFailure);
}

json::object linkedMessage(const std::string& id, const std::string& kind) {
  return {{"id", id},
          {"conversationId", "lead"},
          {"text", "hello"},
          {"sequence", 1},
          {"author", {{"kind", "person"}, {"id", "p2"}}},
          {"source", {{"kind", kind}}}};
}

std::string targetOf(const std::optional<std::optional<SuperTabMessage>>& target) {
  if (!target) return "none";
  return *target ? (*target)->id : "loading";
}

TEST_F(LinksTest, LinkTargetsLoadTheirConversationOrMessageFirst) {
  using namespace std::chrono_literals;
  auto& links = SuperTabLinks::of(*controller);
  auto target = [&](const char* conversation, const char* message) {
    return targetOf(links.linkTarget({"t1", conversation, message}));
  };
  EXPECT_EQ(targetOf(links.linkTarget({"t2", "lead", "m1"})), "none");
  // A conversation the state lacks: its group is read, once a minute.
  swarm.fail("/api/super-tabs/t1/groups/gone", SuperTabFailure("NOT_FOUND", "Gone.", 404));
  EXPECT_EQ(target("gone", "m1"), "loading");
  loop.runUntilIdle();
  EXPECT_EQ(target("gone", "m1"), "none");
  loop.advance(60s);
  EXPECT_EQ(target("gone", "m1"), "loading");
  loop.runUntilIdle();
  // A message not loaded is fetched as a quote; a delivery hold shows nothing.
  const std::string kPage = "/api/super-tabs/t1/conversations/lead/messages";
  swarm.answer(kPage + "?messageId=m1", json::object{{"messages", json::array{linkedMessage("m1", "composer")}}});
  swarm.answer(kPage + "?messageId=h1", json::object{{"messages", json::array{linkedMessage("h1", "delivery-hold")}}});
  EXPECT_EQ(target("lead", "m1"), "loading");
  EXPECT_EQ(target("lead", "h1"), "loading");
  loop.runUntilIdle();
  EXPECT_EQ(target("lead", "m1"), "m1");
  EXPECT_EQ(target("lead", "h1"), "none");
}

}  // namespace
}  // namespace corvane
