#include "app/state/session_close.h"

#include <gtest/gtest.h>

#include "app/state/agent_machine_state.h"
#include "app/state/session_close_test_support.h"
#include "app/ws/ws_frame.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

namespace json = boost::json;
using namespace std::chrono_literals;

using CloseHost = session_close_test::FakeCloseHost;

Agent runningAgent() {
  Agent a;
  a.id = "a1";
  a.sessionId = "s1";
  a.createdAt = WallTime{} + 1772359800250ms;  // 2026-03-01T10:10:00.250Z
  a.closeSupported = true;
  a.terminalAvailable = true;
  a.closePlanState = "waiting";
  return a;
}

Agent replacement() {
  Agent a = runningAgent();
  a.createdAt = *a.createdAt + 1s;
  return a;
}

TEST(SessionCloseTest, Outcomes) {
  struct Case {
    const char* name;
    std::function<void(CloseHost&, Agent& prepared)> setUp;
    json::object reply;
    bool sends;
    std::optional<std::string> listedStatus;  // the agent's status afterwards; none: not listed
    // Between preparing and asking.
    std::function<void(CloseHost&)> meanwhile = {};
  };
  const json::object changed{{"error", "AGENT_CHANGED"}, {"detail", "The session changed. Check it before closing."}};
  const Case cases[] = {
      {"closed", {}, {{"closed", true}}, true, "stopped"},
      {"session replaced before the call",
       [](CloseHost& h, Agent&) { h.state->setAgents({replacement()}); }, changed, false, "active"},
      {"agent gone before the call", [](CloseHost& h, Agent&) { h.state->setAgents({}); }, changed, false, std::nullopt},
      {"this client changed the agent", {}, changed, false, "active", [](CloseHost& h) { h.marker = 4; }},
      {"signed out meanwhile", {}, changed, false, "active", [](CloseHost& h) { h.epochNow = 2; }},
      {"machine shared from another account", [](CloseHost& h, Agent&) { h.shared = true; }, changed, false, "active"},
      {"no creation time",
       [](CloseHost& h, Agent& p) {
         p.createdAt.reset();
         Agent listed = runningAgent();
         listed.createdAt.reset();
         h.state->setAgents({listed});
       },
       {{"error", "UNSUPPORTED"}, {"detail", "Update the Corvane CLI on this machine to close saved sessions safely."}},
       false, "active"},
      {"closing not supported", [](CloseHost&, Agent& p) { p.closeSupported = false; },
       {{"error", "UNSUPPORTED"}, {"detail", "Update the Corvane CLI on this machine to close saved sessions safely."}},
       false, "active"},
      {"daemon refuses: not idle",
       [](CloseHost& h, Agent&) {
         h.answer = [] {
           return Future<json::object>::failed(WsRequestFailure("agent_close_result", "SESSION_NOT_IDLE", "busy",
                                                                json::object{{"activity", "working"}}));
         };
       },
       {{"activity", "working"}, {"error", "SESSION_NOT_IDLE"}, {"detail", "busy"}}, true, "active"},
      {"kept running", [](CloseHost& h, Agent&) {
         h.answer = [] { return Future<json::object>::ready({{"keptRunning", true}}); };
       },
       {{"keptRunning", true}}, true, "active"},
      {"connection lost, the list shows it stopped",
       [](CloseHost& h, Agent&) {
         h.answer = [] { return Future<json::object>::failed(std::runtime_error("socket closed")); };
         h.onReload = [&h] {
           Agent stopped = runningAgent();
           stopped.status = "stopped";
           h.state->setAgents({stopped});
         };
       },
       {{"closed", true}}, true, "stopped"},
      {"connection lost, still running",
       [](CloseHost& h, Agent&) {
         h.answer = [] { return Future<json::object>::failed(std::runtime_error("socket closed")); };
       },
       {{"error", "CLOSE_UNCONFIRMED"},
        {"detail", "Could not confirm the close. Check the machine connection and try again."}},
       true, "active"},
      {"session replaced while asking",
       [](CloseHost& h, Agent&) { h.during = [&h] { h.state->setAgents({replacement()}); }; },
       {{"error", "AGENT_CHANGED"}}, true, "active"},
      {"signed out while asking", [](CloseHost& h, Agent&) { h.during = [&h] { h.epochNow = 2; }; },
       {{"error", "AGENT_CHANGED"}}, true, "active"},
  };
  for (const Case& c : cases) {
    FakeLoop loop;
    CloseHost host;
    host.state->setAgents({runningAgent()});
    Agent prepared = runningAgent();
    if (c.setUp) c.setUp(host, prepared);
    SessionCloseFn close = prepareSessionClose(host, "m1", prepared);
    if (c.meanwhile) c.meanwhile(host);
    auto asking = close("now");
    loop.runUntilIdle();
    ASSERT_TRUE(asking.isComplete()) << c.name;
    EXPECT_EQ(asking.value(), c.reply) << c.name;
    EXPECT_EQ(!host.sent.empty(), c.sends) << c.name;
    const Agent* listed = host.state->agent("a1");
    EXPECT_EQ(listed ? std::optional<std::string>(listed->status) : std::nullopt, c.listedStatus) << c.name;
    if (listed && listed->isStopped() && host.upserts > 0) {  // stored as this client saw the close
      EXPECT_FALSE(listed->terminalAvailable) << c.name;
      EXPECT_FALSE(listed->closePlanState) << c.name;
    }
  }
}

TEST(SessionCloseTest, TheRequestCarriesTheSessionsIdentity) {
  FakeLoop loop;
  CloseHost host;
  Agent agent = runningAgent();
  agent.sessionId.reset();
  host.state->setAgents({agent});
  prepareSessionClose(host, "m1", agent)("inspect").ignore();
  prepareSessionClose(host, "m1", agent, "change-7")("idle").ignore();
  loop.runUntilIdle();
  ASSERT_EQ(host.sent.size(), 2u);
  EXPECT_EQ(host.sent[0].type, "agent_close");
  EXPECT_EQ(host.sent[0].payload, (json::object{{"agentId", "a1"},
                                                {"sessionId", ""},
                                                {"createdAt", "2026-03-01T10:10:00.250Z"},
                                                {"mode", "inspect"}}));
  EXPECT_EQ(host.sent[1].payload.at("changeId"), "change-7");
  EXPECT_EQ(host.sent[1].payload.at("mode"), "idle");
}

TEST(SessionCloseTest, ACancelledCloseClearsTheClosePlan) {
  FakeLoop loop;
  CloseHost host;
  host.state->setAgents({runningAgent()});
  host.answer = [] { return Future<json::object>::ready({{"cancelled", true}}); };
  auto asking = prepareSessionClose(host, "m1", runningAgent())("idle");
  loop.runUntilIdle();
  EXPECT_EQ(asking.value(), (json::object{{"cancelled", true}}));
  EXPECT_EQ(host.upserts, 1);
  EXPECT_FALSE(host.state->agent("a1")->closePlanState);
  EXPECT_EQ(host.state->agent("a1")->status, "active");
}

}  // namespace
}  // namespace corvane
