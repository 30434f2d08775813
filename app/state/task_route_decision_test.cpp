#include "app/state/task_route_decision.h"

#include <gtest/gtest.h>

#include "app/state/agents_loopback_test_support.h"

namespace corvane {
namespace {

namespace json = boost::json;
using fake::ScriptedReply;

TaskRouteChoices offered() {
  TaskRouteChoices c;
  c.sessions.emplace_back(taskRouteSessionId("machine-1", "a1"),
                          TaskRouteSession{.agentId = "a1", .machineId = "machine-1", .name = "fix-login"});
  c.projects.emplace_back("machine-1\n/work/app", TaskRouteProject{"/work/app", "machine-1", "app"});
  c.agents = {{"claude", "Claude"}, {"codex", "Codex"}};
  return c;
}

class TaskRouterTest : public testing::AgentsLoopbackFixture {
 protected:
  void SetUp() override {
    AgentsLoopbackFixture::SetUp();
    machines.table["machine-1"].thisComputer = true;
  }
  void TearDown() override {
    router.dispose();
    AgentsLoopbackFixture::TearDown();
  }
  std::vector<json::object> asked(const std::string& type) {
    std::vector<json::object> out;
    for (json::object f : daemon.receivedOfType(type)) {
      json::object payload = f.at("payload").as_object();
      payload.erase("requestId");
      out.push_back(std::move(payload));
    }
    return out;
  }

  std::vector<std::string> shown;
  TaskRouter router{machines, TaskRouterHost{
                                  .viewer = [] { return false; },
                                  .ownedActionMachine = [] { return std::optional<std::string>("machine-1"); },
                                  .revealAgentView =
                                      [this](const std::string& m, const std::string& a) {
                                        shown.push_back("reveal " + m + "/" + a);
                                        return false;
                                      },
                                  .selectAgent =
                                      [this](const std::string& m, const std::string& a) {
                                        shown.push_back("select " + m + "/" + a);
                                      },
                              }};
};

TEST_F(TaskRouterTest, DecisionsReadOnlyWhatWasOffered) {
  using Kind = TaskRouteDecision::Kind;
  struct Case {
    const char* name;
    ScriptedReply reply;
    Kind kind;
    std::string error;
    std::optional<std::string> project;
    std::optional<std::string> agent;
  };
  const std::string offeredSession = taskRouteSessionId("machine-1", "a1");
  std::vector<Case> cases = {
      {"offered session", ScriptedReply::with({{"decided", "session"}, {"id", offeredSession}}), Kind::session, "", {}, {}},
      {"session not offered", ScriptedReply::with({{"decided", "session"}, {"id", "machine-1\nzz"}}), Kind::error,
       "the router named a session it was not offered", {}, {}},
      {"unknown decision", ScriptedReply::with({{"decided", "maybe"}}), Kind::error,
       "the router named a session it was not offered", {}, {}},
      {"new, unknown project", ScriptedReply::with({{"decided", "new"}, {"project", "elsewhere"}, {"agent", "codex"}}),
       Kind::newAgent, "", std::nullopt, "codex"},
      {"new, engine not offered",
       ScriptedReply::with({{"decided", "new"}, {"project", "machine-1\n/work/app"}, {"agent", "cursor"}}),
       Kind::newAgent, "", "machine-1\n/work/app", std::nullopt},
      {"assistant away", ScriptedReply::refusal("TAVRIK_UNAVAILABLE", "Tavrik is asleep."), Kind::error,
       "Tavrik is asleep.", {}, {}},
      {"other refusal", ScriptedReply::refusal("BUSY"), Kind::error, "the router answered BUSY", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    daemon.reply("route_decide", c.reply);
    std::optional<TaskRouteDecision> d = await(router.routeDecide("fix the login", offered()));
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->kind, c.kind);
    EXPECT_EQ(d->error, c.error);
    if (c.kind == Kind::session) {
      EXPECT_EQ(d->id, offeredSession);
      EXPECT_EQ(d->session->agentId, "a1");
    }
    if (c.kind == Kind::newAgent) {
      EXPECT_EQ(d->project ? std::optional(d->project->first) : std::nullopt, c.project);
      EXPECT_EQ(d->agent, c.agent);
    }
  }
  json::object sent = asked("route_decide").at(0);
  EXPECT_EQ(sent.at("text"), json::value("fix the login"));
  EXPECT_TRUE(sent.at("sessions").is_array());
  EXPECT_FALSE(sent.contains("last"));
}

TEST_F(TaskRouterTest, UnsupportedStopsAskingForTheRun) {
  daemon.reply("route_decide", ScriptedReply::refusal("UNSUPPORTED"));
  EXPECT_EQ(await(router.routeDecide("a", offered())), std::nullopt);
  EXPECT_TRUE(router.routeDecideUnsupported());
  EXPECT_EQ(await(router.routeDecide("b", offered())), std::nullopt);
  EXPECT_EQ(asked("route_decide").size(), 1u);
}

TEST_F(TaskRouterTest, TheLastRoutedSessionIsSentOnlyWhenOffered) {
  daemon.reply("route_decide", ScriptedReply::with({{"decided", "new"}}));
  const WallTime now = loop.clock().wallNow();
  router.now = [now] { return now; };
  router.lastRoutedSession = RoutedSession{now - std::chrono::milliseconds(1500), "machine-1\ngone"};
  await(router.routeDecide("a", offered()));
  router.lastRoutedSession = RoutedSession{now - std::chrono::milliseconds(1500), taskRouteSessionId("machine-1", "a1")};
  await(router.routeDecide("b", offered()));
  auto sent = asked("route_decide");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_FALSE(sent[0].contains("last"));
  EXPECT_EQ(sent[1].at("last"), (json::value{{"id", "machine-1\na1"}, {"agoMs", 1500}}));
}

TEST_F(TaskRouterTest, NoDecisionWithoutThisComputer) {
  machines.table["machine-1"].thisComputer = false;
  EXPECT_EQ(await(router.routeDecide("a", offered())), std::nullopt);
  machines.table["machine-1"].thisComputer = true;
  machines.pool = false;
  EXPECT_EQ(await(router.routeDecide("a", offered())), std::nullopt);
  EXPECT_TRUE(asked("route_decide").empty());
}

TEST_F(TaskRouterTest, RouteAnswerIsReadFieldByField) {
  daemon.reply("route_task",
               ScriptedReply::with({{"agentId", "a1"},
                                    {"machineId", "machine-1"},
                                    {"confidence", 1.4},
                                    {"candidates", json::array{json::object{{"agentId", "a2"}, {"confidence", 3}},
                                                               "junk", json::object{{"confidence", -1}}}},
                                    {"weighed", 7.9},
                                    {"machines", "2"},
                                    {"via", "tavrik"}}));
  std::optional<RouteAnswer> a = await(router.routeTask("fix"));
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->agentId, "a1");
  EXPECT_DOUBLE_EQ(a->confidence, 1.4);  // not clamped
  ASSERT_EQ(a->candidates.size(), 2u);
  EXPECT_DOUBLE_EQ(a->candidates[0].confidence, 1);
  EXPECT_DOUBLE_EQ(a->candidates[1].confidence, 0);
  EXPECT_EQ(a->weighed, 7);
  EXPECT_EQ(a->machines, 0);
  EXPECT_EQ(a->via, "tavrik");
  EXPECT_EQ(asked("route_task").at(0), (json::object{{"text", "fix"}}));

