#include "app/state/agent_messages_access.h"

#include <gtest/gtest.h>

#include "app/api/api_client.h"
#include "app/state/agents_test_support.h"

namespace corvane {
namespace {

namespace json = boost::json;

constexpr char kDeskA[] = "0123456789abcdef0123456789abcdef";
constexpr char kDeskB[] = "fedcba9876543210fedcba9876543210";

TerminalPanePtr leaderPane(int id, const std::string& machineId, const std::string& agentId) {
  return std::make_shared<TerminalPane>(id, machineId, agentId);
}

json::object settingsDoc(json::array tabs) { return json::object{{"tabs", std::move(tabs)}}; }

TEST(ParseTabSettings, ReadsEntries) {
  const json::object leader{{"machineId", "m1"}, {"agentId", "a1"}};
  AgentMessageTabSettings parsed = parseTabSettings(settingsDoc(json::array{
      json::object{{"id", "t1"}, {"enabled", true}, {"leader", leader}},
      json::object{{"id", "t2"}, {"enabled", "yes"}},
      json::object{{"id", ""}, {"enabled", true}},
      json::object{{"enabled", true}},
      json::value("t3"),
      json::object{{"id", "t2"}, {"enabled", true}, {"leader", json::object{{"machineId", "m2"}}}},
      json::object{{"id", "t1"}, {"enabled", false}},
  }));
  // t1 keeps its first place though its later entry replaced it.
  EXPECT_EQ(parsed, (AgentMessageTabSettings{{"t1", {false, std::nullopt}}, {"t2", {true, std::nullopt}}}));
  EXPECT_TRUE(parseTabSettings(std::nullopt).empty());
  EXPECT_TRUE(parseTabSettings(json::object{{"tabs", "none"}}).empty());
}

TEST(AgentMessagesControllerTest, RefreshAppliesAndDropsOvertakenReads) {
  FakeLoop loop;
  std::vector<Completer<std::optional<json::object>>> reads;
  AgentMessagesController c(AgentMessagesBindings{.tabIdsFor = nullptr,
                                                  .agentName = nullptr,
                                                  .readSettings =
                                                      [&] {
                                                        reads.emplace_back();
                                                        return reads.back().future();
                                                      },
                                                  .request = nullptr});
  int told = 0;
  c.addListener([&] { ++told; });

  c.refresh().ignore();
  EXPECT_TRUE(c.refreshing());
  reads[0].complete(std::optional(settingsDoc(
      json::array{json::object{{"id", "t1"}, {"leader", json::object{{"machineId", "m"}, {"agentId", "a"}}}}})));
  loop.runUntilIdle();
  EXPECT_FALSE(c.refreshing());
  EXPECT_TRUE(c.available());
  EXPECT_EQ(c.leaderOf("t1"), (AgentMessageLeader{"m", "a"}));
  EXPECT_EQ(told, 1);

  // The same document again tells nobody; a failed read keeps what is known.
  c.refresh().ignore();
  reads[1].complete(std::optional(settingsDoc(
      json::array{json::object{{"id", "t1"}, {"leader", json::object{{"machineId", "m"}, {"agentId", "a"}}}}})));
  c.refresh().ignore();
  reads[2].fail(std::runtime_error("offline"));
  loop.runUntilIdle();
  EXPECT_EQ(told, 1);
  EXPECT_TRUE(c.available());

  // A read overtaken by an applied setting is dropped.
  c.refresh().ignore();
  c.applyTabSetting("t2", AgentMessageLeader{"m2", "a2"});
  reads[3].complete(std::optional<json::object>());
  loop.runUntilIdle();
  EXPECT_TRUE(c.available());
  EXPECT_EQ(c.leaderOf("t2"), (AgentMessageLeader{"m2", "a2"}));
  EXPECT_EQ(told, 2);

  // A 404 (no document) means the service offers no agent messages.
  c.refresh().ignore();
  reads[4].complete(std::optional<json::object>());
  loop.runUntilIdle();
  EXPECT_FALSE(c.available());
  EXPECT_EQ(c.leaderOf("t1"), std::nullopt);

  c.refresh().ignore();
  c.reset();
  reads[5].complete(std::optional(settingsDoc(json::array{json::object{{"id", "t9"}}})));
  loop.runUntilIdle();
  EXPECT_FALSE(c.available());
  EXPECT_TRUE(c.tabSettings().empty());
  c.dispose();
}

json::object messageJson(const std::string& id, const std::string& tabId, double at, json::array statuses = {},
                         const std::string& fromName = "Lead") {
  return json::object{{"id", id},
                      {"tabId", tabId},
                      {"text", "\n  Hello there  \nsecond"},
                      {"at", at},
                      {"from", json::object{{"machineId", "own"}, {"agentId", "o1"}, {"name", fromName}}},
                      {"to", json::array{json::object{{"machineId", "remote"}, {"agentId", "r1"}}, json::value(3)}},
                      {"statuses", std::move(statuses)}};
}

json::object statusJson(const std::string& state, double at) {
  return json::object{{"machineId", "remote"}, {"agentId", "r1"}, {"state", state}, {"at", at}};
}

TEST(AgentMessageRecords, ReadsAndRefuses) {
  std::optional<AgentMessage> m = AgentMessage::fromJson(messageJson("x1", "t", 1700000000123.0,
                                                                     json::array{statusJson("sent", 1)}));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->firstLine(), "Hello there");
  EXPECT_EQ(m->to.size(), 1u);          // the number is dropped
  EXPECT_TRUE(m->statuses.empty());     // "sent" is no state
  EXPECT_EQ(m->at.time_since_epoch(), std::chrono::milliseconds(1700000000123));
  struct Case {
    const char* name;
    const char* key;
    json::value value;
  };
  const std::vector<Case> cases = {
      {"no id", "id", ""},
      {"no text", "text", nullptr},
      {"at not a number", "at", "soon"},
      {"at beyond the clock", "at", 1e300},
      {"sender without an agent", "from", json::object{{"machineId", "own"}}},
      {"no valid recipient", "to", json::array{json::object{{"machineId", "x"}}}},
      {"recipients not a list", "to", "remote"},
  };
  for (const Case& c : cases) {
    json::object bad = messageJson("x1", "t", 1.0);
    bad[c.key] = c.value;
    EXPECT_EQ(AgentMessage::fromJson(bad), std::nullopt) << c.name;
  }
}

TEST(AgentMessageRecords, MergeKeepsTheFurthestState) {
  auto with = [](json::array statuses, const std::string& name = "Lead") {
    return *AgentMessage::fromJson(messageJson("x1", "t", 1.0, std::move(statuses), name));
  };
  struct Case {
    const char* name;
    json::object mine, theirs;
    AgentMessageState state;
    int64_t at;
  };
  const std::vector<Case> cases = {
      {"delivered beats a later queued", statusJson("delivered", 5), statusJson("queued", 9), AgentMessageState::delivered, 5},
      {"queued gives way to failed", statusJson("queued", 9), statusJson("failed", 2), AgentMessageState::failed, 2},
      {"equal rank, later wins", statusJson("delivered", 1), statusJson("failed", 3), AgentMessageState::failed, 3},
      {"equal rank and time keeps mine", statusJson("failed", 3), statusJson("delivered", 3), AgentMessageState::failed, 3},
  };
  for (const Case& c : cases) {
    AgentMessage merged = with(json::array{c.mine}).merge(with(json::array{c.theirs}));
    ASSERT_EQ(merged.statuses.size(), 1u) << c.name;
    EXPECT_EQ(merged.statuses[0].state, c.state) << c.name;
    EXPECT_EQ(merged.statuses[0].at, c.at) << c.name;
  }
  AgentMessage unnamed = with(json::array{}, "");
  EXPECT_EQ(unnamed.merge(with(json::array{statusJson("queued", 1)})).from.name, "Lead");
  EXPECT_EQ(unnamed.merge(with(json::array{statusJson("queued", 1)})).statuses.size(), 1u);
}

class AgentMessagesAccessTest : public testing::AgentsFixture {
 protected:
  AgentMessagesAccessTest() {
    AgentMachineFacts friendBox = testing::connectedMachine("Friend's box");
    friendBox.shared = true;
    machines.table["friend"] = friendBox;
    auto a = std::make_shared<Swarm>(kDeskA);
    a->panes = {leaderPane(1, "own", "o1"), leaderPane(2, "remote", "r1"), leaderPane(3, "friend", "f1")};
    auto b = std::make_shared<Swarm>(kDeskB);
    b->panes = {leaderPane(4, "own", "o2"), leaderPane(5, "friend", "f2")};
    auto local = std::make_shared<Swarm>("local-tab");
    local->panes = {leaderPane(6, "own", "o3"), leaderPane(7, "remote", "r3")};
    tabs = {a, b, local};
  }
  ~AgentMessagesAccessTest() override {
    if (access_) access_->dispose();
  }
  AgentMessagesAccess& access() {
    if (access_) return *access_;
    AgentMessagesHost h;
    h.tabs = [this] { return tabs; };
    h.deskJoined = [this] { return joined; };
    h.deskTracks = [](const Swarm&) { return true; };
    h.featureOn = [this] { return featureOn; };
    h.sharedTabFor = [this](const std::string& id) -> std::optional<SharedTabLeading> {
      auto it = shared.find(id);
      return it == shared.end() ? std::nullopt : std::optional(it->second);
    };
    h.readSettings = [this] { return Future<std::optional<json::object>>::ready(settings); };
    h.request = [this](const std::string& machineId, json::object payload) -> Future<json::object> {
      asked.push_back(machineId + " " + json::serialize(payload));
      auto it = logs.find(machineId + "/" + json::value_to<std::string>(payload.at("tabId")));
      if (it == logs.end()) return Future<json::object>::failed(std::runtime_error("no connection"));
      return Future<json::object>::ready(it->second);
    };
    h.writeTab = [this](std::string tabId, std::optional<AgentMessageLeader> leader) {
      writes.emplace_back(tabId, leader);
      pendingWrite = Completer<json::object>();
      return pendingWrite.future();
    };
    h.authWork = [this] { return epoch; };
    h.showBanner = [this](const std::string& text, bool isError) { banners.emplace_back(text, isError); };
    h.notify = [this] { ++notified; };
    h.sharedTabsMachine = [this] { return sharedTabsMachine; };
    access_ = std::make_unique<AgentMessagesAccess>(machines, std::move(h));
    return *access_;
  }
  void readSettings() {
    access().agentMessages().refresh().ignore();
    loop.runUntilIdle();
  }

