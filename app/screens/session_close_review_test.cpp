#include "app/screens/session_close_review.h"

#include <deque>
#include <gtest/gtest.h>
#include <map>
#include <set>

#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

namespace json = boost::json;
using namespace std::chrono_literals;

Agent sessionAgent(const std::string& id) {
  Agent a;
  a.id = id;
  a.name = id;
  a.sessionId = "s-" + id;
  a.createdAt = WallTime{} + 1000s;
  a.closeSupported = true;
  return a;
}

// Daemons answering by "agent:mode" (default: idle on inspection, closed
// on a stop), and a user answering the dialogs in turn.
struct ReviewRig {
  std::vector<StopCandidate> sessions;
  std::map<std::string, std::deque<json::object>> script;
  std::deque<std::optional<std::string>> choices;
  std::set<std::string> refused;  // canStop false
  std::map<std::string, Agent> listedNow;
  bool mounted = true;
  std::function<void()> onAsk;

  std::vector<std::string> asked;
  struct Dialog {
    std::optional<std::string> error;
    std::vector<std::string> rows;  // "name:activity[@machine]"
  };
  std::vector<Dialog> dialogs;

  std::shared_ptr<SessionCloseReviewHost> host() {
    auto h = std::make_shared<SessionCloseReviewHost>();
    h->mounted = [this] { return mounted; };
    h->closeRequest = [this](const StopCandidate& c) -> SessionCloseFn {
      const std::string id = c.agent.id;
      return [this, id](std::string mode) {
        asked.push_back(id + ":" + mode);
        if (onAsk) onAsk();
        auto& queue = script[id + ":" + mode];
        json::object answer;
        if (!queue.empty()) {
          answer = queue.front();
          queue.pop_front();
        } else if (mode == "inspect") {
          answer = {{"activity", "idle"}};
        } else {
          answer = {{"closed", true}};
        }
        return Future<json::object>::ready(std::move(answer));
      };
    };
    h->choose = [this](std::vector<SessionCloseItem> items, std::optional<std::string> error,
                       std::optional<std::string>) {
      Dialog d{error, {}};
      for (const SessionCloseItem& i : items) d.rows.push_back(i.name + ":" + i.activity + (i.machine ? "@" + *i.machine : ""));
      dialogs.push_back(std::move(d));
      std::optional<std::string> choice;
      if (!choices.empty()) {
        choice = choices.front();
        choices.pop_front();
      }
      return Future<std::optional<std::string>>::ready(choice);
    };
    h->listedAgent = [this](const std::string&, const std::string& agentId) -> std::optional<Agent> {
      auto it = listedNow.find(agentId);
      return it == listedNow.end() ? std::nullopt : std::optional(it->second);
    };
    h->machineLabel = [](const std::string& machineId) { return "Machine " + machineId; };
    return h;
  }

  std::optional<bool> run() {
    FakeLoop loop;
    auto canStop = [this](const std::string&, const std::string& agentId) { return !refused.contains(agentId); };
    Future<bool> review = reviewSessionClose(host(), sessions, std::nullopt, canStop);
    loop.runUntilIdle();
    if (!review.isComplete()) return std::nullopt;
    return review.value();
  }
};

std::vector<StopCandidate> onOneMachine(std::initializer_list<const char*> ids) {
  std::vector<StopCandidate> out;
  for (const char* id : ids) out.push_back({"m1", sessionAgent(id)});
  return out;
}

