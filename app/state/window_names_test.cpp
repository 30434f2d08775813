#include "app/state/window_names.h"

#include <deque>
#include <gtest/gtest.h>

#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

namespace json = boost::json;
using namespace std::chrono_literals;

struct WindowNamesRig {
  FakeLoop loop;
  std::deque<std::function<Future<json::object>()>> replies;
  int asks = 0, changes = 0;
  WindowNames names{[this](const std::string&, const std::vector<std::string>&) {
                      ++asks;
                      if (replies.empty()) return Future<json::object>::ready(json::object{});
                      auto reply = replies.front();
                      replies.pop_front();
                      return reply();
                    },
                    [this] { ++changes; }};
  WindowNameRequest request{{"a", "b"}, "m1", {"builder", "reviewer"}};

  std::optional<std::string> ask(bool canAsk = true) {
    std::optional<std::string> shown = names.nameFor(request, canAsk);
    loop.runUntilIdle();
    return shown;
  }
  void reply(json::object answer) {
    replies.push_back([answer] { return Future<json::object>::ready(answer); });
  }
};

TEST(WindowNames, ANameIsAskedOnceThenShown) {
  WindowNamesRig r;
  r.reply({{"name", "  Login fix "}});
  EXPECT_EQ(r.ask(), std::nullopt);
  EXPECT_EQ(r.asks, 1);
  EXPECT_EQ(r.changes, 1);
  EXPECT_EQ(r.ask(), "Login fix");
  EXPECT_EQ(r.asks, 1);
  // A renamed agent makes a new key: the last good name shows while asking.
  r.request.names[0] = "builder 2";
  r.reply({{"name", "Login"}});
  EXPECT_EQ(r.ask(), "Login fix");
  EXPECT_EQ(r.asks, 2);
  EXPECT_EQ(r.ask(), "Login");
}

TEST(WindowNames, NotAskedWhenTheMachineMayNotBe) {
  WindowNamesRig r;
  EXPECT_EQ(r.ask(false), std::nullopt);
  EXPECT_EQ(r.asks, 0);
}

TEST(WindowNames, PendingAsksAgainAfterFiveSeconds) {
  WindowNamesRig r;
  r.reply({{"pending", true}});
  r.ask();
  EXPECT_EQ(r.changes, 0);
  r.ask();
  EXPECT_EQ(r.asks, 1);
  r.loop.advance(4900ms);
  r.ask();
  EXPECT_EQ(r.asks, 1);
  r.loop.advance(100ms);
  EXPECT_EQ(r.changes, 1);
  r.reply({{"name", "Done"}});
  r.ask();
  EXPECT_EQ(r.asks, 2);
  EXPECT_EQ(r.ask(), "Done");
}

TEST(WindowNames, AFailureCoolsTheMachineDownFor600Seconds) {
  for (bool thrown : {false, true}) {
    SCOPED_TRACE(thrown ? "thrown" : "error reply");
    WindowNamesRig r;
    if (thrown) {
      r.replies.push_back([] { return Future<json::object>::failed(std::runtime_error("gone")); });
    } else {
      r.reply({{"error", "UNAVAILABLE"}});
    }
    r.ask();
    EXPECT_EQ(r.changes, 1);
    r.request.agentIds = {"c"};  // whatever its agents
    r.ask();
    EXPECT_EQ(r.asks, 1);
    r.loop.advance(599s);
    r.ask();
    EXPECT_EQ(r.asks, 1);
    r.loop.advance(1s);
    r.ask();
    EXPECT_EQ(r.asks, 2);
  }
}

TEST(WindowNames, NoNameIsKeptFor600Seconds) {
  WindowNamesRig r;
  r.reply({{"name", "  "}});
  r.ask();
  EXPECT_EQ(r.changes, 0);
  EXPECT_EQ(r.ask(), std::nullopt);
  EXPECT_EQ(r.asks, 1);
  r.loop.advance(600s);
  r.ask();
  EXPECT_EQ(r.asks, 2);
}

TEST(WindowNames, KeepsAtMost200Answers) {
  WindowNamesRig r;
  for (int i = 0; i < 201; ++i) {
    r.request.agentIds = {"a" + std::to_string(i)};
    r.reply({{"name", "n" + std::to_string(i)}});
    r.ask();
  }
  EXPECT_EQ(r.asks, 201);
  r.request.agentIds = {"a200"};
  EXPECT_EQ(r.ask(), "n200");
  r.request.agentIds = {"a0"};
  r.reply({{"name", "again"}});
  EXPECT_EQ(r.ask(), std::nullopt);  // trimmed away: asked again
  EXPECT_EQ(r.asks, 202);
}

}  // namespace
}  // namespace corvane
