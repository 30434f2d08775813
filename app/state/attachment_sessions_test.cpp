#include "app/state/attachment_sessions.h"

#include <gtest/gtest.h>

#include "app/state/agents_test_support.h"
#include "app/terminal/terminal_test_support.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
namespace json = boost::json;

class BackgroundAgentsHost final : public TaskDeliveryHost {
 public:
  std::optional<Agent> listedAgent(const std::string& machineId, const std::string& agentId) const override {
    auto it = agents.find(machineId + "/" + agentId);
    return it == agents.end() ? std::nullopt : std::optional(it->second);
  }
  std::vector<DeliveryTerminalPtr> paneSessions(const std::string& machineId, const std::string& agentId) const override {
    auto it = panes.find(machineId + "/" + agentId);
    return it == panes.end() ? std::vector<DeliveryTerminalPtr>{} : it->second;
  }
  Listenable& appState() override { return app; }

  std::map<std::string, Agent> agents;
  std::map<std::string, std::vector<DeliveryTerminalPtr>> panes;
  ChangeNotifier app;
};

struct SentFrame {
  std::string type;
  json::object payload;
};

class AttachmentSessionsTest : public ::testing::Test {
 protected:
  AttachmentSessionsTest() {
    machines.table["m1"] = testing::connectedMachine("Studio");
    AgentMachineFacts shared = testing::connectedMachine("Friend's box");
    shared.shared = true;
    machines.table["shared"] = shared;
    agents.agents["m1/a1"] = testing::agentOf("a1", "s1", "fix-login");
    AttachmentSessionHost h;
    h.userId = [this] { return user; };
    h.authWork = [this] { return epoch; };
    h.client = [] { return TerminalClientDescriptor{"desktop", "Studio", std::string("m0")}; };
    h.sendFrame = [this](const std::string& machineId, std::string type, json::object payload) {
      EXPECT_EQ(machineId, "m1");
      frames.push_back({std::move(type), std::move(payload)});
      return Future<bool>::ready(true);
    };
    h.sendBinary = [this](const std::string&, TerminalBinaryFrame) {
      ++binaries;
      return Future<bool>::ready(true);
    };
    h.redial = [this](const std::string&) {
      ++redials;
      return readyVoid();
    };
    h.addSession = [this](std::shared_ptr<TerminalSession> s) { added.push_back(std::move(s)); };
    h.removeSession = [this](const TerminalSession& s) {
      std::erase_if(added, [&](const std::shared_ptr<TerminalSession>& a) { return a.get() == &s; });
    };
    sessions = std::make_unique<AttachmentSessions>(machines, delivery, agents, terminals, std::move(h));
  }
  ~AttachmentSessionsTest() override {
    sessions->dispose();
    delivery.dispose();
  }
  std::vector<std::string> types() const {
    std::vector<std::string> out;
    for (const SentFrame& f : frames) out.push_back(f.type);
    return out;
  }
  // The daemon answers the open and sends the first screen.
  void takeInput(TerminalSession& s) {
    s.handleFrame("terminal_ready", json::object{{"requestId", s.requestId()},
                                                 {"agentId", "a1"},
                                                 {"protocolVersion", 3},
                                                 {"streamId", kTestStreamId}})
        .ignore();
    loop.runUntilIdle();
    TerminalBinaryFrame key{.kind = TerminalBinaryKind::keyframe, .streamId = kTestStreamId,
                            .payload = Bytes{'h', 'i'}};
    key.cols = 80;
    key.rows = 24;
    s.handleBinary(std::move(key)).ignore();
    loop.runUntilIdle();
  }

  FakeLoop loop;
  testing::FakeAgentsMachines machines;
  BackgroundAgentsHost agents;
  TaskDelivery delivery{loop, agents};
  DeliveryTerminals terminals;
  std::optional<std::string> user = "u1";
  int64_t epoch = 1;
  std::vector<SentFrame> frames;
  int binaries = 0;
  int redials = 0;
  std::vector<std::shared_ptr<TerminalSession>> added;
  std::unique_ptr<AttachmentSessions> sessions;
};

TEST_F(AttachmentSessionsTest, RefusalsBeforeAnySession) {
  struct Case {
    const char* name;
    std::string machineId, agentId;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"machine not in the table", "gone", "a1", kDeliveryMachineGone},
      {"machine shared with the user", "shared", "a1", kDeliveryMachineGone},
      {"agent still not listed after a load", "m1", "a9", kDeliveryAgentMissing},
  };
  for (const Case& c : cases) {
    auto delivering = sessions->deliverBackgroundAttachments(c.agentId, {}, c.machineId, "Go");
    loop.runUntilIdle();
    ASSERT_TRUE(delivering.isComplete()) << c.name;
    EXPECT_EQ(delivering.value(), c.expected) << c.name;
  }
  EXPECT_EQ(machines.calls, (std::vector<std::string>{"reload m1"}));
  EXPECT_TRUE(frames.empty());
  EXPECT_TRUE(added.empty());
}

