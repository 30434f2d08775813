#include "app/super_tabs/super_tab_buddies.h"

#include <gtest/gtest.h>

#include "app/super_tabs/super_tab_command.h"
#include "app/super_tabs/super_tab_thread_test_support.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using namespace super_tab_testing;
namespace json = boost::json;

json::object projectRow(bool boardMode = false) {
  return {{"id", "proj"}, {"name", "P"}, {"ownerId", "p2"}, {"leadConversationId", "lead"}, {"boardMode", boardMode}};
}

json::object buddyChatPart(const std::string& id, bool isDefault, json::object extra = {}) {
  json::object data{{"kind", "buddy"}, {"buddyOwnerId", "p1"}, {"projectId", "proj"}, {"buddyDefault", isDefault}};
  for (const auto& e : extra) data[e.key()] = e.value();
  return groupPart(id, 1, std::move(data));
}

json::object buddyRow(json::object extra = {}) {
  json::object a = agentRow("bud", {{"buddyOf", {{"personId", "p1"}}}, {"projectId", "proj"}});
  for (const auto& e : extra) a[e.key()] = e.value();
  return a;
}

class BuddiesTest : public ThreadFixture {
 protected:
  SuperTabBuddies& buddies() { return controller->buddies(); }

  SwarmSetup withChats() {
    SwarmSetup setup;
    setup.head = json::object{{"projects", json::array{projectRow()}}, {"threadSessions", true}, {"sessionsFromChat", true}};
    setup.groups = {buddyChatPart("b1", false), buddyChatPart("b2", true)};
    return setup;
  }
  void selectB2() {
    swarm.answer(kThreadTab + "/conversations/b2/messages", threadPage({}));
    auto selecting = controller->messages().select("b2");
    loop.runUntilIdle();
    ASSERT_TRUE(selecting.value());
  }
};

TEST_F(BuddiesTest, TheDefaultBuddyChatWinsOverAnEarlierOne) {
  SwarmSetup setup = withChats();
  setup.agents = {buddyRow(), agentRow("team")};
  start(std::move(setup));
  ASSERT_TRUE(buddies().buddyChat("proj"));
  EXPECT_EQ(buddies().buddyChat("proj")->id, "b2");
  EXPECT_EQ(buddies().buddyChat("other"), nullptr);
  ASSERT_TRUE(buddies().buddy("proj"));
  EXPECT_EQ(buddies().buddy("proj")->id, "bud");
  EXPECT_EQ(buddies().currentProjectId(), "proj");
}

TEST_F(BuddiesTest, OpeningAMissingBuddyChatAsksForItWithOneOperationId) {
  SwarmSetup setup = withChats();
  start(std::move(setup));
  swarm.answer(kThreadTab + "/commands", json::object{{"result", {{"conversationId", "b1"}}}});
  swarm.answer(kThreadTab + "/conversations/b1/messages", threadPage({}));
  for (const std::string project : {"other", "other", ""}) {
    auto opened = buddies().openBuddyChat(project);
    loop.runUntilIdle();
    EXPECT_TRUE(opened.value());
  }
  EXPECT_EQ(controller->selectedId(), "b1");
  auto sent = commands();
  ASSERT_EQ(sent.size(), 3u);
  std::string id = superTabBuddyChatOperationId("other", "p1", "");
  EXPECT_EQ(sent[0].at("operationId"), json::value(id));
  EXPECT_EQ(sent[1].at("operationId"), json::value(id));
  EXPECT_EQ(json::serialize(sent[0].at("command")), R"({"type":"buddy.chat","projectId":"other"})");
  EXPECT_EQ(json::serialize(sent[2].at("command")), R"({"type":"buddy.chat"})");
  EXPECT_NE(sent[2].at("operationId"), json::value(id));
}

