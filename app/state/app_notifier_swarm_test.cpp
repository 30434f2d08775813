#include "app/state/app_notifier_swarm.h"

#include <gtest/gtest.h>

#include "app/platform/file_system.h"
#include "app/state/app_notifier.h"
#include "app/state/machines_state.h"
#include "app/state/machines_test_support.h"
#include "app/state/state_test_support.h"
#include "app/state/swarm_join_seen.h"
#include "app/super_tabs/super_tab_client.h"
#include "app/super_tabs/super_tab_saved_views.h"
#include "app/super_tabs/super_tab_swarm_test_support.h"
#include "ui/foundation/fake_loop.h"
#include "ui/testing/fake_messenger.h"

namespace corvane {
namespace {

namespace json = boost::json;
using namespace state_test;
using super_tab_testing::groupPart;
using super_tab_testing::partsDocument;
using super_tab_testing::ScriptedSwarm;

// Swarm t1 ("Team"), owned by p1, whose agent a1 (machine m1, corvane k1)
// leads project "App".
json::object leadSwarm() {
  json::object doc = partsDocument("t1", {}, "c0", 10, {{"p1", "owner"}});
  doc["head"].as_object()["data"].as_object()["name"] = "Team";
  doc["head"].as_object()["data"].as_object()["projects"] = json::array{
      json::object{{"id", "pr"}, {"name", "App"}, {"ownerId", "p1"}, {"leadConversationId", "lc"}}};
  doc["groups"] = json::array{groupPart("lc", 1, {{"projectId", "pr"}, {"leadId", "a1"}, {"agentIds", {"a1"}}})};
  doc["agents"] = json::array{json::object{
      {"key", "a1"},
      {"version", 1},
      {"data",
       {{"id", "a1"}, {"name", "Lee"}, {"machineId", "m1"}, {"corvaneId", "k1"}, {"contributorId", "p1"},
        {"configuration", json::object()}}}}};
  return doc;
}

struct SwarmSideFixture {
  SwarmSideFixture() {
    swarm.answer("/api/super-tabs/t1/parts", leadSwarm());
    swarm.answer("/api/super-tabs/t1/changes", json::object{{"cursor", "c1"}});
  }
  std::unique_ptr<SuperTabClient> openClient() {
    SuperTabClientHooks hooks;
    hooks.call = swarm.call();
    hooks.store = &f.document;
    hooks.discoveryEvery = Duration::zero();
    hooks.localTimeZone = [] { return std::optional<std::string>(); };
    auto client = std::make_unique<SuperTabClient>(std::move(hooks), f.loop);
    client->bind("p1");
    client->open("t1").ignore();
    f.loop.runUntilIdle();
    return client;
  }
  StateFixture f;
  ScriptedSwarm swarm;
};

TEST(AppSwarmSide, LeadProtectionComesFromTheAttachedClient) {
  SwarmSideFixture s;
  AppNotifier& app = s.f.make();
  EXPECT_EQ(superTabLeadProtectionReason(app, "m1", "k1"), std::nullopt);
  auto client = s.openClient();
  app.attachSwarmClient(client.get());
  EXPECT_EQ(superTabLeadProtectionReason(app, "m1", "k1"),
            "Lee is the Product Manager of project App. Delete the project first.");
  EXPECT_EQ(superTabLeadProtectionReason(app, "m1", "k2"), std::nullopt);
  app.attachSwarmClient(nullptr);
  EXPECT_EQ(superTabLeadProtectionReason(app, "m1", "k1"), std::nullopt);
  EXPECT_EQ(app.bringAgentOffers(), nullptr);
  client->release("t1");
  s.f.loop.runUntilIdle();
}

TEST(AppSwarmSide, SavedViewsLandInTheViewsFolderAndOutliveTheState) {
  TempDir tmp;
  const std::string folder = tmp / "swarm-views";
  json::object view{{"format", 2}, {"lastChangedAt", 10}, {"parts", leadSwarm()}};
  {
    StateFixture f;
    AppNotifier& app = f.make();
    SuperTabClientHooks hooks;
    app.fillSwarmHooks(hooks, folder, StoreSeams{.clock = &f.loop.clock()});
    ASSERT_NE(hooks.views, nullptr);
    SuperTabSavedViews* first = hooks.views;
    app.fillSwarmHooks(hooks, folder);
    EXPECT_EQ(hooks.views, first);
    hooks.views->claim(std::string("p1")).ignore();
    auto written = hooks.views->write("p1", "t1", view);
    f.loop.runUntilIdle();
    ASSERT_TRUE(written.isComplete());
    EXPECT_TRUE(written.value());
  }
  StateFixture again;
  AppNotifier& app = again.make();
  SuperTabClientHooks hooks;
  app.fillSwarmHooks(hooks, folder, StoreSeams{.clock = &again.loop.clock()});
  auto read = hooks.views->readInTurn("p1", "t1");
  again.loop.runUntilIdle();
  ASSERT_TRUE(read.isComplete());
  ASSERT_TRUE(read.value());
  EXPECT_EQ(read.value()->at("lastChangedAt"), 10);
  EXPECT_TRUE(read.value()->at("parts").is_object());
}

TEST(AppSwarmSide, AChatNoticeBecomesADesktopNoticeOpeningTheChat) {
  StateFixture f;
  test_support::MemoryStore prefs;
  OnOffPreference on{"app_desktop_notifications", prefs};
  ui::PlatformMessenger messenger;
  ui::FakeMessenger runner{messenger};
  std::vector<ui::MethodCall> shown;
  runner.replyWith(kNotificationsChannel, "", [&](const ui::MethodCall& call) {
    shown.push_back(call);
    return Future<ui::EncodableValue>::ready(ui::EncodableValue("granted"));
  });
  SystemNotifications notifications{on, &messenger};
  on.set(true).ignore();
  f.notifications = &notifications;
  AppNotifier& app = f.make();
  SuperTabClientHooks hooks;
  TempDir tmp;
  app.fillSwarmHooks(hooks, tmp / "swarm-views");
  ASSERT_TRUE(hooks.chatNotice);
  SuperTabConversation chat;
  chat.id = "c1";
  chat.title = "Fix";
  hooks.chatNotice("t1", chat, 42);
  f.loop.runUntilIdle();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(*shown[0].arguments.find(ui::EncodableValue("id")), ui::EncodableValue("corvane-chat:t1:c1:42"));
  EXPECT_EQ(*shown[0].arguments.find(ui::EncodableValue("title")), ui::EncodableValue("Fix"));
  EXPECT_EQ(*shown[0].arguments.find(ui::EncodableValue("launch")),
            ui::EncodableValue("corvane://notification/%40chat/t1%2Fc1"));
}

TEST(AppSwarmSide, TheJoinOffersReadTheSwarmThroughTheClient) {
  SwarmSideFixture s;
  AppNotifier& app = s.f.make();
  std::shared_ptr<SwarmJoinSeen> record = app.joinRecord();
  EXPECT_EQ(app.joinRecord(), record);
  auto client = s.openClient();
  app.attachSwarmClient(client.get());
  EXPECT_NE(app.bringAgentOffers(), nullptr);
  SwarmClientBringAgent swarms(*client);
  EXPECT_TRUE(swarms.controllerOpen("t1"));
  EXPECT_FALSE(swarms.controllerOpen("t2"));
  auto view = swarms.view("t1", "p1");
  ASSERT_TRUE(view);
  EXPECT_EQ(view->name, "Team");
  EXPECT_EQ(view->userRole, "owner");
  EXPECT_TRUE(view->userMayWrite);
  EXPECT_FALSE(view->userHasMainBuddy);
  EXPECT_EQ(swarms.view("t1", "p9")->userRole, std::nullopt);
  EXPECT_EQ(swarms.activeSwarmId(), std::nullopt);
  client->show("t1");
  EXPECT_EQ(swarms.activeSwarmId(), "t1");
  swarms.release("t1");
  s.f.loop.runUntilIdle();
  EXPECT_FALSE(swarms.controllerOpen("t1"));
  app.attachSwarmClient(nullptr);
}

TEST(AppSwarmSide, TheStateMakesItsClientOnFirstUseAndItsSavedViewIsReadBack) {
  TempDir tmp;
  const std::string folder = tmp / "swarm-views";
  {
    SwarmSideFixture s;
    s.f.swarmViewsFolder = folder;
    s.f.swarmCall = s.swarm.call();
    AppNotifier& app = s.f.make();
    EXPECT_EQ(app.swarmClient(), nullptr);
    SuperTabClient& client = app.superTabs();
    EXPECT_EQ(&app.superTabs(), &client);
    EXPECT_EQ(app.swarmClient(), &client);
    EXPECT_NE(app.bringAgentOffers(), nullptr);
    client.bind("p1");
    auto opened = client.open("t1");
    s.f.loop.runUntilIdle();
    ASSERT_TRUE(opened.isComplete() && !opened.hasError());
    EXPECT_EQ(superTabLeadProtectionReason(app, "m1", "k1"),
              "Lee is the Product Manager of project App. Delete the project first.");
    EXPECT_EQ(client.savedViewsChanged(), 1);
    app.dispose();
    s.f.loop.runUntilIdle();
    EXPECT_EQ(app.swarmClient(), nullptr);
    EXPECT_EQ(superTabLeadProtectionReason(app, "m1", "k1"), std::nullopt);
  }
  StateFixture again;
  again.swarmViewsFolder = folder;
  AppNotifier& app = again.make();
  app.superTabs();
  SuperTabClientHooks hooks;
  app.fillSwarmHooks(hooks, folder);
  auto read = hooks.views->readInTurn("p1", "t1");
  again.loop.runUntilIdle();
  ASSERT_TRUE(read.isComplete());
  ASSERT_TRUE(read.value());
  EXPECT_EQ(read.value()->at("lastChangedAt"), 10);
  app.dispose();
  again.loop.runUntilIdle();
}

TEST(AppSwarmSide, WithoutThisComputersMachineTheDaemonRoadRefuses) {
  FakeLoop loop;
  SuperTabCall call = superTabComputerTransport(nullptr);
  auto answer = call("GET", "/api/super-tabs/t1/parts", std::nullopt);
  loop.runUntilIdle();
  ASSERT_TRUE(answer.isComplete());
  ASSERT_TRUE(answer.hasError());
  std::optional<SuperTabFailure> held;
  const SuperTabFailure* failure = superTabFailureIn(answer.error(), held);
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->code(), "MACHINE_UNAVAILABLE");
  EXPECT_EQ(failure->message(), "Connect one of your machines to open Swarm.");
  EXPECT_FALSE(failure->permanent());
}

TEST(AppSwarmSide, AHiddenSwarmIsNotTakenAsOpenedInThisRun) {
  SwarmSideFixture s;
  s.f.swarmCall = s.swarm.call();
  AppNotifier& app = s.f.make();
  EXPECT_FALSE(app.superTabsEntered());
  EXPECT_TRUE(app.enterSuperTabs());
  EXPECT_TRUE(app.superTabsEntered());
  app.superTabs().bind("p1");
  app.rememberSuperTabVisibility("t2", false);
  s.f.loop.runUntilIdle();
  EXPECT_EQ(app.superTabs().hiddenIds(), std::set<std::string>{"t2"});
  app.noteOpenedInRun("t2");
  EXPECT_FALSE(app.openedInRun("t2"));
  app.rememberSuperTabVisibility("t2", true);
  s.f.loop.runUntilIdle();
  app.noteOpenedInRun("t2");
  EXPECT_TRUE(app.openedInRun("t2"));
  app.dispose();
  s.f.loop.runUntilIdle();
}

TEST(AppSwarmSide, TheClientFollowsTheSignedInAccount) {
  StateFixture f;
  AppNotifier& app = f.make();
  CurrentUserProfile p1;
  p1.id = "p1";
  app.setCurrentUser(p1);
  SuperTabClient& client = app.superTabs();
  EXPECT_EQ(client.account(), "p1");
  CurrentUserProfile p2;
  p2.id = "p2";
  app.setCurrentUser(p2);
  EXPECT_EQ(client.account(), "p2");
  app.setCurrentUser(std::nullopt);
  EXPECT_EQ(client.account(), std::nullopt);
  app.dispose();
  f.loop.runUntilIdle();
}

struct ComputerRoadFixture {
  ComputerRoadFixture() {
    f.service->list({machines_test::listedMachine("m-local", "online", "0123456789abcdef")});
    f.started();
    f.connectAll({});
  }
  SuperTabCall road(std::function<int64_t()> epoch = {}) {
    return superTabComputerTransport(dynamic_cast<MachinesState*>(&f.app->machinesFamily()), std::move(epoch));
  }
  machines_test::MachinesFixture f;
};

TEST(AppSwarmSide, ACallGoesToThisComputersDaemonAsABackendRequest) {
  ComputerRoadFixture r;
  r.f.pool->replies["super_tabs"] = json::object{{"value", {{"name", "Team"}}}};
  auto answer = r.road()("POST", "/api/super-tabs/t1/commands", json::object{{"op", "x"}});
  r.f.loop.runUntilIdle();
  ASSERT_TRUE(answer.isComplete() && !answer.hasError());
  EXPECT_EQ(answer.value(), (json::object{{"name", "Team"}}));
  const auto& sent = r.f.pool->conn("m-local")->requests.back();
  EXPECT_EQ(sent.type, "super_tabs");
  EXPECT_EQ(sent.payload, (json::object{{"action", "backend"},
                                        {"method", "POST"},
                                        {"path", "/api/super-tabs/t1/commands"},
                                        {"body", {{"op", "x"}}}}));
  EXPECT_EQ(sent.timeout, std::chrono::seconds(30));
}

TEST(AppSwarmSide, ASlowDaemonOrAnAccountChangeEndsTheCall) {
  for (bool changed : {false, true}) {
    ComputerRoadFixture r;
    int64_t epoch = 1;
    auto answer = r.road([&] { return epoch; })("GET", "/api/super-tabs/t1/parts", std::nullopt);
    r.f.loop.runUntilIdle();
    ASSERT_FALSE(answer.isComplete());
    if (changed) epoch = 2;
    r.f.loop.advance(std::chrono::seconds(30));
    r.f.loop.runUntilIdle();
    ASSERT_TRUE(answer.isComplete() && answer.hasError());
    std::optional<SuperTabFailure> held;
    const SuperTabFailure* failure = superTabFailureIn(answer.error(), held);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->code(), changed ? "ACCOUNT_CHANGED" : "MACHINE_SLOW");
    if (!changed) {
      EXPECT_NE(failure->message().find(" is taking too long to answer."), std::string::npos);
    }
  }
}