  std::vector<SwarmPtr> tabs;
  bool joined = true;
  bool featureOn = true;
  std::map<std::string, SharedTabLeading> shared;
  std::optional<json::object> settings = settingsDoc({});
  std::vector<std::pair<std::string, std::optional<AgentMessageLeader>>> writes;
  Completer<json::object> pendingWrite;
  std::map<std::string, json::object> logs;  // machine/tab id to the history reply
  std::vector<std::string> asked;
  std::optional<std::string> sharedTabsMachine;

 private:
  std::unique_ptr<AgentMessagesAccess> access_;
};

TEST_F(AgentMessagesAccessTest, OfferedOnlyForTrackedDeskTabsOfAJoinedDesk) {
  EXPECT_FALSE(access().agentMessagesOffered(kDeskA));  // the service has not answered yet
  readSettings();
  EXPECT_TRUE(access().agentMessagesOffered(kDeskA));
  EXPECT_FALSE(access().agentMessagesOffered("local-tab"));  // not a desk id, whatever the service says
  EXPECT_FALSE(access().agentMessagesOffered("0000000000000000000000000000000f"));  // no such tab
  featureOn = false;
  EXPECT_TRUE(access().agentMessagesOffered(kDeskA));
  EXPECT_FALSE(access().tabActivityOffered(kDeskA));
  featureOn = true;
  joined = false;
  EXPECT_FALSE(access().tabActivityOffered(kDeskA));
  joined = true;
  settings.reset();  // 404
  readSettings();
  EXPECT_FALSE(access().agentMessagesOffered(kDeskA));
}

TEST_F(AgentMessagesAccessTest, RemoteTabsLeaveOutSharedMachinesAndSingleAgents) {
  readSettings();
  // Desk B has one own agent and one on a shared machine: one messaging agent.
  EXPECT_EQ(access().agentMessagesRemoteTabs(), (std::vector<RemoteMessageTab>{{{"remote"}, kDeskA}}));
}

TEST_F(AgentMessagesAccessTest, HistoryMergesTheMachinesLogs) {
  readSettings();
  logs["own/" + std::string(kDeskA)] = json::object{
      {"messages", json::array{messageJson("b", kDeskA, 20, json::array{statusJson("queued", 1)}),
                               messageJson("a", kDeskA, 20), messageJson("z", kDeskA, 10),
                               messageJson("other", "elsewhere", 5)}}};
  logs["remote/" + std::string(kDeskA)] =
      json::object{{"messages", json::array{messageJson("b", kDeskA, 20, json::array{statusJson("delivered", 2)})}}};
  auto reading = access().readAgentMessages(kDeskA);
  loop.runUntilIdle();
  ASSERT_TRUE(reading.isComplete());
  const AgentMessageHistory& h = reading.value();
  EXPECT_TRUE(h.complete);
  EXPECT_TRUE(h.reached);
  std::vector<std::string> ids;
  for (const AgentMessage& m : h.messages) ids.push_back(m.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"z", "a", "b"}));  // by time, then id; another tab's entry dropped
  EXPECT_EQ(h.messages[2].statuses.at(0).state, AgentMessageState::delivered);
  // The shared machine is neither asked nor a member.
  EXPECT_EQ(asked.size(), 2u);

  // One member that does not answer leaves the history incomplete.
  logs.erase("remote/" + std::string(kDeskA));
  logs["own/" + std::string(kDeskA)] = json::object{{"error", "busy"}, {"messages", json::array{}}};
  auto partial = access().readAgentMessages(kDeskA);
  loop.runUntilIdle();
  EXPECT_FALSE(partial.value().complete);
  EXPECT_FALSE(partial.value().reached);
}