TEST_F(BuddiesTest, AMovedViewDoesNotFollowTheNewBuddyChat) {
  start(withChats());
  Completer<json::value> answer;
  swarm.on(kThreadTab + "/commands", [&] { return answer.future(); });
  auto opened = buddies().openBuddyChat("other");
  swarm.answer(kThreadPage, threadPage({}));
  selectC1();
  answer.complete(json::object{{"result", {{"conversationId", "b1"}}}});
  loop.runUntilIdle();
  EXPECT_FALSE(opened.value());
  EXPECT_EQ(controller->selectedId(), "c1");
}

TEST_F(BuddiesTest, WhyAThreadSessionCannotStart) {
  json::object capable{{"capabilities", json::array{"buddySessions"}}};
  json::object older{{"capabilities", json::array{"voice"}}};
  struct Case {
    const char* name;
    bool paused;
    std::optional<json::object> buddy;
    std::optional<json::object> observation;  // of machine "mc1"
    bool machineRow;
    std::optional<std::string> blocked;
  };
  std::vector<Case> cases = {
      {"paused", true, buddyRow(), capable, true, "New work is paused in this Swarm"},
      {"no buddy", false, std::nullopt, capable, true, "Start your Buddy first"},
      {"buddy down", false, buddyRow({{"downSince", "2026-01-15T12:00:00.000Z"}}), capable, true,
       "Start your Buddy first"},
      {"codex buddy", false, buddyRow({{"configuration", {{"engine", "codex"}}}}), capable, true,
       "Sessions need a Claude Code Buddy"},
      {"older machine", false, buddyRow(), older, true, "Update Corvane on Studio to start sessions"},
      {"able machine", false, buddyRow(), capable, true, std::nullopt},
      {"no observation", false, buddyRow(), std::nullopt, true, std::nullopt},
      {"no machine row", false, buddyRow(), std::nullopt, false, std::nullopt},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    swarm = ScriptedSwarm();
    SwarmSetup setup = withChats();
    setup.head["paused"] = c.paused;
    if (c.buddy) setup.agents.push_back(*c.buddy);
    if (c.machineRow) {
      json::object row{{"machineId", "mc1"}, {"name", "Studio.local"}};
      if (c.observation) row["observation"] = *c.observation;
      setup.machines.push_back(row);
    }
    start(std::move(setup));
    EXPECT_EQ(buddies().threadSessionBlocked(), std::nullopt);  // not in the buddy chat yet
    selectB2();
    EXPECT_EQ(buddies().threadSessionBlocked(), c.blocked);
  }
}

TEST_F(BuddiesTest, ARefusedNewSessionStopsOfferingSessionsForTenMinutes) {
  SwarmSetup setup = withChats();
  setup.agents = {buddyRow()};
  start(std::move(setup));
  selectB2();
  EXPECT_TRUE(buddies().offersChatSessions());
  EXPECT_TRUE(buddies().offersThreadSessions("r1"));
  swarm.answer(kThreadTab + "/conversations/b2/messages?thread=r1",
               threadPage({threadMessage("r1", 1, std::nullopt, "b2")}));
  controller->threads().openThread("r1");
  loop.runUntilIdle();
  controller->threads().setThreadDraft("r1", "start");
  swarm.fail(kThreadTab + "/commands",
             SuperTabFailure("VALIDATION_ERROR", "Unrecognized key(s) in object: 'newSession'", 400));
  auto sent = controller->threads().sendThreadReply(false, true);
  loop.runUntilIdle();
  EXPECT_FALSE(sent.value());
  EXPECT_FALSE(buddies().offersChatSessions());
  EXPECT_FALSE(buddies().offersThreadSessions("r1"));
  loop.advance(599s);
  EXPECT_FALSE(buddies().offersChatSessions());
  loop.advance(1s);
  EXPECT_TRUE(buddies().offersChatSessions());
}