// The Swarm failure of a completed call; none when it succeeded or failed otherwise.
template <class T>
std::optional<SuperTabFailure> swarmFailureOf(const Future<T>& f) {
  if (!f.isComplete() || !f.hasError()) return std::nullopt;
  std::optional<SuperTabFailure> held;
  superTabFailureIn(f.error(), held);
  return held;
}

TEST(AppSwarmSide, AnAnswerAfterTheAccountChangedIsNeverDelivered) {
  ComputerRoadFixture r;
  int64_t epoch = 1;
  auto answer = r.road([&] { return epoch; })("GET", "/api/super-tabs/t1/parts", std::nullopt);
  r.f.loop.runUntilIdle();
  epoch = 2;
  r.f.pool->conn("m-local")->answer("super_tabs", json::object{{"value", {{"name", "Team"}}}});
  r.f.loop.runUntilIdle();
  auto failure = swarmFailureOf(answer);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code(), "ACCOUNT_CHANGED");
  EXPECT_EQ(failure->message(), "The account changed.");
}

TEST(AppSwarmSide, ALaunchAnswerAfterDisposeIsNotDeliveredAndTheWakeGoesNoFurther) {
  ComputerRoadFixture r;
  auto recovered = r.f.app->recoverSuperTabCreation("m-local", "c1", false);
  auto woken = r.f.app->wakeSuperTabHost("m-local");
  r.f.loop.runUntilIdle();
  std::shared_ptr<machines_test::FakeMachineConn> conn = r.f.pool->conns.at("m-local");
  r.f.app->dispose();
  r.f.loop.runUntilIdle();
  conn->answer("agent_create_status",
               json::object{{"creationId", "c1"}, {"state", "created"}, {"agent", {{"id", "a1"}}}});
  conn->answer("super_tabs", json::object{{"value", json::object{}}});
  r.f.loop.runUntilIdle();
  auto failure = swarmFailureOf(recovered);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code(), "ACCOUNT_CHANGED");
  for (const auto& sent : conn->requests) EXPECT_NE(sent.type, "corvane_share_rosters");
}