TEST(SessionCloseReview, Outcomes) {
  using Script = std::map<std::string, std::deque<json::object>>;
  const json::object working{{"activity", "working"}}, idle{{"activity", "idle"}};
  struct Case {
    const char* name;
    std::vector<StopCandidate> sessions;
    Script script;
    std::deque<std::optional<std::string>> choices;
    std::set<std::string> refused;
    bool result;
    std::vector<std::string> asked;
    std::vector<std::vector<std::string>> dialogRows;
    std::vector<std::optional<std::string>> dialogErrors;
    std::function<void(ReviewRig&)> setUp = {};
  };
  const Case cases[] = {
      {"no sessions: closes at once", {}, {}, {}, {}, true, {}, {}, {}},
      {"all idle: no dialog, each stopped with idle", onOneMachine({"a", "b"}), {}, {}, {}, true,
       {"a:inspect", "b:inspect", "a:idle", "b:idle"}, {}, {}},
      {"one busy, the user stops them now", onOneMachine({"a", "b"}), {{"b:inspect", {working}}}, {"now"}, {}, true,
       {"a:inspect", "b:inspect", "a:now", "b:now"}, {{"a:idle", "b:working"}}, {std::nullopt}},
      {"one busy, the user keeps it open", onOneMachine({"a", "b"}), {{"b:inspect", {working}}}, {std::nullopt}, {},
       false, {"a:inspect", "b:inspect"}, {{"a:idle", "b:working"}}, {std::nullopt}},
      {"a refused session is never asked nor listed", onOneMachine({"a", "lead"}), {{"a:inspect", {working}}},
       {"now"}, {"lead"}, true, {"a:inspect", "a:now"}, {{"a:working"}}, {std::nullopt}},
      {"a session that keeps running by itself", onOneMachine({"a", "buddy"}),
       {{"buddy:inspect", {{{"keptRunning", true}}}}, {"buddy:idle", {{{"keptRunning", true}}}}}, {}, {}, true,
       {"a:inspect", "buddy:inspect", "a:idle", "buddy:idle"}, {}, {}},
      {"already closed on inspection is not stopped again", onOneMachine({"a", "b"}),
       {{"a:inspect", {{{"closed", true}}}}}, {}, {}, true, {"a:inspect", "b:inspect", "b:idle"}, {}, {}},
      {"turned busy before its idle stop: the rest is inspected again, then the dialog",
       onOneMachine({"a", "b", "c"}),
       {{"a:idle", {{{"error", "SESSION_NOT_IDLE"}, {"activity", "working"}}}}, {"c:inspect", {idle, working}}},
       {"now"}, {}, true,
       {"a:inspect", "b:inspect", "c:inspect", "a:idle", "b:inspect", "c:inspect", "a:now", "b:now", "c:now"},
       {{"a:working", "b:idle", "c:working"}}, {std::nullopt}},
      {"turned busy, the user cancels", onOneMachine({"a", "b"}),
       {{"a:idle", {{{"error", "SESSION_NOT_IDLE"}}}}}, {"close_view"}, {}, false,
       {"a:inspect", "b:inspect", "a:idle", "b:inspect"}, {{"a:unknown", "b:idle"}}, {std::nullopt}},
      {"an inspection error stops everything; close the view", onOneMachine({"a", "b"}),
       {{"a:inspect", {{{"error", "UNSUPPORTED"}, {"detail", "Update the CLI."}}}}}, {"close_view"}, {}, true,
       {"a:inspect"}, {{"a:unknown", "b:unknown"}}, {"Update the CLI."}},
      {"an inspection error without detail names the session", onOneMachine({"a"}),
       {{"a:inspect", {{{"error", "TIMEOUT"}}}}}, {std::nullopt}, {}, false, {"a:inspect"}, {{"a:unknown"}},
       {"Could not check a. Nothing else will be stopped."}},
      {"an unconfirmed stop leaves the rest alone", onOneMachine({"a", "b"}), {{"a:idle", {{{"closed", false}}}}},
       {"close_view"}, {}, true, {"a:inspect", "b:inspect", "a:idle"}, {{"a:unconfirmed", "b:idle"}},
       {"Could not confirm that a stopped. Its saved history is kept."}},
      {"a deferred stop counts as handled", onOneMachine({"a"}), {{"a:idle", {{{"deferred", true}}}}}, {}, {}, true,
       {"a:inspect", "a:idle"}, {}, {}},
      {"close_view after a failure refuses when a session was replaced", onOneMachine({"a"}),
       {{"a:idle", {{{"error", "CLOSE_UNCONFIRMED"}, {"detail", "Could not confirm the close."}}}}}, {"close_view"},
       {}, false, {"a:inspect", "a:idle"}, {{"a:unconfirmed"}}, {"Could not confirm the close."},
       [](ReviewRig& r) {
         Agent other = sessionAgent("a");
         other.createdAt = *other.createdAt + 5s;
         r.listedNow["a"] = other;
       }},
      {"close_view after a failure closes when the session is gone or the same", onOneMachine({"a", "b"}),
       {{"a:idle", {{{"error", "CLOSE_UNCONFIRMED"}}}}}, {"close_view"}, {}, true, {"a:inspect", "b:inspect", "a:idle"},
       {{"a:unconfirmed", "b:idle"}}, {"Could not confirm that a stopped. Its saved history is kept."},
       [](ReviewRig& r) { r.listedNow["b"] = sessionAgent("b"); }},
      {"sessions on two machines show their machine",
       {{"m1", sessionAgent("a")}, {"m2", sessionAgent("b")}}, {{"a:inspect", {working}}}, {std::nullopt}, {}, false,
       {"a:inspect", "b:inspect"}, {{"a:working@Machine m1", "b:idle@Machine m2"}}, {std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReviewRig rig;
    rig.sessions = c.sessions;
    rig.script = c.script;
    rig.choices = c.choices;
    rig.refused = c.refused;
    if (c.setUp) c.setUp(rig);
    EXPECT_EQ(rig.run(), c.result);
    EXPECT_EQ(rig.asked, c.asked);
    std::vector<std::vector<std::string>> rows;
    std::vector<std::optional<std::string>> errors;
    for (const auto& d : rig.dialogs) {
      rows.push_back(d.rows);
      errors.push_back(d.error);
    }
    EXPECT_EQ(rows, c.dialogRows);
    EXPECT_EQ(errors, c.dialogErrors);
  }
}

TEST(SessionCloseReview, EndsWithoutActingOnceTheScreenIsGone) {
  ReviewRig rig;
  rig.sessions = onOneMachine({"a", "b"});
  rig.onAsk = [&rig] { rig.mounted = false; };
  EXPECT_EQ(rig.run(), false);
  EXPECT_EQ(rig.asked, std::vector<std::string>{"a:inspect"});
  EXPECT_TRUE(rig.dialogs.empty());
}

}  // namespace
}  // namespace corvane