TEST_F(AgentMessagesAccessTest, LeaderActions) {
  readSettings();
  struct Case {
    const char* name;
    std::string machineId, agentId;
    std::optional<SharedTabLeading> sharedA;
    std::optional<LeaderAction> expected;
  };
  SharedTabLeading mine{.ownedByMe = true, .leader = std::nullopt, .listed = {{"friend", "f1"}}, .id = std::nullopt};
  SharedTabLeading theirs{.ownedByMe = false, .leader = AgentMessageLeader{"own", "o1"}, .listed = {}, .id = std::nullopt};
  const std::vector<Case> cases = {
      {"own agent in a plain desk tab", "own", "o1", std::nullopt, LeaderAction::make},
      {"agent of a shared machine in a plain tab", "friend", "f1", std::nullopt, std::nullopt},
      {"agent in no tab", "own", "zz", std::nullopt, std::nullopt},
      {"agent of a tab not offered", "own", "o3", std::nullopt, std::nullopt},
      {"own shared tab, listed guest agent", "friend", "f1", mine, LeaderAction::make},
      {"own shared tab, own agent", "remote", "r1", mine, LeaderAction::make},
      {"someone else's shared tab", "own", "o1", theirs, std::nullopt},
  };
  for (const Case& c : cases) {
    shared.clear();
    if (c.sharedA) shared[kDeskA] = *c.sharedA;
    EXPECT_EQ(access().leaderActionFor(c.machineId, c.agentId), c.expected) << c.name;
  }
  // The leader another account's shared tab names is read from it.
  shared[kDeskA] = theirs;
  EXPECT_TRUE(access().isTabLeader("own", "o1"));
  EXPECT_EQ(access().tabLeader(kDeskA), (AgentMessageLeader{"own", "o1"}));
  featureOn = false;
  EXPECT_FALSE(access().isTabLeader("own", "o1"));
}