TEST(AppSwarmSide, RefusalsKeepTheirCodeAndStatusAndABodylessCallSendsNoBody) {
  struct Row {
    json::object reply;
    std::string code;
    std::string message;
    int status;
  };
  const std::vector<Row> rows{
      {{{"error", "FORBIDDEN"}, {"detail", "Not a member."}, {"status", 403.7}}, "FORBIDDEN", "Not a member.", 403},
      {{{"error", 42}}, "42", "Could not reach this Swarm.", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    ComputerRoadFixture r;
    r.f.pool->replies["super_tabs"] = row.reply;
    auto answer = r.road()("GET", "/api/super-tabs/t1/parts", std::nullopt);
    r.f.loop.runUntilIdle();
    auto failure = swarmFailureOf(answer);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), row.code);
    EXPECT_EQ(failure->message(), row.message);
    EXPECT_EQ(failure->status(), row.status);
    EXPECT_FALSE(r.f.pool->conn("m-local")->requests.back().payload.contains("body"));
  }
  ComputerRoadFixture r;
  r.f.pool->replies["super_tabs"] = json::object{{"error", nullptr}};
  auto answer = r.road()("GET", "/api/super-tabs/t1/parts", std::nullopt);
  r.f.loop.runUntilIdle();
  ASSERT_TRUE(answer.isComplete() && !answer.hasError());
  EXPECT_TRUE(answer.value().is_null()) << "no value: a null result";
}

