// Closing a pane over loopback, as the desktop wires it: the review stops
// the agent's session through the state object's session close, the fake
// daemon gets `agent_close` with the session's identity, the agent is then
// listed as stopped and the pane is gone.
#include <gtest/gtest.h>

#include "app/state/machines_loopback_test_support.h"
#include "app/state/workspace_state.h"
#include "tools/fake_daemon/fake_agent_requests.h"
#include "tools/fake_daemon/fake_engine_change_requests.h"
#include "tools/fake_daemon/fake_machine_requests.h"

namespace corvane {
namespace {

using namespace machines_test;

struct CloseLoopback {
  CloseLoopback() {
    service.setMachines(json::array{listedMachine("m-local", "online", kLoopbackComputer)});
    agents.setAgents({json::object{{"id", "a1"},
                                   {"name", "Builder"},
                                   {"engine", "claude"},
                                   {"status", "active"},
                                   {"sessionId", "s-1"},
                                   {"createdAt", "2026-03-01T10:10:00.250Z"},
                                   {"closeSupported", true},
                                   {"closeActivity", activity},
                                   {"terminal", json::object{{"available", true}}}}});
    useLoopback(f, daemon, service, "m-local");
    f.withAgents = true;
  }
  bool waitFor(const std::function<bool()>& done) { return runLoopbackUntil(f, done); }
  WorkspaceState& workspace() { return dynamic_cast<WorkspaceState&>(f.app->workspaceFamily()); }

  std::string activity = "idle";
  fake::FakeService service{loopbackServiceOptions()};
  fake::FakeDaemon daemon{loopbackDaemonOptions({"m-local"})};
  std::shared_ptr<fake::FakeMachineRequests> requests = std::make_shared<fake::FakeMachineRequests>();
  fake::FakeAgentHost agents{daemon, fake::machineRequestHandler(requests)};
  fake::FakeEngineChangeHost changes{daemon, agents};
  MachinesFixture f;
};

TEST(WorkspaceCloseLoopback, TheReviewStopsTheSessionThroughItsMachine) {
  CloseLoopback t;
  t.f.make();
  t.f.app->bootstrap().ignore();
  ASSERT_TRUE(t.waitFor([&] {
    MachineStateRef s = t.f.machines->stateOf("m-local");
    return s && s->agentLoadStatus == AgentLoadStatus::loaded;
  }));
  WorkspaceState& w = t.workspace();
  w.assignAgentToPane(std::nullopt, "m-local", "a1", {}).ignore();
  ASSERT_TRUE(t.waitFor([&] { return w.paneOfAgent("m-local", "a1") != nullptr; }));
  const int paneId = w.paneOfAgent("m-local", "a1")->id;

  std::vector<json::object> replies;
  w.setSessionCloseReview([&](std::vector<StopCandidate> candidates, std::optional<std::string>,
                              std::function<bool(const std::string&, const std::string&)>) -> Future<bool> {
    EXPECT_EQ(candidates.size(), 1u);
    for (const StopCandidate& c : candidates) {
      SessionCloseFn close = w.prepareSessionClose(c.machineId, c.agent);
      replies.push_back(co_await close("inspect"));
      replies.push_back(co_await close("idle"));
    }
    co_return true;
  });
  w.requestClosePane(paneId).ignore();
  ASSERT_TRUE(t.waitFor([&] { return w.paneOfAgent("m-local", "a1") == nullptr; }));
  w.setSessionCloseReview(nullptr);

  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].at("activity"), json::value("idle"));
  EXPECT_EQ(replies[1].at("closed"), json::value(true));
  std::vector<json::object> sent = t.changes.requests("agent_close");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].at("agentId"), json::value("a1"));
  EXPECT_EQ(sent[1].at("sessionId"), json::value("s-1"));
  EXPECT_EQ(sent[1].at("createdAt"), json::value("2026-03-01T10:10:00.250Z"));
  EXPECT_EQ(sent[1].at("mode"), json::value("idle"));
  const Agent* listed = t.f.app->agentsFamily().agent("m-local", "a1");
  ASSERT_NE(listed, nullptr);
  EXPECT_TRUE(listed->isStopped());
}

}  // namespace
}  // namespace corvane
