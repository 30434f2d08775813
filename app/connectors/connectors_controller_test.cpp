#include "app/connectors/connectors_controller.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "app/core/state_error.h"
#include "app/ws/ws_frame.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

// A host whose daemon answers each action from a script; the last answer of
// an action stays.
class ScriptedHost final : public ConnectorsHost {
 public:
  using Answer = std::function<Future<json::object>(const json::object& payload)>;

  std::optional<std::string> localMachineId() const override { return machine; }
  Future<json::object> connectors(const std::string&, json::object payload) override {
    std::string action(payload.at("action").as_string());
    asked.push_back(payload);
    auto& queue = script[action];
    if (queue.empty()) return Future<json::object>::ready(json::object{});
    Answer a = queue.front();
    if (queue.size() > 1) queue.pop_front();
    return a(payload);
  }
  Future<bool> openInBrowser(const std::string& url) override {
    opened.push_back(url);
    return Future<bool>::ready(browserOpens);
  }

  void answer(const std::string& action, json::object reply) {
    script[action].push_back([reply](const json::object&) { return Future<json::object>::ready(reply); });
  }
  void refuse(const std::string& action, std::string error, std::optional<std::string> detail) {
    script[action].push_back([error, detail](const json::object&) {
      return Future<json::object>::failed(WsRequestFailure("connectors_result", error, detail, {}));
    });
  }
  size_t count(const std::string& action) const {
    size_t n = 0;
    for (const auto& p : asked) n += p.at("action").as_string() == action;
    return n;
  }

  std::optional<FocusedPane> focusedPane() const override { return focused; }
  std::optional<MachineAgents> machineAgents(const std::string& id) const override {
    auto it = machines.find(id);
    return it == machines.end() ? std::nullopt : std::optional<MachineAgents>(it->second);
  }

  std::optional<std::string> machine = "m-local";
  std::optional<FocusedPane> focused;
  std::map<std::string, MachineAgents> machines;
  std::map<std::string, std::deque<Answer>> script;
  std::vector<json::object> asked;
  std::vector<std::string> opened;
  bool browserOpens = true;
};

class ConnectorsTest : public ::testing::Test {
 protected:
  void TearDown() override { c.dispose(); }
  FakeLoop loop;
  ScriptedHost host;
  ConnectorsController c{host};
};

TEST_F(ConnectorsTest, RefreshReadsTheList) {
  host.answer("list", {{"connections",
                        json::array{json::object{{"connector", "b"}, {"name", "beta"}, {"state", "connected"}},
                                    json::object{{"connector", "a"}, {"name", "Alpha"}, {"custom", true}}, 7}},
                       {"shared", true}});
  c.refresh().ignore();
  loop.runUntilIdle();
  ASSERT_EQ(c.cards().size(), 2u);
  EXPECT_EQ(c.cards()[0].name, "Alpha");
  EXPECT_FALSE(c.cards()[0].connected());
  EXPECT_TRUE(c.cards()[0].custom);
  EXPECT_TRUE(c.cards()[1].connected());
  EXPECT_TRUE(c.signedIn());
  EXPECT_TRUE(c.shared());
  EXPECT_FALSE(c.error());

  // A name that is a number fails the refresh; the list stays.
  host.script.clear();
  host.answer("list", {{"connections", json::array{json::object{{"name", 5}}}}});
  c.refresh().ignore();
  loop.runUntilIdle();
  EXPECT_EQ(c.error(), "Connections are unavailable. Try again.");
  EXPECT_EQ(c.cards().size(), 2u);
}

TEST_F(ConnectorsTest, FailureTexts) {
  struct Case {
    const char* name;
    bool machineKnown;
    std::string error;
    std::optional<std::string> detail;
    std::string text;
  };
  const Case cases[] = {
      {"no machine", false, "", std::nullopt, "This computer is not connected yet."},
      {"unsupported", true, "UNSUPPORTED", std::nullopt, "Update Corvane on this computer to use Connectors."},
      {"service unavailable", true, "SERVICE_UNAVAILABLE", "", "Update Corvane on this computer to use Connectors."},
      {"with detail", true, "UNSUPPORTED", "Sign in first.", "Sign in first."},
      {"other code", true, "BOOM", std::nullopt, "Connections are unavailable. Try again."},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    host.script.clear();
    host.machine = t.machineKnown ? std::optional<std::string>("m-local") : std::nullopt;
    host.refuse("list", t.error, t.detail);
    c.refresh().ignore();
    loop.runUntilIdle();
    EXPECT_EQ(c.error(), t.text);
  }
  // The agents state cannot reach this computer's daemon.
  host.script.clear();
  host.script["list"].push_back([](const json::object&) {
    return Future<json::object>::failed(StateError("Reconnect this computer to manage its connections."));
  });
  c.refresh().ignore();
  loop.runUntilIdle();
  EXPECT_EQ(c.error(), "Reconnect this computer to manage its connections.");
}

