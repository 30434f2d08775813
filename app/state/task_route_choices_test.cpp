#include "app/state/task_route_choices.h"

#include <gtest/gtest.h>

#include "app/state/agents_test_support.h"
#include "app/state/session_test_support.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
namespace json = boost::json;
using testing::sessionAgent;
using testing::sessionMachine;

Agent inFolder(const std::string& id, const std::string& cwd, const std::string& engine = "claude") {
  Agent a = sessionAgent(id, id);
  a.engine = engine;
  AgentProject p;
  p.name = "p";
  p.cwd = cwd;
  a.project = p;
  return a;
}

class TaskRouteChoicesTest : public ::testing::Test {
 protected:
  ~TaskRouteChoicesTest() override { routes.dispose(); }
  TaskRouteInput input() {
    TaskRouteInput in;
    in.machines = &table;
    in.recentFolders = [this](const std::string& m) { return history[m]; };
    in.now = now;
    in.engineName = [](const std::string& e) { return "name of " + e; };
    return in;
  }

  FakeLoop loop;
  testing::FakeAgentsMachines machines;
  TaskRoutes routes{loop, machines};
  std::vector<SessionMachine> table;
  std::map<std::string, std::vector<std::string>> history;
  WallTime now = WallTime(std::chrono::hours(24 * 1000));
};

TEST_F(TaskRouteChoicesTest, ProjectsAreNamedKeyedAndDeduplicated) {
  table.push_back(sessionMachine("laptop", {inFolder("a1", "/home/me/app"), inFolder("a2", "C:/work/x"),
                                            inFolder("a3", "work/rel"), inFolder("a4", "/home/me/app/")},
                                 "Laptop"));
  table.push_back(sessionMachine("server", {inFolder("b1", "/srv/app")}, "Server"));
  history["laptop"] = {"C:\\work\\x", "/home/me/.corvane/x", "/tmp/solo"};
  auto choices = routes.taskRouteChoices(input());
  std::vector<std::pair<std::string, std::string>> projects;
  for (const auto& [key, p] : choices.projects) projects.emplace_back(key, p.name);
  EXPECT_EQ(projects, (std::vector<std::pair<std::string, std::string>>{
                          {"laptop\nC:\\work\\x", "x"},
                          {"laptop\n/tmp/solo", "solo"},
                          {"laptop\n/home/me/app", "app on Laptop"},
                          {"server\n/srv/app", "app on Server"},
                      }));
}

TEST_F(TaskRouteChoicesTest, OnlyUsableMachinesOffer) {
  struct Case {
    const char* name;
    std::function<void(SessionMachine&)> spoil;
  };
  const std::vector<Case> cases = {
      {"offline", [](SessionMachine& m) { m.offline = true; }},
      {"shared", [](SessionMachine& m) { m.facts.shared = true; }},
      {"not linked", [](SessionMachine& m) { m.facts.needsLink = true; }},
      {"not connected", [](SessionMachine& m) { m.facts.connected = false; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    table = {sessionMachine("m1", {inFolder("a1", "/w/a", "opencode")})};
    c.spoil(table[0]);
    auto choices = routes.taskRouteChoices(input());
    EXPECT_TRUE(choices.sessions.empty());
    EXPECT_TRUE(choices.projects.empty());
    ASSERT_EQ(choices.agents.size(), 2u);
    EXPECT_EQ(choices.agents[0], (std::pair<std::string, std::string>{"claude", "name of claude"}));
    EXPECT_EQ(choices.agents[1].first, "codex");
  }
}

TEST_F(TaskRouteChoicesTest, SessionsRunningFirstThenRecentlyStopped) {
  auto at = [&](Duration ago) { return std::optional<WallTime>(now - std::chrono::duration_cast<WallTime::duration>(ago)); };
  Agent old = sessionAgent("old");
  old.updatedAt = at(1h);
  Agent fresh = sessionAgent("fresh");
  fresh.updatedAt = at(1min);
  Agent undated = sessionAgent("undated");
  Agent stopped = sessionAgent("stopped");
  stopped.status = "stopped";
  stopped.engine = "codex";
  stopped.updatedAt = at(2h);
  Agent tooOld = stopped;
  tooOld.id = "too-old";
  tooOld.updatedAt = at(8 * 24h);
  Agent noSession = stopped;
  noSession.id = "no-session";
  noSession.sessionId = "";
  Agent openCode = stopped;
  openCode.id = "opencode";
  openCode.engine = "opencode";
  Agent shell = sessionAgent("shell");
  shell.engine = "terminal";
  table.push_back(sessionMachine("remote", {old, stopped, tooOld, noSession, openCode, shell}, "Remote"));
  table.push_back(sessionMachine("own", {undated, fresh}, "Own"));
  table[1].facts.thisComputer = true;
  table[1].facts.localEndpoint = true;

  auto choices = routes.taskRouteChoices(input());
  std::vector<std::string> ids;
  for (const auto& [key, s] : choices.sessions) ids.push_back(s.agentId);
  EXPECT_EQ(ids, (std::vector<std::string>{"fresh", "old", "undated", "stopped"}));
  EXPECT_EQ(choices.sessions[0].first, "own\nfresh");
  EXPECT_EQ(choices.sessions[3].second.stoppedFor, std::optional<Duration>(2h));
  std::vector<std::string> engines;
  for (const auto& [id, name] : choices.agents) engines.push_back(id);
  EXPECT_EQ(engines, (std::vector<std::string>{"claude", "codex", "opencode"}));

  json::object payload = choices.toPayload();
  const json::object& last = payload.at("sessions").as_array().at(3).as_object();
  EXPECT_EQ(last.at("stoppedAgoMs"), json::value(7'200'000));
  EXPECT_EQ(last.at("machine"), json::value("Remote"));
  EXPECT_EQ(last.at("conversation"), json::value("s-stopped"));
  EXPECT_FALSE(payload.at("sessions").as_array().at(0).as_object().contains("stoppedAgoMs"));
}

TEST_F(TaskRouteChoicesTest, AsksAndAboutFromThePreview) {
  Agent a = sessionAgent("a1");
  table.push_back(sessionMachine("m1", {a}));
  SessionPreviewStore previews;
  TaskRouteInput in = input();
  in.previews = &previews;
  auto choices = routes.taskRouteChoices(in);
  EXPECT_TRUE(choices.sessions[0].second.asks.empty());
  EXPECT_EQ(choices.sessions[0].second.about, std::nullopt);
}

}  // namespace
}  // namespace corvane
