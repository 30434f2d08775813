#include "app/super_tabs/super_tab_chat_notices.h"

#include <gtest/gtest.h>

#include "app/super_tabs/super_tab_controller.h"
#include "app/super_tabs/super_tab_swarm_test_support.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using namespace super_tab_testing;
namespace json = boost::json;

const std::string kNoticeChanges = "/api/super-tabs/t1/changes";

json::object chatAt(const std::string& id, int64_t version, int64_t last) {
  return groupPart(id, version, {{"lastMessageSequence", last}, {"lastMainSequence", last}});
}

json::object pageBy(const std::string& author, int64_t sequence) {
  json::object m{{"id", "m" + std::to_string(sequence)},
                 {"conversationId", "c1"},
                 {"text", "hi"},
                 {"sequence", sequence},
                 {"author", {{"kind", "person"}, {"id", author}}},
                 {"source", {{"kind", "composer"}}}};
  return {{"messages", json::array{m}}, {"next", nullptr}};
}

TEST(ChatNoticesTest, NewMessagesOfChatsSetToAllAreToldUnlessAllOwn) {
  FakeLoop loop;
  ScriptedSwarm swarm;
  json::object parts = partsDocument("t1", {"lead"}, "c0", 10, {{"p1", "owner"}, {"p2", "collaborator"}});
  parts["groups"].as_array().push_back(chatAt("c1", 1, 3));
  parts["groups"].as_array().push_back(chatAt("c2", 1, 2));
  parts["derived"] = json::object{{"chatSettings", {{"c1", "all"}}}, {"readMarks", {{"c1", 3}, {"c2", 2}}}};
  swarm.answer("/api/super-tabs/t1/parts", parts);
  SuperTabControllerHooks hooks;
  hooks.call = swarm.call();
  hooks.writeLocalState = [](std::string) { return readyVoid(); };
  auto controller = std::make_unique<SuperTabController>("t1", "p1", json::object{}, std::move(hooks), loop);
  controller->start();
  loop.runUntilIdle();
  std::vector<std::string> told;
  SuperTabChatNotices::of(*controller).onChat = [&](const SuperTabConversation& chat, int64_t newest) {
    told.push_back(chat.id + "@" + std::to_string(newest));
  };
  // What the chats held at first is not told.
  EXPECT_TRUE(told.empty());

  swarm.answer(kNoticeChanges, json::object{{"cursor", "c1"}, {"groups", json::array{chatAt("c1", 2, 5), chatAt("c2", 2, 4)}}});
  swarm.answer("/api/super-tabs/t1/conversations/c1/messages?after=3", pageBy("p2", 5));
  loop.advance(3s);
  loop.runUntilIdle();
  EXPECT_EQ(told, std::vector<std::string>{"c1@5"});

  swarm.replies.erase(kNoticeChanges);
  swarm.answer(kNoticeChanges, json::object{{"cursor", "c2"}, {"groups", json::array{chatAt("c1", 3, 6)}}});
  swarm.replies.erase("/api/super-tabs/t1/conversations/c1/messages?after=3");
  swarm.answer("/api/super-tabs/t1/conversations/c1/messages?after=3", pageBy("p1", 6));
  loop.advance(3s);
  loop.runUntilIdle();
  EXPECT_EQ(told, std::vector<std::string>{"c1@5"});
  controller->dispose();
}

}  // namespace
}  // namespace corvane
