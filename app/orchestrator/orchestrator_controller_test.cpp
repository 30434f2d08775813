#include "app/orchestrator/orchestrator_controller.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <deque>
#include <set>

#include "app/core/state_error.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

const std::string kId = "0123456789abcdef0123456789abcdef";

json::object project(int64_t revision, std::string state = "active", std::string id = kId) {
  return json::object{{"id", id}, {"revision", revision}, {"state", state}};
}

json::object reply(json::object p) { return json::object{{"project", std::move(p)}}; }

// The daemon's side: every request waits until the test answers it.
struct Daemon {
  std::vector<json::object> asked;
  std::deque<Completer<json::object>> open;

  OrchestratorController::Request request() {
    return [this](json::object payload) {
      asked.push_back(payload);
      open.emplace_back();
      return open.back().future();
    };
  }
  void answer(json::object r) {
    Completer<json::object> c = open.front();
    open.pop_front();
    c.complete(std::move(r));
  }
  void refuse(std::exception_ptr e) {
    Completer<json::object> c = open.front();
    open.pop_front();
    c.completeError(e);
  }
  size_t count(const std::string& action) const {
    size_t n = 0;
    for (const auto& p : asked) n += p.at("action").as_string() == action;
    return n;
  }
};

class OrchestratorControllerTest : public ::testing::Test {
 protected:
  OrchestratorControllerTest() : c(kId, daemon.request(), [this] { return "msg-" + std::to_string(++ids); }) {
    c.addListener([this] { ++told; });
  }
  ~OrchestratorControllerTest() override {
    c.dispose();
    loop.runUntilIdle();
  }

  // Takes `p` through a read.
  void seed(json::object p) {
    auto f = c.refresh();
    daemon.answer(reply(std::move(p)));
    loop.runUntilIdle();
  }

  FakeLoop loop;
  Daemon daemon;
  int ids = 0;
  OrchestratorController c;
  int told = 0;
};

TEST_F(OrchestratorControllerTest, BeforeAnyReplyItIsConnectingAndEmpty) {
  EXPECT_EQ(c.state(), "connecting");
  EXPECT_FALSE(c.canChat());
  EXPECT_TRUE(c.messages().empty());
  EXPECT_TRUE(c.tasks().empty());
  EXPECT_FALSE(c.project());
}