TEST_F(AgentMessagesAccessTest, ToggleWritesAndAppliesTheServiceLeader) {
  readSettings();
  int told = 0;
  access().agentMessages().addListener([&] { ++told; });
  access().toggleLeaderOf("own", "o1").ignore();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0], (std::pair<std::string, std::optional<AgentMessageLeader>>{kDeskA, AgentMessageLeader{"own", "o1"}}));
  pendingWrite.complete(json::object{{"leader", json::object{{"machineId", "own"}, {"agentId", "o1"}}}});
  loop.runUntilIdle();
  EXPECT_EQ(told, 1);
  EXPECT_TRUE(access().isTabLeader("own", "o1"));
  EXPECT_EQ(access().leaderActionFor("own", "o1"), LeaderAction::remove);
  EXPECT_EQ(access().leaderActionFor("remote", "r1"), LeaderAction::make);

  access().toggleLeaderOf("own", "o1").ignore();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[1].second, std::nullopt);
  pendingWrite.complete(json::object{{"leader", nullptr}});
  loop.runUntilIdle();
  EXPECT_FALSE(access().isTabLeader("own", "o1"));
  EXPECT_TRUE(banners.empty());
}

TEST_F(AgentMessagesAccessTest, FailuresShowABannerUnlessSignedOut) {
  readSettings();
  struct Case {
    const char* name;
    std::exception_ptr error;
    bool signOut;
    std::vector<std::pair<std::string, bool>> banners;
  };
  const std::vector<Case> cases = {
      {"service message", std::make_exception_ptr(ApiException("Only the tab owner can pick a leader.", 403)), false,
       {{"Only the tab owner can pick a leader.", true}}},
      {"empty service message", std::make_exception_ptr(ApiException("", 500)), false, {{kLeaderChangeFailed, true}}},
      {"no connection", std::make_exception_ptr(std::runtime_error("refused")), false, {{kLeaderChangeFailed, true}}},
      {"failure after sign-out", std::make_exception_ptr(std::runtime_error("refused")), true, {}},
  };
  for (const Case& c : cases) {
    banners.clear();
    notified = 0;
    access().setTabLeader(kDeskA, "own", "o1").ignore();
    if (c.signOut) ++epoch;
    pendingWrite.completeError(c.error);
    loop.runUntilIdle();
    EXPECT_EQ(banners, c.banners) << c.name;
    EXPECT_EQ(notified, c.banners.empty() ? 0 : 1) << c.name;
    EXPECT_EQ(access().tabLeader(kDeskA), std::nullopt) << c.name;
  }
  // A confirmation after sign-out changes nothing.
  access().setTabLeader(kDeskA, "own", "o1").ignore();
  ++epoch;
  pendingWrite.complete(json::object{{"leader", json::object{{"machineId", "own"}, {"agentId", "o1"}}}});
  loop.runUntilIdle();
  EXPECT_EQ(access().tabLeader(kDeskA), std::nullopt);
}

TEST_F(AgentMessagesAccessTest, TabActivityAsksTheSharedTabsMachine) {
  auto failureOf = [this](Future<std::vector<TabCorvaneActivity>> reading) -> std::string {
    loop.runUntilIdle();
    try {
      reading.value();
    } catch (const SharedTabsFailure& f) {
      return f.error() + ": " + f.message();
    }
    return "none";
  };
  EXPECT_EQ(failureOf(access().tabActivity().read("desk-1")), "MACHINE_AWAY: No computer of yours is online.");
  EXPECT_TRUE(asked.empty());

  sharedTabsMachine = "own";
  logs["own/desk-1"] = json::object{{"corvanes", json::array{json::object{{"machineId", "own"}, {"agentId", "o1"}}}}};
  auto reading = access().tabActivity().read("desk-1");
  loop.runUntilIdle();
  ASSERT_EQ(reading.value().size(), 1u);
  EXPECT_EQ(asked, (std::vector<std::string>{R"(own {"action":"tab_activity","tabId":"desk-1"})"}));
}

}  // namespace
}  // namespace corvane