TEST_F(BuddiesTest, ANewSessionFromTheChatOpensItsThread) {
  SwarmSetup setup = withChats();
  setup.agents = {buddyRow()};
  start(std::move(setup));
  // Not offered outside the buddy chat: nothing is sent.
  controller->sender().setDraft("lead", "go");
  controller->editLocalState().selectedId = "lead";
  auto refused = controller->sender().send({}, std::nullopt, true);
  EXPECT_FALSE(refused.value());
  EXPECT_TRUE(commands().empty());

  selectB2();
  controller->sender().setDraft("b2", "go");
  swarm.answer(kThreadTab + "/commands", json::object{{"result", {{"messageId", "m7"}}}});
  swarm.answer(kThreadTab + "/conversations/b2/messages?thread=m7", threadPage({threadMessage("m7", 7, std::nullopt, "b2")}));
  auto sent = controller->sender().send({}, std::nullopt, true);
  loop.runUntilIdle();
  ASSERT_TRUE(sent.value());
  EXPECT_EQ(json::serialize(commands().back().at("command")),
            R"({"type":"message.send","conversationId":"b2","text":"go","replyTo":null,"recipientIds":[],)"
            R"("newSession":true})");
  ASSERT_TRUE(controller->threads().currentThread());
  EXPECT_EQ(controller->threads().currentThread()->second, "m7");
  EXPECT_EQ(controller->sender().draft("b2"), "");
}

TEST_F(BuddiesTest, ARefusedNewSessionPutsTheTextBack) {
  SwarmSetup setup = withChats();
  setup.agents = {buddyRow()};
  start(std::move(setup));
  selectB2();
  controller->sender().setDraft("b2", "go");
  swarm.fail(kThreadTab + "/commands",
             SuperTabFailure("VALIDATION_ERROR", "Unrecognized key(s) in object: 'newSession'", 400));
  auto sent = controller->sender().send({}, std::nullopt, true);
  loop.runUntilIdle();
  EXPECT_FALSE(sent.value());
  EXPECT_EQ(controller->sender().draft("b2"), "go");
  EXPECT_TRUE(controller->sender().outgoing("b2").empty());
  EXPECT_TRUE(controller->localState().sendOrder.empty());
}

TEST_F(BuddiesTest, BuddyChatsAreCountedInTheBackground) {
  SwarmSetup setup = withChats();
  setup.groups = {buddyChatPart("b2", true, {{"lastMessageSequence", 5}, {"lastMainSequence", 5}})};
  std::vector<json::object> newest;
  for (int64_t s = 3; s <= 5; ++s) newest.push_back(threadMessage("m" + std::to_string(s), s, std::nullopt, "b2"));
  swarm.answer(kThreadTab + "/conversations/b2/messages", threadPage(newest, 2));
  swarm.answer(kThreadTab + "/conversations/b2/messages?before=2",
               threadPage({threadMessage("m1", 1, std::nullopt, "b2"), threadMessage("m2", 2, std::nullopt, "b2")}));
  start(std::move(setup));
  EXPECT_EQ(controller->messages().countedBuddyChats(), (std::vector<std::string>{"b2"}));
  // The newest page, then the older one: the count is exact.
  EXPECT_EQ(asked(kThreadTab + "/conversations/b2/messages"),
            (std::vector<std::string>{"", "?before=2&beforeId=r2"}));
  EXPECT_EQ(controller->messages().buddyUnread(), 5);
}