TEST(AppSwarmSide, AnOfflineOrTeamComputerIsRefusedByName) {
  for (const char* kind : {"offline", "team"}) {
    SCOPED_TRACE(kind);
    machines_test::MachinesFixture f;
    json::object local = machines_test::listedMachine("m-local", "online", "0123456789abcdef");
    local["name"] = "Desk";
    if (std::string(kind) == "team") local["sessionKind"] = "team";
    f.service->list({local});
    f.started();
    f.connectAll({});
    if (std::string(kind) == "offline") f.machines->stateOf("m-local")->nodeOnline = false;
    AppNotifier& app = *f.app;
    auto direct = app.superTabMachineRequest("m-local", json::object{{"action", "wake"}});
    auto call = superTabComputerTransport(f.machines)("GET", "/api/super-tabs/t1/parts", std::nullopt);
    f.loop.runUntilIdle();
    auto refused = swarmFailureOf(direct);
    auto viaTarget = swarmFailureOf(call);
    ASSERT_TRUE(refused && viaTarget);
    EXPECT_EQ(refused->code(), "MACHINE_UNAVAILABLE");
    if (std::string(kind) == "offline") {
      EXPECT_EQ(refused->message(), "Desk is offline. Open Corvane on it, then try again.");
      EXPECT_EQ(viaTarget->message(), refused->message()) << "an offline computer still carries the calls";
    } else {
      EXPECT_EQ(refused->message(),
                "Desk runs Swarm agents for a Corvane Team account, so it cannot do this for you. Use another of "
                "your machines.");
      EXPECT_EQ(app.sharedTabsTarget(), nullptr);
      EXPECT_EQ(viaTarget->code(), "MACHINE_UNAVAILABLE");
    }
  }
}

}  // namespace
}  // namespace corvane