  daemon.reply("route_task", ScriptedReply::refusal("NOPE"));
  EXPECT_EQ(await(router.routeTask("fix")), std::nullopt);
}

TEST_F(TaskRouterTest, RoutedSendSentences) {
  struct Case {
    const char* name;
    ScriptedReply reply;
    std::optional<std::string> answer;
  };
  std::vector<Case> cases = {
      {"not delivered", ScriptedReply::with({{"ok", false}}), "Not sent — it could not be delivered."},
      {"with machine and reason", ScriptedReply::with({{"ok", false}, {"machine", "Laptop"}, {"reason", "it is asleep"}}),
       "Not sent to Laptop — it is asleep."},
      {"refused", ScriptedReply::refusal("X"), "The daemon did not answer. Nothing was sent."},
      {"sent", ScriptedReply::with({{"ok", true}}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    daemon.reply("route_send", c.reply);
    EXPECT_EQ(await(router.sendRoutedTask("a1", "", "go")), c.answer);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"reveal machine-1/a1", "select machine-1/a1"}));
  EXPECT_EQ(asked("route_send").at(0), (json::object{{"agentId", "a1"}, {"text", "go"}}));

  machines.conns.clear();
  EXPECT_EQ(await(router.sendRoutedTask("a1", "", "go")), "Reconnect this machine to send the task.");
  machines.table.clear();
  EXPECT_EQ(await(router.sendRoutedTask("a1", "", "go")), "Connect a machine to send a task.");
}

AgentProject projectAt(const std::string& cwd, std::optional<std::string> root = std::nullopt) {
  AgentProject p;
  p.name = "app";
  p.cwd = cwd;
  p.root = std::move(root);
  p.worktree = p.root.has_value();
  return p;
}

TEST(TaskRouteDefaultTest, EngineAndFolder) {
  Agent terminal = testing::agentOf("t1", "s1");
  terminal.engine = "terminal";
  terminal.project = projectAt("/work/app");
  EXPECT_EQ(taskRouteDefault("m1", &terminal, {}), (TaskRouteDefault{"claude", "/work/app", "m1"}));

  Agent codex = testing::agentOf("c1", "s1");
  codex.engine = "codex";
  codex.project = projectAt("relative/app");
  EXPECT_EQ(taskRouteDefault("m1", &codex, {"notes", "/home/me/.corvane/x", "/work//site/"}),
            (TaskRouteDefault{"codex", "/work/site", "m1"}));
  codex.project = projectAt("/w/wt", "/w/main");
  EXPECT_EQ(taskRouteDefault("m1", &codex, {})->folder, "/w/main");

  EXPECT_EQ(taskRouteDefault(std::nullopt, &codex, {}), std::nullopt);
  EXPECT_EQ(taskRouteDefault("m1", nullptr, {}), std::nullopt);
  EXPECT_EQ(taskRouteDefault("m1", nullptr, {"C:/work/app"}), (TaskRouteDefault{"claude", "C:\\work\\app", "m1"}));
}

TEST(TaskRoutePermissionTest, LastLaunchOfTheSameEngine) {
  LaunchSetup claudePlan{.engine = "claude", .permissionMode = "plan"};
  EXPECT_EQ(taskRoutePermission("codex", std::nullopt), "auto");
  EXPECT_EQ(taskRoutePermission("codex", claudePlan), "auto");
  EXPECT_EQ(taskRoutePermission("claude", claudePlan), "plan");
  EXPECT_EQ(taskRoutePermission("pi", claudePlan), std::nullopt);
}

}  // namespace
}  // namespace corvane
