#include <gtest/gtest.h>

#include "app/super_tabs/super_tab_controller.h"
#include "app/super_tabs/super_tab_mentions.h"
#include "app/super_tabs/super_tab_swarm_test_support.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using namespace super_tab_testing;
namespace json = boost::json;

TEST(MentionUnreadTest, ResolutionAndReadMarksDecide) {
  FakeLoop loop;
  ScriptedSwarm swarm;
  json::object parts = partsDocument("t1", {"lead", "c1"}, "c0", 10, {{"p1", "owner"}});
  parts["derived"] = json::object{{"readMarks", {{"c1", 5}}}};
  swarm.answer("/api/super-tabs/t1/parts", parts);
  SuperTabControllerHooks hooks;
  hooks.call = swarm.call();
  hooks.writeLocalState = [](std::string) { return readyVoid(); };
  SuperTabController controller("t1", "p1", json::object{}, std::move(hooks), loop);
  controller.start();
  loop.runUntilIdle();
  struct Case {
    const char* name;
    std::optional<std::string> resolvedBy;
    std::string conversation;
    std::optional<int64_t> sequence;
    std::optional<std::string> thread;
    bool unread;
  };
  const Case cases[] = {
      {"read", "read", "c1", 9, std::nullopt, false},
      {"done", "done", "c1", 9, std::nullopt, false},
      {"above the mark", std::nullopt, "c1", 6, std::nullopt, true},
      {"at the mark", std::nullopt, "c1", 5, std::nullopt, false},
      {"resolved otherwise, above the mark", "dismissed", "c1", 6, std::nullopt, true},
      {"in a thread never read", std::nullopt, "c1", 2, "r1", true},
      {"unknown conversation", std::nullopt, "zz", 1, std::nullopt, true},
      {"unknown conversation, resolved", "dismissed", "zz", 1, std::nullopt, false},
      {"no sequence", std::nullopt, "c1", std::nullopt, std::nullopt, true},
  };
  for (const auto& c : cases) {
    SuperTabMention m;
    m.id = "n1";
    m.conversationId = c.conversation;
    m.resolvedBy = c.resolvedBy;
    m.messageSequence = c.sequence;
    m.threadId = c.thread;
    EXPECT_EQ(superTabMentionUnread(controller, m), c.unread) << c.name;
  }
  controller.dispose();
}

}  // namespace
}  // namespace corvane