TEST_F(AttachmentSessionsTest, BackgroundSessionDeliversThenCloses) {
  auto delivering = sessions->deliverBackgroundAttachments("a1", {}, "m1", "Fix the login");
  loop.runUntilIdle();
  ASSERT_EQ(added.size(), 1u);
  std::shared_ptr<TerminalSession> s = added.front();
  EXPECT_EQ(sessions->sessions().size(), 1u);
  EXPECT_EQ(s->options().client, (TerminalClientDescriptor{"desktop", "Studio", std::string("m0")}));
  EXPECT_TRUE(s->options().takeover);
  takeInput(*s);
  ASSERT_TRUE(s->acceptsInput());
  loop.advance(TaskDelivery::kSettle);
  loop.runUntilIdle();
  ASSERT_TRUE(delivering.isComplete());
  EXPECT_EQ(delivering.value(), std::nullopt);
  std::vector<std::string> sent = types();
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent.front(), "terminal_open");
  EXPECT_EQ(sent[sent.size() - 2], "message");
  EXPECT_EQ(frames[frames.size() - 2].payload.at("content"), "Fix the login");
  EXPECT_EQ(sent.back(), "terminal_close");
  EXPECT_TRUE(s->disposed());
  EXPECT_TRUE(added.empty());
  EXPECT_TRUE(sessions->sessions().empty());
}

TEST_F(AttachmentSessionsTest, AfterSignOutOnlyTheCloseGoesOut) {
  auto delivering = sessions->deliverBackgroundAttachments("a1", {}, "m1", "Fix the login");
  loop.runUntilIdle();
  ASSERT_EQ(added.size(), 1u);
  std::shared_ptr<TerminalSession> s = added.front();
  takeInput(*s);
  const size_t before = frames.size();
  ++epoch;  // signed out while the session settles
  agents.app.notifyListeners();  // the state changed: the wait asks whether it is still wanted
  loop.advance(TaskDelivery::kSettle);
  loop.runUntilIdle();
  ASSERT_TRUE(delivering.isComplete());
  EXPECT_NE(delivering.value(), std::nullopt);
  std::vector<std::string> all = types();
  std::vector<std::string> after(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  EXPECT_EQ(after, (std::vector<std::string>{"terminal_close"}));
  EXPECT_TRUE(s->disposed());
}

TEST_F(AttachmentSessionsTest, APaneSessionIsUsedAndKept) {
  auto pane = std::make_shared<TerminalSession>(TerminalSessionOptions{.agentId = "a1", .machineId = "m1"},
                                                TerminalSessionCallbacks{});
  agents.panes["m1/a1"] = {terminals.of(pane)};
  auto delivering = sessions->deliverBackgroundAttachments("a1", {}, "m1", "Go");
  loop.runUntilIdle();
  EXPECT_TRUE(added.empty());
  loop.advance(TaskDelivery::kReadyLimit);
  loop.runUntilIdle();
  ASSERT_TRUE(delivering.isComplete());
  EXPECT_EQ(delivering.value(), std::optional<std::string>("The corvane did not open in time. Attach the files in its pane."));
  EXPECT_FALSE(pane->disposed());
  pane->dispose();
}

TEST_F(AttachmentSessionsTest, CloseAllEndsWaitingDeliveries) {
  auto delivering = sessions->deliverBackgroundAttachments("a1", {}, "m1", "Go");
  loop.runUntilIdle();
  ASSERT_EQ(added.size(), 1u);
  std::shared_ptr<TerminalSession> s = added.front();
  takeInput(*s);  // controlling, still settling
  sessions->closeAll();
  loop.runUntilIdle();
  EXPECT_TRUE(sessions->sessions().empty());
  EXPECT_TRUE(added.empty());
  EXPECT_TRUE(s->disposed());
  EXPECT_EQ(types().back(), "terminal_close");
  ASSERT_TRUE(delivering.isComplete());
  EXPECT_NE(delivering.value(), std::nullopt);
}

TEST_F(AttachmentSessionsTest, DisposingEndsTheSessionsWithoutAskingTheWorkspace) {
  auto delivering = sessions->deliverBackgroundAttachments("a1", {}, "m1", "Go");
  loop.runUntilIdle();
  ASSERT_EQ(added.size(), 1u);
  std::shared_ptr<TerminalSession> s = added.front();
  // The state object ends its workspace before its agents family.
  sessions->dispose();
  EXPECT_TRUE(s->disposed());
  EXPECT_EQ(added.size(), 1u);
  EXPECT_TRUE(sessions->sessions().empty());
}

}  // namespace
}  // namespace corvane