TEST_F(BuddiesTest, SessionsOfThreadsAndTheirEnd) {
  SwarmSetup setup = withChats();
  setup.agents = {buddyRow(), agentRow("s1", {{"buddySession", {{"thread", "r1"}}}, {"buddyOf", {{"personId", "p1"}}}})};
  setup.groups = {buddyChatPart("b2", true, {{"buddySessions", json::array{json::object{{"thread", "r1"}, {"agentId", "s1"}}}}})};
  start(std::move(setup));
  selectB2();
  ASSERT_TRUE(buddies().threadSession("r1"));
  EXPECT_EQ(buddies().sessionAgent(*buddies().threadSession("r1"))->id, "s1");
  EXPECT_EQ(buddies().buddy("proj")->id, "bud");  // the session agent is no buddy
  EXPECT_FALSE(buddies().threadSession("r2"));
  EXPECT_EQ(buddies().threadSessionEnded("r1"), std::nullopt);  // still live

  // A thread whose session ended without an ended message: its starting message.
  json::object starter = threadMessage("r2", 3, std::nullopt, "b2");
  starter["buddySession"] = true;
  swarm.answer(kThreadTab + "/conversations/b2/messages?thread=r2",
               threadPage({starter, threadMessage("m4", 4, std::string("r2"), "b2")}));
  controller->threads().openThread("r2");
  loop.runUntilIdle();
  ASSERT_TRUE(buddies().threadSessionEnded("r2"));
  EXPECT_EQ(buddies().threadSessionEnded("r2")->id, "r2");
  EXPECT_TRUE(buddies().hadSession("r2"));

  auto none = buddies().endThreadSession("r2");
  EXPECT_FALSE(none.value());
  controller->threads().openThread("r1");
  swarm.answer(kThreadTab + "/commands", json::object{{"result", json::object{}}});
  auto ended = buddies().endThreadSession("r1");
  loop.runUntilIdle();
  EXPECT_TRUE(ended.value());
  EXPECT_EQ(json::serialize(commands().back().at("command")),
            R"({"type":"buddy.sessionEnd","conversationId":"b2","thread":"r1","reason":"ended"})");
}

TEST_F(BuddiesTest, ConversationsHiddenByBuddiesShowTheLeadConversation) {
  SwarmSetup setup = withChats();
  setup.groups.push_back(groupPart("priv", 1, {{"projectId", "proj"}, {"audience", {{"people", json::array{"p2"}}}}}));
  start(std::move(setup));
  EXPECT_EQ(buddies().shownFor("priv"), "lead");
  EXPECT_EQ(buddies().shownFor("b1"), "b1");
  EXPECT_EQ(buddies().shownFor("c1"), "c1");
}

TEST_F(BuddiesTest, BuddyCommandsCarryTheirFields) {
  start(withChats());
  swarm.answer(kThreadTab + "/commands", json::object{{"result", json::object{}}});
  buddies().addBuddy("claude", "mc1", "", json::object{{"token", "x"}}).ignore();
  loop.runUntilIdle();
  buddies().switchBuddyEngine("codex", std::string("b2")).ignore();
  loop.runUntilIdle();
  buddies().switchBuddyModel(std::nullopt).ignore();
  loop.runUntilIdle();
  buddies().removeBuddy("proj").ignore();
  loop.runUntilIdle();
  std::vector<std::string> texts;
  for (const auto& c : commands()) texts.push_back(json::serialize(c.at("command")));
  EXPECT_EQ(texts, (std::vector<std::string>{
                       R"({"type":"buddy.create","machineId":"mc1","engine":"claude","setup":{"token":"x"}})",
                       R"({"type":"buddy.engine","engine":"codex","conversationId":"b2"})",
                       R"({"type":"buddy.model","gridModel":null})",
                       R"({"type":"buddy.remove","projectId":"proj"})"}));
}

TEST_F(BuddiesTest, OnlyChosenPeopleChatInABoardProjectsLeadConversation) {
  SwarmSetup setup = withChats();
  json::object project = projectRow(true);
  project["leadConversationId"] = "pl";
  setup.head["projects"] = json::array{project};
  setup.head["ownerId"] = "p2";
  setup.groups.push_back(groupPart("pl", 1, {{"projectId", "proj"}}));
  start(std::move(setup));
  EXPECT_FALSE(buddies().mayChatIn(*controller->snapshot()->conversation("pl")));
  EXPECT_TRUE(buddies().mayChatIn(*controller->snapshot()->conversation("b1")));
  swarm.fail(kThreadTab + "/commands", SuperTabFailure("FORBIDDEN", "Only the owner can do that.", 403));
  auto refused = buddies().setCanChat("proj", "p1", true);
  loop.runUntilIdle();
  EXPECT_EQ(refused.value(), "Only the owner can do that.");
}