TEST_F(OrchestratorControllerTest, RecordsAreTakenByIdAndRevision) {
  struct Row {
    const char* name;
    std::optional<int64_t> current;  // none: no revision on the current record
    json::object next;
    bool taken;
  };
  auto noRevision = [](std::string state) { return json::object{{"id", kId}, {"state", state}}; };
  const std::vector<Row> rows = {
      {"higher", 2, project(3, "paused"), true},
      {"equal", 2, project(2, "paused"), true},
      {"lower", 2, project(1, "paused"), false},
      {"another project", 2, project(5, "paused", "ffff"), false},
      {"missing over 0", 0, noRevision("paused"), true},
      {"missing over absent", std::nullopt, noRevision("paused"), true},
      {"missing over 1", 1, noRevision("paused"), false},
      {"past the integer range", 2, json::object{{"id", kId}, {"revision", 1e300}, {"state", "paused"}}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OrchestratorController one(kId, daemon.request());
    int heard = 0;
    one.addListener([&] { ++heard; });
    auto read = [&](json::object r) {
      auto f = one.refresh();
      daemon.answer(std::move(r));
      loop.runUntilIdle();
    };
    read(reply(row.current ? project(*row.current) : noRevision("active")));
    ASSERT_EQ(one.state(), "active");
    read(json::object{{"error", "BUSY"}});
    ASSERT_TRUE(one.error());
    const int before = heard;
    read(reply(row.next));
    EXPECT_EQ(one.state(), row.taken ? "paused" : "active");
    EXPECT_FALSE(one.error()) << "a reply clears the error even when its record is not taken";
    EXPECT_EQ(heard, before + 1);
    one.dispose();
  }
}

TEST_F(OrchestratorControllerTest, FailuresKeepTheRecordAndShowTheirTextForm) {
  seed(project(1));
  struct Row {
    std::exception_ptr error;
    std::string text;
  };
  const std::vector<Row> rows = {
      {std::make_exception_ptr(StateError("Reconnect this machine to manage its projects.")),
       "Bad state: Reconnect this machine to manage its projects."},
      {std::make_exception_ptr(std::runtime_error("WS request timed out: orchestrator")),
       "WS request timed out: orchestrator"},
  };
  for (const Row& row : rows) {
    auto f = c.refresh();
    daemon.refuse(row.error);
    loop.runUntilIdle();
    EXPECT_EQ(c.error(), row.text);
    EXPECT_EQ(c.state(), "active");
  }
  auto f = c.refresh();
  daemon.answer(json::object{{"error", "LOCAL_ONLY"}, {"detail", "Only here."}});
  loop.runUntilIdle();
  EXPECT_EQ(c.error(), "Bad state: Only here.");
  f = c.refresh();
  daemon.answer(json::object{{"error", "LOCAL_ONLY"}});
  loop.runUntilIdle();
  EXPECT_EQ(c.error(), "Bad state: LOCAL_ONLY");
}

TEST_F(OrchestratorControllerTest, RefreshSharesTheReadInFlight) {
  auto first = c.refresh();
  auto second = c.refresh();
  EXPECT_EQ(first.state(), second.state());
  EXPECT_EQ(daemon.asked.size(), 1u);
  EXPECT_EQ(daemon.asked[0], (json::object{{"action", "status"}, {"id", kId}}));
  daemon.answer(reply(project(1)));
  loop.runUntilIdle();
  EXPECT_TRUE(first.isComplete());
  auto third = c.refresh();
  EXPECT_EQ(daemon.asked.size(), 2u);
  daemon.answer(reply(project(1)));
  loop.runUntilIdle();
}

TEST_F(OrchestratorControllerTest, WatchersPollEveryThreeSeconds) {
  c.watch();
  c.watch();
  EXPECT_EQ(daemon.count("status"), 1u);
  daemon.answer(reply(project(1)));
  loop.advance(std::chrono::seconds(3));
  EXPECT_EQ(daemon.count("status"), 2u);
  daemon.answer(reply(project(1)));
  c.unwatch();
  loop.advance(std::chrono::seconds(3));
  EXPECT_EQ(daemon.count("status"), 3u) << "one view still follows";
  daemon.answer(reply(project(1)));
  c.unwatch();
  EXPECT_FALSE(c.polling());
  loop.advance(std::chrono::seconds(30));
  EXPECT_EQ(daemon.count("status"), 3u);
  c.unwatch();
  EXPECT_EQ(c.watchers(), 0);
}

TEST_F(OrchestratorControllerTest, ChangesWithinTheFoldMakeOneRead) {
  c.changed();
  loop.advance(std::chrono::seconds(1));
  EXPECT_TRUE(daemon.asked.empty()) << "nobody follows";
  c.watch();
  daemon.answer(reply(project(1)));
  loop.runUntilIdle();
  c.changed();
  loop.advance(std::chrono::milliseconds(100));
  c.changed();
  c.changed();
  loop.advance(std::chrono::milliseconds(79));
  EXPECT_EQ(daemon.count("status"), 1u);
  loop.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(daemon.count("status"), 2u);
  daemon.answer(reply(project(2)));
  loop.runUntilIdle();
  c.unwatch();
}

TEST_F(OrchestratorControllerTest, SendGuardsAndResendsWithTheSameId) {
  auto blank = c.send("  \n ");
  loop.runUntilIdle();
  EXPECT_FALSE(blank.value());
  EXPECT_TRUE(daemon.asked.empty());

  auto first = c.send("Ship it ");
  auto second = c.send("Other");
  loop.runUntilIdle();
  EXPECT_FALSE(second.value()) << "one message at a time";
  EXPECT_TRUE(c.sending());
  ASSERT_EQ(daemon.asked.size(), 1u);
  EXPECT_EQ(daemon.asked[0],
            (json::object{{"action", "message"}, {"id", kId}, {"messageId", "msg-1"}, {"text", "Ship it "}}));
  daemon.refuse(std::make_exception_ptr(std::runtime_error("WS request timed out: orchestrator")));
  loop.runUntilIdle();
  EXPECT_FALSE(first.value());
  EXPECT_FALSE(c.sending());
  EXPECT_EQ(c.error(), "WS request timed out: orchestrator");

  auto again = c.send("Ship it ");
  EXPECT_EQ(daemon.asked.back().at("messageId"), "msg-1");
  daemon.refuse(std::make_exception_ptr(std::runtime_error("down")));
  loop.runUntilIdle();
  auto other = c.send("Ship it now");
  EXPECT_EQ(daemon.asked.back().at("messageId"), "msg-2");
  daemon.answer(reply(project(1)));
  loop.runUntilIdle();
  EXPECT_TRUE(other.value());
  auto after = c.send("Ship it now");
  EXPECT_EQ(daemon.asked.back().at("messageId"), "msg-3") << "a taken message is not resent";
  daemon.answer(reply(project(1)));
  loop.runUntilIdle();
}

TEST_F(OrchestratorControllerTest, ATakenMessageClearsOnlyItsOwnDraft) {
  for (bool edited : {false, true}) {
    c.setDraft("Go");
    auto sent = c.send("Go");
    if (edited) c.setDraft("Go on");
    daemon.answer(reply(project(1)));
    loop.runUntilIdle();
    EXPECT_TRUE(sent.value());
    EXPECT_EQ(c.draft(), edited ? "Go on" : "");
  }
}

TEST_F(OrchestratorControllerTest, PerformSendsTheActionAndTask) {
  auto retry = c.perform("retry", "task-7");
  auto second = c.perform("cancel");
  loop.runUntilIdle();
  EXPECT_FALSE(second.value());
  EXPECT_TRUE(c.performing());
  auto message = c.send("Also");
  EXPECT_EQ(daemon.asked.size(), 2u) << "a message goes beside an action";
  EXPECT_EQ(daemon.asked[0], (json::object{{"action", "retry"}, {"id", kId}, {"taskId", "task-7"}}));
  daemon.answer(reply(project(4, "active")));
  daemon.answer(reply(project(4, "active")));
  loop.runUntilIdle();
  EXPECT_TRUE(retry.value());
  EXPECT_FALSE(c.performing());
  auto cancel = c.perform("cancel");
  daemon.answer(json::object{{"error", "INVALID_REQUEST"}, {"detail", "Nothing to stop."}});
  loop.runUntilIdle();
  EXPECT_FALSE(cancel.value());
  EXPECT_EQ(c.error(), "Bad state: Nothing to stop.");
}

TEST_F(OrchestratorControllerTest, NothingAnswersOrTellsAfterDispose) {
  c.watch();
  auto sent = c.send("Hello");
  c.dispose();
  const int before = told;
  daemon.answer(reply(project(1)));
  daemon.answer(reply(project(1)));
  loop.advance(std::chrono::seconds(10));
  EXPECT_FALSE(c.project());
  EXPECT_EQ(told, before);
  EXPECT_EQ(daemon.asked.size(), 2u) << "no poll after dispose";
  c.watch();
  c.changed();
  auto late = c.send("Hi");
  loop.runUntilIdle();
  EXPECT_FALSE(late.value());
  EXPECT_EQ(daemon.asked.size(), 2u);
}

TEST_F(OrchestratorControllerTest, DerivedValuesReadTheRecord) {
  seed(boost::json::parse(R"({"id":")" + kId + R"(","revision":1,"state":"completed","directorId":"d1",
      "directorWorking":true,"messages":[{"id":"m1","role":"user","text":"Hi"},3,{"id":"m2"}],
      "tasks":[{"id":"t1","title":"Build","runtime":{"viewerUrl":"http://127.0.0.1:5/v","error":"boom"}},
               {"id":"t2","attempt":3,"hasViewer":false,"uncertain":true,"error":"own",
                "artifacts":[{"path":"a.txt"},{"path":5},"x",{"path":"b.md"}]},
               {"title":"no id"},"junk"]})")
           .as_object());
  EXPECT_TRUE(c.canChat());
  EXPECT_TRUE(c.directorWorking());
  EXPECT_EQ(c.messages().size(), 2u);
  auto tasks = c.tasks();
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_EQ(tasks[0].state(), "queued");
  EXPECT_EQ(tasks[0].attempt(), 1);
  EXPECT_TRUE(tasks[0].hasViewer());
  EXPECT_EQ(tasks[0].error(), "boom");
  EXPECT_EQ(tasks[0].viewerUrl(), "http://127.0.0.1:5/v");
  EXPECT_EQ(tasks[0].viewerName(), "Build");
  EXPECT_EQ(tasks[1].title(), "t2");
  EXPECT_EQ(tasks[1].attempt(), 3);
  EXPECT_FALSE(tasks[1].hasViewer());
  EXPECT_TRUE(tasks[1].uncertain());
  EXPECT_EQ(tasks[1].error(), "own");
  EXPECT_EQ(tasks[1].artifacts(), (std::vector<std::string>{"a.txt", "b.md"}));
  seed(project(2, "starting"));
  EXPECT_FALSE(c.canChat()) << "no director yet";
}

TEST(OrchestratorRequestIdTest, ThirtyTwoLowerHexDigitsEachTimeNew) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    std::string id = orchestratorRequestId();
    ASSERT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 20u);
}

}  // namespace
}  // namespace corvane
