#include <gtest/gtest.h>

#include <algorithm>

#include "app/core/state_error.h"
#include "app/state/machines_test_support.h"

namespace corvane {
namespace {

using namespace machines_test;

constexpr char kThisComputer[] = "0123456789abcdef";

json::object thisComputer() { return listedMachine("m-local", "online", kThisComputer); }

std::string thrownText(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(MachineConnections, EachMachineGetsItsKindOfConnection) {
  MachinesFixture f;
  f.service->list({thisComputer(), listedMachine("m1")});
  f.started();
  struct Case {
    const char* machine;
    std::optional<Duration> fixedDelay;
    bool trustedLocal;
  };
  for (const Case& c : {Case{"m-local", 1s, true}, Case{"m1", std::nullopt, false}}) {
    FakeMachineConn* conn = f.pool->conn(c.machine);
    ASSERT_NE(conn, nullptr) << c.machine;
    EXPECT_EQ(conn->kind(), WsTransportKind::localPlaintext) << c.machine;
    // Every machine is reached through this computer's daemon.
    EXPECT_EQ(conn->options.localWsUri, std::optional<std::string>("ws://127.0.0.1:18473/ws")) << c.machine;
    EXPECT_EQ(conn->options.fixedReconnectDelay, c.fixedDelay) << c.machine;
    EXPECT_EQ(conn->options.trustedLocal, c.trustedLocal) << c.machine;
  }
}

TEST(MachineConnections, UnknownAndSharedMachinesAreRefusedOnceAListingWasMerged) {
  MachinesFixture f;
  f.make();
  f.machines->ensurePool();
  EXPECT_NE(f.machines->conn("m-unknown"), nullptr);
  json::object shared = listedMachine("m-shared", "running");
  shared["shared"] = true;
  f.service->list({thisComputer(), shared});
  f.app->bootstrap().ignore();
  f.loop.runUntilIdle();
  EXPECT_EQ(thrownText([&] { f.machines->conn("m-unknown"); }), kNoLongerOnAccount);
  EXPECT_EQ(thrownText([&] { f.machines->conn("m-shared"); }), kSharedViewOnly);
}

TEST(MachineConnections, AConnectedMachineIsLinkedOnlineAndLoaded) {
  MachinesFixture f;
  f.service->list({thisComputer(), listedMachine("m1")});
  f.started();
  f.machines->onLocalFailure("m1", 4404, "E2E_DENIED");
  EXPECT_TRUE(f.state("m1").needsLink);
  EXPECT_TRUE(f.machines->linkRetryPending("m1"));
  const size_t asked = f.pool->conn("m1")->requests.size();
  f.pool->connect("m1");
  f.loop.runUntilIdle();
  const MachineState& m1 = f.state("m1");
  EXPECT_FALSE(m1.needsLink);
  EXPECT_FALSE(f.machines->linkRetryPending("m1"));
  EXPECT_EQ(m1.nodeOnline, std::optional<bool>(true));
  EXPECT_EQ(m1.conn.get(), f.pool->current("m1").get());
  // The load asks for the agent list, then for the terminal features.
  const auto& sent = f.pool->conn("m1")->requests;
  ASSERT_EQ(sent.size(), asked + 2);
  EXPECT_EQ(sent[asked].type, "agents_list");
  EXPECT_EQ(sent[asked].payload, (json::object{{"includeStopped", true}}));
  EXPECT_EQ(sent[asked + 1].type, "terminal_capabilities");
  EXPECT_EQ(sent[asked + 1].payload, (json::object{{"protocolVersion", 3}}));
}

TEST(MachineConnections, ALostConnectionMarksTheMachineOfflineUnlessItNeedsALink) {
  struct Case {
    const char* name;
    bool needsLink;
    ConnectionStatus status;
    std::optional<bool> online;
  };
  const Case cases[] = {
      {"reconnecting", false, ConnectionStatus::reconnecting, false},
      {"disconnected", false, ConnectionStatus::disconnected, false},
      {"needs a link", true, ConnectionStatus::disconnected, true},
  };
  for (const Case& c : cases) {
    MachinesFixture f;
    std::vector<std::string> told;
    f.hooks.paneSessions = oneSessionOn("m1", &told);
    f.service->list({thisComputer(), listedMachine("m1")});
    f.started();
    f.pool->connect("m1");
    f.loop.runUntilIdle();
    told.clear();
    f.state("m1").needsLink = c.needsLink;
    f.pool->status("m1", c.status);
    EXPECT_EQ(f.state("m1").nodeOnline, c.online) << c.name;
    EXPECT_EQ(f.state("m1").status, c.status) << c.name;
    if (c.online == std::optional<bool>(false)) {
      EXPECT_EQ(told, (std::vector<std::string>{kRemoteOffline})) << c.name;
      EXPECT_TRUE(f.machines->offlineRetryPending("m1")) << c.name;  // a session was open
    }
  }
}

TEST(MachineConnections, FramesGoToThisComputersDaemonOnlyWhenItIsReadyAndTrusted) {
  MachinesFixture f;
  f.service->list({thisComputer()});
  f.started();
  EXPECT_FALSE(f.machines->sendDaemonFrame("app_focus", {}));  // still connecting
  f.pool->connect("m-local");
  EXPECT_TRUE(f.machines->sendDaemonFrame("app_focus", {{"agentId", "a1"}}));
  ASSERT_EQ(f.pool->conn("m-local")->frames.size(), 1u);
  EXPECT_EQ(f.pool->conn("m-local")->frames[0].type, "app_focus");
  f.pool->conn("m-local")->pipeMissing = true;
  EXPECT_TRUE(f.machines->daemonTrustedConnectionMissing());
  EXPECT_FALSE(f.machines->sendDaemonFrame("app_focus", {}));
}

TEST(MachineConnections, TheBackendComingBackRetriesTheMachinesOnlyAfterItWasOffline) {
  MachinesFixture f;
  f.daemon->endpoint.connected = true;
  f.daemon->probeAnswer.endpoint = f.daemon->endpoint;
  f.service->list({thisComputer()});
  f.started();
  EXPECT_EQ(f.machines->backendOnline(), std::optional<bool>(true));
  const int reads = f.service->count("GET /api/machines");
  f.machines->noteBackendOnline(false);
  f.loop.runUntilIdle();
  EXPECT_EQ(f.service->count("GET /api/machines"), reads);
  f.machines->noteBackendOnline(true);
  f.loop.runUntilIdle();
  EXPECT_EQ(f.service->count("GET /api/machines"), reads + 1);
}

TEST(MachineConnections, ConnectionAttemptsAreMeasuredOncePerMachine) {
  MachinesFixture f;
  f.service->list({thisComputer(), listedMachine("m1")});
  AppNotifier& app = f.started();
  app.setCurrentUser(state_test::profile("u1"));  // measured while an account is
  f.pool->replies["agents_list"] = json::object{{"agents", json::array{}}};
  f.pool->replies["terminal_capabilities"] = json::object{};
  auto& measures = app.connectionFlows();
  measures.clear();
  std::vector<std::pair<std::string, ProductOutcome>> finished;
  auto recordAs = [&](std::string id) {
    return [&finished, id](ProductOutcome o) { finished.emplace_back(id, o); };
  };
  f.pool->status("m1", ConnectionStatus::connecting);
  ASSERT_EQ(measures.count("m1"), 1u);
  measures["m1"] = recordAs("m1");
  // A second connecting status keeps the first measurement.
  f.pool->status("m1", ConnectionStatus::reconnecting);
  f.pool->connect("m1");
  f.loop.runUntilIdle();
  EXPECT_EQ(finished, (std::vector<std::pair<std::string, ProductOutcome>>{{"m1", ProductOutcome::ok}}));
  EXPECT_EQ(measures.count("m1"), 0u);
  f.pool->status("m-local", ConnectionStatus::connecting);
  measures["m-local"] = recordAs("m-local");
  f.pool->status("m-local", ConnectionStatus::disconnected);
  EXPECT_EQ(finished.back(), (std::pair<std::string, ProductOutcome>{"m-local", ProductOutcome::failed}));

  // A machine that waits for its link, or redials within 30 s of a forced
  // redial, begins none.
  f.state("m1").needsLink = true;
  f.pool->status("m1", ConnectionStatus::reconnecting);
  EXPECT_EQ(measures.count("m1"), 0u);
  f.state("m1").needsLink = false;
  f.pool->connect("m1");
  f.loop.advance(31s);
  f.machines->forceRedial("m1").ignore();
  f.loop.advance(29s);
  f.pool->status("m1", ConnectionStatus::reconnecting);
  EXPECT_EQ(measures.count("m1"), 0u);
  f.loop.advance(2s);
  f.pool->status("m1", ConnectionStatus::reconnecting);
  EXPECT_EQ(measures.count("m1"), 1u);
}

TEST(MachineConnections, NoMoreThanSixtyFourAttemptsAreMeasuredAtOnce) {
  MachinesFixture f;
  json::array listed{thisComputer()};
  for (int i = 0; i < 70; ++i) listed.push_back(listedMachine("m" + std::to_string(i)));
  f.service->list(std::move(listed));
  AppNotifier& app = f.started();
  app.setCurrentUser(state_test::profile("u1"));
  app.connectionFlows().clear();
  for (int i = 0; i < 70; ++i) f.pool->status("m" + std::to_string(i), ConnectionStatus::connecting);
  EXPECT_EQ(app.connectionFlows().size(), 64u);
  // The statuses are still applied.
  EXPECT_EQ(f.state("m69").status, ConnectionStatus::connecting);
}

TEST(MachineConnections, TheClientDescriptorIsNamedAfterThisComputer) {
  struct Case {
    const char* name;
    std::optional<std::string> listedName;  // none: no local machine listed
    std::optional<std::string> host;
    std::string shown;
    std::optional<std::string> machineId;
  };
  const std::string seventy(70, 'x');
  const Case cases[] = {
      {"the machine's name", "Ada's desk", "ada-laptop", "Ada's desk", "m-local"},
      {"cut to 64", seventy, std::nullopt, std::string(64, 'x'), "m-local"},
      {"no local machine: the host name", std::nullopt, "ada-laptop", "ada-laptop", std::nullopt},
      {"no local machine, no host name", std::nullopt, std::nullopt, "Desktop", std::nullopt},
  };
  for (const Case& c : cases) {
    MachinesFixture f;
    f.host = c.host;
    if (c.listedName) {
      json::object local = thisComputer();
      local["name"] = *c.listedName;
      f.service->list({local});
    } else {
      f.withDaemon = false;
      f.service->list({listedMachine("m1")});
    }
    f.started();
    std::optional<TerminalClientDescriptor> d = f.machines->localClientDescriptor();
    ASSERT_TRUE(d.has_value()) << c.name;
    EXPECT_EQ(d->kind, "desktop") << c.name;
    EXPECT_EQ(d->name, c.shown) << c.name;
    EXPECT_EQ(d->machineId, c.machineId) << c.name;
  }
  MachinesFixture viewer;
  viewer.viewer = true;
  viewer.make();
  EXPECT_EQ(viewer.machines->localClientDescriptor(), std::nullopt);
}

// ---- the data load ----

TEST(MachineDataLoad, TwoLoadsOfOneMachineSendOneRequest) {
  MachinesFixture f;
  f.service->list({thisComputer(), listedMachine("m1")});
  f.started();
  MachineStateRef m1 = f.machines->stateOf("m1");
  auto a = f.machines->loadMachineData(m1, true);
  auto b = f.machines->loadMachineData(m1, true);
  f.pool->conn("m1")->becomeReady();
  f.loop.runUntilIdle();
  int lists = 0;
  for (const SentRequest& r : f.pool->conn("m1")->requests) lists += r.type == "agents_list";
  EXPECT_EQ(lists, 1);
  f.pool->conn("m1")->answer("agents_list", {{"agents", json::array{json::object{{"id", "a1"}}}}});
  f.loop.runUntilIdle();
  EXPECT_TRUE(a.isComplete() && b.isComplete());
  ASSERT_EQ(m1->agents().size(), 1u);
  EXPECT_EQ(m1->agentLoadStatus, AgentLoadStatus::loaded);
  EXPECT_TRUE(m1->agentsListed);
}

TEST(MachineDataLoad, TheRequestGetsWhatIsLeftOfTenSecondsButAtLeastThree) {
  struct Case {
    Duration wait;
    Duration timeout;
  };
  for (const Case& c : {Case{8s, 3s}, Case{2s, 8s}, Case{9500ms, 3s}, Case{0s, 10s}}) {
    MachinesFixture f;
    f.service->list({thisComputer(), listedMachine("m1")});
    f.started();  // the first load waits for the connection
    f.loop.advance(c.wait);
    f.pool->conn("m1")->becomeReady();
    f.loop.runUntilIdle();
    ASSERT_FALSE(f.pool->conn("m1")->requests.empty());
    EXPECT_EQ(f.pool->conn("m1")->requests[0].timeout, c.timeout) << c.wait.count();
  }
}

TEST(MachineDataLoad, ALoadKeepsShownAgentsAndShowsItsFailure) {
  MachinesFixture f;
  f.service->list({thisComputer(), listedMachine("m1")});
  f.started();
  MachineStateRef m1 = f.machines->stateOf("m1");
  FakeMachineConn* conn = f.pool->conn("m1");
  conn->becomeReady();
  f.loop.runUntilIdle();
  ASSERT_TRUE(conn->answer("agents_list", {{"agents", json::array{json::object{{"id", "a0"}}}}}));
  f.loop.runUntilIdle();
  ASSERT_EQ(m1->agentLoadStatus, AgentLoadStatus::loaded);
  f.machines->loadMachineData(m1, true).ignore();
  EXPECT_TRUE(m1->refreshingAgents);
  EXPECT_EQ(m1->agentLoadStatus, AgentLoadStatus::loaded);
  f.loop.runUntilIdle();
  for (auto& [type, c] : conn->held) {
    if (!c.isCompleted()) c.fail(WsRequestFailure("agents_list_result", "BOOM", std::nullopt, {}));
  }
  f.loop.runUntilIdle();
  EXPECT_EQ(m1->agentLoadStatus, AgentLoadStatus::loaded);
  EXPECT_FALSE(m1->refreshingAgents);
  ASSERT_EQ(m1->agents().size(), 1u);
  EXPECT_EQ(m1->agentLoadError.value_or("").rfind("Could not load corvanes: ", 0), 0u);
}

TEST(MachineDataLoad, ATimeOutOnThisComputersLiveLinkKeepsItOnlineAndRetriesInFiveSeconds) {
  MachinesFixture f;
  f.service->list({thisComputer()});
  f.started();
  f.pool->connect("m-local");
  f.loop.runUntilIdle();
  FakeMachineConn* conn = f.pool->conn("m-local");
  // The agent lists asked for (each load also asks for the terminal features).
  auto lists = [conn] {
    return std::count_if(conn->requests.begin(), conn->requests.end(),
                         [](const SentRequest& r) { return r.type == "agents_list"; });
  };
  const auto asked = lists();
  f.loop.advance(10s);
  const MachineState& local = f.state("m-local");
  EXPECT_EQ(local.agentLoadError, std::optional<std::string>("Corvane is not responding — retrying"));
  EXPECT_EQ(local.nodeOnline, std::optional<bool>(true));
  EXPECT_EQ(lists(), asked);
  f.loop.advance(5s);
  EXPECT_EQ(lists(), asked + 1);
}

TEST(MachineDataLoad, ATimeOutOfAnotherMachineMarksItOfflineAndRedialsOnce) {
  MachinesFixture f;
  f.service->list({thisComputer(), listedMachine("m1")});
  f.started();
  f.pool->connect("m1");
  f.loop.advance(10s);
  const MachineState& m1 = f.state("m1");
  EXPECT_EQ(m1.agentLoadError, std::optional<std::string>("Corvane is offline — run corvane start on that machine"));
  EXPECT_EQ(m1.nodeOnline, std::optional<bool>(false));
  EXPECT_EQ(f.pool->conn("m1")->forcedReconnects, 1);
}

TEST(MachineDataLoad, LateAnswersAfterARemovalOrASignOutAreDropped) {
  enum class Then { removed, signedOut };
  for (Then then : {Then::removed, Then::signedOut}) {
    MachinesFixture f;
    f.service->list({thisComputer(), listedMachine("m1")});
    AppNotifier& app = f.started();
    MachineStateRef m1 = f.machines->stateOf("m1");
    std::shared_ptr<FakeMachineConn> conn = f.pool->conns.at("m1");
    conn->becomeReady();
    f.loop.runUntilIdle();
    if (then == Then::removed) {
      f.service->list({thisComputer()});
      f.machines->refreshMachineList().ignore();
    } else {
      app.logout().ignore();
    }
    f.loop.runUntilIdle();
    for (auto& [type, c] : conn->held) {
      if (!c.isCompleted()) c.complete(json::object{{"agents", json::array{json::object{{"id", "late"}}}}});
    }
    f.loop.runUntilIdle();
    EXPECT_TRUE(m1->agents().empty());
    EXPECT_FALSE(m1->agentsListed);
  }
}

TEST(MachineDataLoad, ThisComputerWithoutAnEndpointIsOfflineAndRetriedEveryFiveSeconds) {
  MachinesFixture f;
  f.service->list({thisComputer()});
  f.started();
  MachineStateRef local = f.machines->stateOf("m-local");
  local->localEndpoint.reset();
  f.daemon->probeAnswer.state = LocalCliProbeState::down;
  const int probes = f.daemon->probes;
  f.machines->loadMachineData(local, true).ignore();
  EXPECT_EQ(local->agentLoadError, std::optional<std::string>("Corvane is offline — run corvane login"));
  EXPECT_EQ(local->agentLoadStatus, AgentLoadStatus::error);
  EXPECT_EQ(local->nodeOnline, std::optional<bool>(false));
  f.app->appLifecycleChanged(ui::AppLifecycleState::hidden);
  f.loop.advance(15s);
  EXPECT_EQ(f.daemon->probes, probes + 3);  // also while hidden
}

TEST(MachineConnections, TheSharedTabsMachineComingUpTellsTheSwarmClientOnce) {
  MachinesFixture f;
  int available = 0;
  int sharedTabs = 0;
  std::vector<std::string> groupSyncs;
  f.hooks.sharedTabsMachineId = [] { return std::optional<std::string>("m1"); };
  f.hooks.swarmServerAvailable = [&] { ++available; };
  f.hooks.sharedTabsChanged = [&] { ++sharedTabs; };
  f.hooks.syncTrustGroup = [&](const std::string& id) { groupSyncs.push_back(id); };
  f.service->list({thisComputer(), listedMachine("m1")});
  f.started();
  f.connectAll();
  EXPECT_EQ(available, 1);
  EXPECT_EQ(sharedTabs, 1);  // this computer's machine only
  EXPECT_EQ(groupSyncs.size(), 2u);
  f.pool->connect("m1");
  EXPECT_EQ(available, 1);
  f.pool->status("m1", ConnectionStatus::reconnecting);
  f.pool->connect("m1");
  EXPECT_EQ(available, 2);
}

}  // namespace
}  // namespace corvane