TEST(SuperTabMachineNameTest, DropsTheLocalSuffixOfLongNames) {
  struct Case {
    const char* name;
    const char* shown;
  };
  for (const Case& c : std::initializer_list<Case>{{"Studio.local", "Studio"},
                                                   {"Studio.LOCAL · Team account", "Studio · Team account"},
                                                   {".local", ".local"},
                                                   {"box", "box"}}) {
    EXPECT_EQ(superTabMachineName(c.name), c.shown) << c.name;
  }
}

class AddAgentTest : public BuddiesTest {
 protected:
  std::vector<std::string> woken;
  std::optional<Agent> live;
  SuperTabAddAgentHost host() {
    SuperTabAddAgentHost h;
    h.open = [this](const std::string&) {
      return Future<std::shared_ptr<SuperTabController>>::ready(
          std::shared_ptr<SuperTabController>(controller.get(), [](SuperTabController*) {}));
    };
    h.liveAgent = [this](const std::string&, const std::string&) { return live; };
    h.wakeHost = [this](const std::string& machine) {
      woken.push_back(machine);
      return readyVoid();
    };
    return h;
  }
  std::string failureOf(Future<void> f) {
    loop.runUntilIdle();
    if (!f.hasError()) return "";
    try {
      f.value();
    } catch (const SuperTabFailure& e) {
      return e.code() + ": " + e.message();
    }
    return "other";
  }
};

TEST_F(AddAgentTest, AddsARunningAgentOrPointsAtTheOneThere) {
  SwarmSetup setup;
  setup.agents = {agentRow("a1", {{"corvaneId", "here"}})};
  start(std::move(setup));
  swarm.answer(kThreadTab + "/commands", json::object{{"result", json::object{}}});

  EXPECT_EQ(failureOf(addSuperTabAgent(host(), "t1", "c1", "mc1", "here")), "");
  EXPECT_EQ(json::serialize(commands().back().at("command")),
            R"({"type":"conversation.agent","conversationId":"c1","agentId":"a1","present":true,"lead":false})");
  EXPECT_TRUE(woken.empty());

  Agent terminal;
  terminal.id = "t9";
  terminal.engine = "terminal";
  live = terminal;
  size_t before = commands().size();
  EXPECT_EQ(failureOf(addSuperTabAgent(host(), "t1", "c1", "mc1", "t9")), "AGENT_UNAVAILABLE: Choose a running agent.");
  EXPECT_EQ(commands().size(), before);

  Agent running;
  running.id = "x9";
  running.name = "corvane-3";
  running.engine = "claude";
  running.runtimeModel = "opus";
  live = running;
  EXPECT_EQ(failureOf(addSuperTabAgent(host(), "t1", "c1", "mc1", "x9")), "");
  EXPECT_EQ(json::serialize(commands().back().at("command")),
            R"({"type":"agent.add","conversationId":"c1","machineId":"mc1","corvaneId":"x9","name":"Agent",)"
            R"("lead":false,"configuration":{"engine":"claude","model":"opus","effort":null,"contextWindow":null,)"
            R"("engineVersion":null}})");
  EXPECT_EQ(woken, (std::vector<std::string>{"mc1"}));

  swarm.replies.erase(kThreadTab + "/commands");
  swarm.fail(kThreadTab + "/commands", SuperTabFailure("READ_ONLY", "This Swarm is read-only.", 403));
  EXPECT_EQ(failureOf(addSuperTabAgent(host(), "t1", "c1", "mc1", "x9")), "ADD_FAILED: This Swarm is read-only.");
}

}  // namespace
}  // namespace corvane