TEST_F(ConnectorsTest, ConnectPollsTheFlowEverySecondUntilItEnds) {
  struct Case {
    const char* name;
    int pendingPolls;
    std::optional<json::object> last;
    std::string notice;
  };
  const Case cases[] = {
      {"connected after 3 s", 2, json::object{{"state", "connected"}}, "Linear connected. Your agents can use it now."},
      {"failed with a reason", 0, json::object{{"state", "failed"}, {"reason", "Denied."}}, "Linear: Denied."},
      {"failed without one", 0, json::object{{"state", "failed"}}, "Linear: The sign-in did not finish."},
      {"pending for 360 s", 400, std::nullopt, ""},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    host.script.clear();
    host.asked.clear();
    host.answer("connect", {{"authorize_url", "https://auth.example.invalid/x"}, {"flow", "f1"}});
    for (int i = 0; i < t.pendingPolls; ++i) host.answer("flow", {{"state", "pending"}});
    if (t.last) host.answer("flow", *t.last);
    host.answer("list", {{"connections", json::array()}});
    ConnectorCard card;
    card.connector = "linear";
    card.name = "Linear";
    auto connecting = c.connect(card);
    loop.runUntilIdle();
    EXPECT_TRUE(c.connecting().count("linear"));
    for (int i = 0; i < 400 && !connecting.isComplete(); ++i) loop.advance(1s);
    ASSERT_TRUE(connecting.isComplete());
    size_t polls = t.last ? static_cast<size_t>(t.pendingPolls + 1) : 360u;
    EXPECT_EQ(host.count("flow"), polls);
    EXPECT_EQ(c.notice(), t.notice);
    EXPECT_TRUE(c.connecting().empty());
    EXPECT_EQ(host.opened.back(), "https://auth.example.invalid/x");
  }
}

TEST_F(ConnectorsTest, AnAddressThatCannotBeOpenedBecomesTheNotice) {
  struct Case {
    const char* url;
    bool browserOpens;
    bool opened;
  };
  const Case cases[] = {{"https://auth.example.invalid/y", false, true}, {"file:///etc/passwd", true, false}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.url);
    host.script.clear();
    host.opened.clear();
    host.browserOpens = t.browserOpens;
    host.answer("connect", {{"authorize_url", t.url}});
    ConnectorCard card;
    card.connector = "figma";
    card.name = "Figma";
    c.connect(card).ignore();
    loop.runUntilIdle();
    EXPECT_EQ(host.opened.size(), t.opened ? 1u : 0u);
    EXPECT_EQ(c.notice(), std::string("Open this address to sign in to Figma: ") + t.url);
  }
}

TEST_F(ConnectorsTest, NoticeGoesAfterTwentySeconds) {
  c.setNotice("one");
  loop.advance(15s);
  c.setNotice("two");  // restarts the 20 s
  loop.advance(15s);
  EXPECT_EQ(c.notice(), "two");
  loop.advance(5s);
  EXPECT_EQ(c.notice(), "");
}

TEST_F(ConnectorsTest, DisconnectAndAddCustom) {
  host.answer("list", {{"connections", json::array()}, {"shared", true}});
  c.refresh().ignore();
  loop.runUntilIdle();
  ConnectorCard card;
  card.connector = "gh";
  card.name = "GitHub";
  c.disconnect(card).ignore();
  loop.runUntilIdle();
  EXPECT_EQ(c.notice(), "GitHub disconnected on all your computers.");

  auto added = c.addCustom("Docs", "https://mcp.example.invalid", json::object{{"x-key", "v"}});
  loop.runUntilIdle();
  ASSERT_TRUE(added.isComplete());
  EXPECT_EQ(added.value(), std::nullopt);
  EXPECT_EQ(c.notice(), "Docs added. Your agents can use it now.");
  EXPECT_EQ(host.asked.back().at("action"), "list");

  host.refuse("custom", "BAD_URL", "That address is not a server.");
  auto refused = c.addCustom("Docs", "nope", {});
  loop.runUntilIdle();
  EXPECT_EQ(refused.value(), "That address is not a server.");
}

TEST_F(ConnectorsTest, FocusedRestartableNeedsAnAgentOfTheUsersOwnMachine) {
  Agent claude;
  claude.id = "a1";
  claude.engine = "claude";
  host.machines["own"] = {false, {claude}};
  host.machines["shared"] = {true, {claude}};
  struct Case {
    std::optional<ConnectorsHost::FocusedPane> focused;
    bool suggested;
  } cases[] = {
      {std::nullopt, false},
      {ConnectorsHost::FocusedPane{"own", std::nullopt}, false},
      {ConnectorsHost::FocusedPane{"own", "a1"}, true},
      {ConnectorsHost::FocusedPane{"own", "a2"}, false},
      {ConnectorsHost::FocusedPane{"shared", "a1"}, false},
      {ConnectorsHost::FocusedPane{"gone", "a1"}, false},
  };
  for (const auto& k : cases) {
    host.focused = k.focused;
    EXPECT_EQ(c.focusedRestartable().has_value(), k.suggested)
        << (k.focused ? k.focused->machineId + "/" + k.focused->agentId.value_or("-") : "none");
  }
}

}  // namespace
}  // namespace corvane
