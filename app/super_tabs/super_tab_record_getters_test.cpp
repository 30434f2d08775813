#include <gtest/gtest.h>

#include "app/super_tabs/super_tab_conversation.h"
#include "app/super_tabs/super_tab_message.h"
#include "app/super_tabs/super_tab_snapshot.h"
#include "app/super_tabs/super_tab_test_support.h"

namespace corvane {
namespace {

using namespace super_tab_testing;

SuperTabMessage messageWith(std::string_view extra) {
  std::string text = R"({"id":"m1","conversationId":"c","text":"hi","sequence":3,"author":{"id":"a","kind":"agent","name":"Ada"})";
  if (!extra.empty()) text += std::string(",") + std::string(extra);
  return SuperTabMessage::fromJson(obj(text + "}"));
}

TEST(SuperTabRecordGettersTest, TerminalNotesAndEvents) {
  struct Case {
    const char* source;
    std::optional<std::string> note;
    bool event;
    bool ownRow;
  } cases[] = {
      {R"("source":{"kind":"native","phase":"gap"})", "Terminal recording interrupted", false, false},
      {R"("source":{"kind":"native","phase":"prompt","operator":{"name":"Ann"}})",
       "Terminal input · session opened by Ann", false, false},
      {R"("source":{"kind":"native","phase":"prompt"})", "Terminal answer", false, false},
      {R"("source":{"kind":"native","phase":"output","operator":{"name":"Ann"}})", "Terminal answer", false, false},
      {R"("source":{"kind":"terminal-input"})", std::nullopt, true, true},
      {R"("source":{"kind":"terminal-alert","alert":"prompt","agentId":"a9"})", std::nullopt, true, true},
      {R"("source":{"kind":"ship"})", std::nullopt, false, true},
      {"", std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    auto m = messageWith(c.source);
    EXPECT_EQ(m.terminalNote(), c.note);
    EXPECT_EQ(m.terminalEvent(), c.event);
    EXPECT_EQ(m.drawsOwnRow(), c.ownRow);
  }
}

TEST(SuperTabRecordGettersTest, BadlyTypedSourceFailsAsMalformed) {
  EXPECT_EQ(failureOf([] { messageWith(R"("source":{"kind":"native","operator":3})").terminalNote(); }),
            "Invalid Swarm response.");
  EXPECT_EQ(failureOf([] { messageWith(R"("source":{"kind":"native","phase":4})").terminalNote(); }),
            "Invalid Swarm response.");
  EXPECT_EQ(failureOf([] { messageWith(R"("source":{"kind":"terminal-alert","alert":"limit","lead":"yes"})").leadLimitAgentId(); }),
            "Invalid Swarm response.");
}

TEST(SuperTabRecordGettersTest, AlertsAuthorsAndSessions) {
  EXPECT_EQ(messageWith(R"("source":{"kind":"terminal-alert","alert":"prompt","agentId":"a9"})").promptAlertAgentId(), "a9");
  EXPECT_EQ(messageWith(R"("source":{"kind":"terminal-alert","alert":"limit","agentId":"a9"})").leadLimitAgentId(),
            std::nullopt);
  EXPECT_EQ(messageWith(R"("source":{"kind":"terminal-alert","alert":"limit","lead":true,"agentId":"a9"})").leadLimitAgentId(),
            "a9");
  EXPECT_EQ(messageWith("").authorName(), "Ada");
  auto shown = SuperTabMessage::fromJson(obj(
      R"({"id":"m","conversationId":"c","text":"","sequence":1,"author":{"id":"a","kind":"agent","name":"Ada","displayName":"Ada L"}})"));
  EXPECT_EQ(shown.authorName(), "Ada L");
  auto person = SuperTabMessage::fromJson(obj(
      R"({"id":"m","conversationId":"c","text":"","sequence":1,"author":{"id":"p","kind":"person","name":"Ann","displayName":"X"}})"));
  EXPECT_EQ(person.authorName(), "Ann");
  auto nameless = SuperTabMessage::fromJson(obj(R"({"id":"m","conversationId":"c","text":"","sequence":1,"author":{}})"));
  EXPECT_EQ(nameless.authorName(), "Unknown");
  EXPECT_TRUE(messageWith(R"("buddySession":true,"thread":"m1")").sessionRoot());
  EXPECT_FALSE(messageWith(R"("buddySession":true,"thread":"root")").sessionRoot());
  EXPECT_TRUE(messageWith(R"("buddySession":true)").sessionRoot());
  auto ended = messageWith(R"("source":{"kind":"buddy-session-ended","reason":"idle"})");
  EXPECT_TRUE(ended.sessionEnded());
  EXPECT_EQ(ended.sessionEndReason(), "idle");
  EXPECT_EQ(messageWith("").sessionEndReason(), std::nullopt);
}

TEST(SuperTabRecordGettersTest, Routes) {
  struct Case {
    const char* source;
    bool route;
  } cases[] = {
      {R"({"kind":"route","decisionId":"d","pick":{"id":"c2","title":"Fix"}})", true},
      {R"({"kind":"route","decisionId":"d","pick":{"id":"c2"}})", false},
      {R"({"kind":"route","pick":{"id":"c2","title":"Fix"}})", false},
      {R"({"kind":"route","decisionId":"d","pick":"c2"})", false},
      {R"({"kind":"ship","decisionId":"d","pick":{"id":"c2","title":"Fix"}})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(SuperTabRoute::fromSource(obj(c.source)).has_value(), c.route) << c.source;
  auto plain = SuperTabRoute::fromSource(obj(R"({"kind":"route","decisionId":"d","pick":{"id":"c2","title":"Fix"}})"));
  EXPECT_EQ(plain->via, "order");
  EXPECT_EQ(plain->why, "");
  EXPECT_EQ(plain->p, std::nullopt);
  auto full = SuperTabRoute::fromSource(obj(
      R"({"kind":"route","decisionId":"d","via":"tavrik","why":"best","p":1,"pick":{"id":"c2","title":"Fix"},"alternatives":[]})"));
  EXPECT_EQ(full->via, "tavrik");
  EXPECT_EQ(full->p, 1.0);
  EXPECT_EQ(full->pick.title, "Fix");
  // A route without a title is no row of its own.
  EXPECT_FALSE(messageWith(R"("source":{"kind":"route","decisionId":"d","pick":{"id":"c2"}})").drawsOwnRow());
  EXPECT_TRUE(messageWith(R"("source":{"kind":"route","decisionId":"d","pick":{"id":"c2","title":"Fix"}})").drawsOwnRow());
}

TEST(SuperTabRecordGettersTest, SmallRecords) {
  auto conversation = SuperTabConversation::fromJson(obj(
      R"({"id":"c","title":"Fix","agentIds":[],"brief":"","number":12,"kind":"swarm-buddy",
          "buddySessions":[{"thread":"t1","agentId":"a"},{"thread":"t1","agentId":"b"},{"agentId":"c"}]})"));
  EXPECT_EQ(conversation.label(), "#12 Fix");
  EXPECT_TRUE(conversation.isSwarmBuddyChat());
  ASSERT_NE(conversation.sessionFor("t1"), nullptr);
  EXPECT_EQ(conversation.sessionFor("t1")->agentId, "a");
  EXPECT_EQ(conversation.sessionFor("t9"), nullptr);
  auto untitled = SuperTabConversation::fromJson(obj(R"({"id":"c","title":"Fix","agentIds":[],"brief":""})"));
  EXPECT_EQ(untitled.label(), "Fix");
  EXPECT_FALSE(untitled.isSwarmBuddyChat());

  auto thread = [](const char* ask) {
    std::string text = R"({"id":"t","replies":1,"lastSequence":2)";
    if (ask) text += std::string(R"(,"ask":")") + ask + "\"";
    return SuperTabThread::fromJson(obj(text + "}"));
  };
  EXPECT_EQ(thread("proposal").askTag(), "✋ Proposal");
  EXPECT_EQ(thread("question").askTag(), std::nullopt);
  EXPECT_EQ(thread(nullptr).askTag(), std::nullopt);

  SuperTabReactionCount count{SuperTabReactionEmoji::heart, {{"p1", "agent"}, {"p2", "person"}}};
  EXPECT_FALSE(count.includes("p1"));
  EXPECT_TRUE(count.includes("p2"));

  for (const char* mime : {"image/png", "image/jpeg", "image/gif", "image/webp"}) {
    SuperTabAttachment a;
    a.mime = mime;
    EXPECT_TRUE(a.isImage()) << mime;
  }
  for (const char* mime : {"image/svg+xml", "IMAGE/PNG", "text/plain"}) {
    SuperTabAttachment a;
    a.mime = mime;
    EXPECT_FALSE(a.isImage()) << mime;
  }
  for (const char* status : {"queued", "claimed", "delivered"}) {
    SuperTabDelivery d;
    d.status = status;
    EXPECT_EQ(d.pending(), std::string_view(status) != "delivered") << status;
  }
  EXPECT_EQ(superTabText(SuperTabNotify::muted), "SuperTabNotify.muted");
  EXPECT_EQ(superTabText(SuperTabMedal::bronze), "SuperTabMedal.bronze");
}

}  // namespace
}  // namespace corvane
