#include <gtest/gtest.h>

#include "app/state/machines_test_support.h"

namespace corvane {
namespace {

using namespace machines_test;

constexpr char kComputer[] = "0123456789abcdef";

json::object localListed() { return listedMachine("m-local", "online", kComputer); }

std::vector<std::string> tableIds(const MachinesState& m) {
  std::vector<std::string> ids;
  for (const MachineStateRef& s : m.table()) ids.push_back(s->machine.machineId);
  return ids;
}

std::vector<std::string> listIds(const MachinesState& m) {
  std::vector<std::string> ids;
  for (const Machine& x : m.machines()) ids.push_back(x.machineId);
  return ids;
}

TEST(MachinesInventory, OnlyRemoteMachinesEnterAndStatesKeepTheirIdentity) {
  MachinesFixture f;
  json::object managed{{"machineId", "m-managed"}};
  json::object capital{{"machineId", "m-capital"}, {"authMode", "Remote"}};
  f.service->list({localListed(), listedMachine("m1"), managed, capital});
  f.started();
  EXPECT_EQ(tableIds(*f.machines), (std::vector<std::string>{"m-local", "m1"}));
  MachineStateRef before = f.machines->stateOf("m1");
  before->agentSeq = 7;
  json::object renamed = listedMachine("m1");
  renamed["name"] = "Box";
  f.service->list({localListed(), renamed});
  auto refreshing = f.machines->refreshMachineList();
  f.loop.runUntilIdle();
  ASSERT_TRUE(refreshing.isComplete());
  MachineStateRef after = f.machines->stateOf("m1");
  EXPECT_EQ(after.get(), before.get());
  EXPECT_EQ(after->machine.name, std::optional<std::string>("Box"));
  EXPECT_EQ(after->agentSeq, 7);
  EXPECT_TRUE(f.state("m-local").isThisComputer);
  EXPECT_FALSE(after->isThisComputer);
}

TEST(MachinesInventory, AListingOfManagedMachinesLeavesOnlyThisComputerFromItsDaemon) {
  MachinesFixture f;
  f.service->list({json::object{{"machineId", "m-managed"}}});
  f.started();
  EXPECT_EQ(tableIds(*f.machines), (std::vector<std::string>{"m-local"}));
  EXPECT_EQ(listIds(*f.machines), (std::vector<std::string>{"m-local"}));
  EXPECT_EQ(f.state("m-local").machine.name, std::optional<std::string>("ada-laptop"));
  EXPECT_FALSE(f.machines->machineListStale());
}

TEST(MachinesInventory, AFailedFirstListingStandsThisComputerInFromItsDaemon) {
  MachinesFixture f;
  f.service->fail(500);
  AppNotifier& app = f.started();
  EXPECT_EQ(tableIds(*f.machines), (std::vector<std::string>{"m-local"}));
  const MachineState& local = f.state("m-local");
  EXPECT_EQ(local.machine.status, std::optional<std::string>("online"));
  EXPECT_EQ(local.machine.name, std::optional<std::string>("ada-laptop"));
  EXPECT_TRUE(local.localEndpoint.has_value());
  EXPECT_TRUE(f.machines->machineListStale());
  EXPECT_EQ(app.banner(), "Could not load machines: Service down");
  ASSERT_NE(f.pool->conn("m-local"), nullptr);
  EXPECT_TRUE(f.pool->conn("m-local")->options.trustedLocal);
}

TEST(MachinesInventory, ADepartedMachineIsTornDown) {
  MachinesFixture f;
  f.service->list({localListed(), listedMachine("m1")});
  f.started();
  MachineState& m1 = f.state("m1");
  m1.pendingAgentId = "a1";
  f.pool->connect("m1");
  f.pool->status("m1", ConnectionStatus::reconnecting);
  EXPECT_TRUE(f.machines->offlineRetryPending("m1"));
  f.service->list({localListed()});
  f.machines->refreshMachineList().ignore();
  f.loop.runUntilIdle();
  EXPECT_EQ(f.machines->stateOf("m1"), nullptr);
  EXPECT_FALSE(f.machines->offlineRetryPending("m1"));
  EXPECT_EQ(f.pool->conn("m1"), nullptr);
  EXPECT_EQ(f.machines->openMachineIds(), (std::vector<std::string>{"m-local"}));
}

TEST(MachinesInventory, ASharedMachineTakesItsAgentsFromItsShares) {
  struct Case {
    const char* status;
    bool online;
  };
  for (const Case c : {Case{"running", true}, Case{"stopped", false}}) {
    MachinesFixture f;
    json::object shared = listedMachine("m-shared", c.status);
    shared["shared"] = true;
    shared["ownerName"] = "Grace";
    shared["shares"] = json::array{json::object{{"id", "s1"},
                                                {"agentId", "a1"},
                                                {"name", "Reviewer"},
                                                {"engine", "codex"},
                                                {"expiresAt", "2030-01-01T00:00:00Z"}}};
    f.service->list({localListed(), shared});
    f.started();
    const MachineState& s = f.state("m-shared");
    EXPECT_EQ(s.nodeOnline, std::optional<bool>(c.online)) << c.status;
    ASSERT_EQ(s.agents().size(), 1u);
    EXPECT_EQ(s.agents()[0].id, "a1");
    EXPECT_EQ(s.agents()[0].name, "Reviewer");
    EXPECT_EQ(s.agentLoadStatus, AgentLoadStatus::loaded);
    EXPECT_EQ(f.pool->conn("m-shared"), nullptr);  // never dialled
  }
}

TEST(MachinesInventory, TheSelectionSurvivesWhileListedAndFallsBackToThisComputer) {
  MachinesFixture f;
  f.service->list({listedMachine("m1"), localListed(), listedMachine("m2")});
  f.started();
  EXPECT_EQ(f.machines->selectedMachineId(), std::optional<std::string>("m-local"));
  f.machines->selectMachine("m2");
  f.machines->refreshMachineList().ignore();
  f.loop.runUntilIdle();
  EXPECT_EQ(f.machines->selectedMachineId(), std::optional<std::string>("m2"));
  f.service->list({listedMachine("m1"), localListed()});
  f.machines->refreshMachineList().ignore();
  f.loop.runUntilIdle();
  EXPECT_EQ(f.machines->selectedMachineId(), std::optional<std::string>("m-local"));
}

TEST(MachinesInventory, AMachinesViewRequestIsTakenOnce) {
  MachinesFixture f;
  f.started();
  int notified = 0;
  f.app->addListener([&] { ++notified; });
  using Request = MachinesState::MachinesRequest;
  f.machines->requestMachines();
  f.machines->requestMachines(std::string("pub-1"), true);
  EXPECT_EQ(notified, 2);
  EXPECT_EQ(f.machines->takeMachinesRequest(), std::optional<Request>(Request{"pub-1", true}));
  EXPECT_EQ(f.machines->takeMachinesRequest(), std::nullopt);
  f.machines->requestMachines();
  EXPECT_EQ(f.machines->takeMachinesRequest(), std::optional<Request>(Request{}));
}

TEST(MachinesInventory, PendingEditsKeepTheirEffectAgainstOlderListings) {
  enum class When { before, during };
  struct Case {
    const char* name;
    std::optional<std::string> rename;  // none: delete
    When when;
    bool stale;
    bool listed;                         // m1 still in the list afterwards
    std::optional<std::string> shown;   // its name then
  };
  const Case cases[] = {
      {"rename before, fresh listing shows the listed name", "New", When::before, false, true, "Old"},
      {"rename before, stale listing keeps the new name", "New", When::before, true, true, "New"},
      {"rename during the read wins", "New", When::during, false, true, "New"},
      {"delete during the read hides it", std::nullopt, When::during, false, false, std::nullopt},
      {"delete before, stale listing hides it", std::nullopt, When::before, true, false, std::nullopt},
      {"delete before, fresh listing shows it", std::nullopt, When::before, false, true, "Old"},
  };
  for (const Case& c : cases) {
    MachinesFixture f;
    json::object m1 = listedMachine("m1");
    m1["name"] = "Old";
    f.service->list({localListed(), m1});
    f.started();
    auto edit = [&] {
      auto done = c.rename ? f.machines->renameMachine("m1", "  " + *c.rename + " ") : f.machines->deleteMachine("m1");
      f.loop.runUntilIdle();
      ASSERT_TRUE(done.isComplete()) << c.name;
      EXPECT_EQ(done.value(), std::nullopt) << c.name;
    };
    if (c.when == When::before) edit();
    f.service->list({localListed(), m1}, c.stale);
    f.service->holdPath = "/api/machines";
    auto refreshing = f.machines->refreshMachineList();
    f.loop.runUntilIdle();
    if (c.when == When::during) edit();
    f.service->release();
    f.loop.runUntilIdle();
    ASSERT_TRUE(refreshing.isComplete()) << c.name;
    std::optional<std::string> shown;
    bool inList = false;
    for (const Machine& m : f.machines->machines()) {
      if (m.machineId == "m1") {
        inList = true;
        shown = m.name;
      }
    }
    EXPECT_EQ(inList, c.listed) << c.name;
    EXPECT_EQ(shown, c.shown) << c.name;
    EXPECT_EQ(f.machines->stateOf("m1") != nullptr, c.listed) << c.name;
  }
}

TEST(MachinesInventory, EditsAreRefusedOrJoinedByRule) {
  MachinesFixture f;
  json::object offered = listedMachine("m-via-share");
  offered["share"] = json::object{{"ownerName", "Grace"}, {"added", true}};
  f.service->list({localListed(), listedMachine("m1"), offered});
  f.started();
  struct Case {
    const char* machine;
    std::optional<std::string> rename;
    std::optional<std::string> answer;
  };
  const Case cases[] = {
      {"m-unknown", "x", "Machine not found"},
      {"m-via-share", "x", "Only its owner can rename or remove this machine."},
      {"m-local", std::nullopt, "This computer cannot be deleted here."},
      {"m1", "   ", "Name cannot be empty"},
      {"m1", "machine-m1", std::nullopt},  // the current display name: nothing sent
  };
  for (const Case& c : cases) {
    auto answer = c.rename ? f.machines->renameMachine(c.machine, *c.rename) : f.machines->deleteMachine(c.machine);
    ASSERT_TRUE(answer.isComplete()) << c.machine;
    EXPECT_EQ(answer.value(), c.answer) << c.machine;
  }
  EXPECT_EQ(f.service->count("PATCH /api/machines/m1"), 0);
  f.service->holdPath = "/api/machines/m1";
  auto deleting = f.machines->deleteMachine("m1");
  auto joined = f.machines->deleteMachine("m1");
  auto renaming = f.machines->renameMachine("m1", "Other");
  ASSERT_TRUE(renaming.isComplete());
  EXPECT_EQ(renaming.value(), std::optional<std::string>("A change to this machine is already in progress."));
  f.loop.runUntilIdle();
  EXPECT_EQ(f.service->count("DELETE /api/machines/m1"), 1);
  f.service->release();
  f.loop.runUntilIdle();
  ASSERT_TRUE(joined.isComplete());
  EXPECT_EQ(joined.value(), std::nullopt);
  EXPECT_EQ(f.machines->stateOf("m1"), nullptr);
}

TEST(MachinesInventory, RecoveryRetriesBackOffAndAFreshListingResetsThem) {
  MachinesFixture f;
  f.service->fail(503);
  f.started();
  // Each attempt reads twice, 0.5 s apart, as the transient failure allows.
  f.loop.advance(120s);
  std::vector<MonoTime> starts;
  for (size_t i = 0; i < f.service->seen.size(); ++i) {
    if (f.service->seen[i] == "GET /api/machines" && (starts.empty() || f.service->times[i] - starts.back() > 1s)) {
      starts.push_back(f.service->times[i]);
    }
  }
  ASSERT_GE(starts.size(), 7u);
  const Duration gaps[] = {2500ms, 4500ms, 8500ms, 16500ms, 30500ms, 30500ms};
  for (size_t i = 0; i < std::size(gaps); ++i) EXPECT_EQ(starts[i + 1] - starts[i], gaps[i]) << i;

  f.service->list({localListed()});
  f.loop.advance(31s);
  EXPECT_FALSE(f.machines->recoveryPending());
  f.service->fail(503);
  f.machines->retryMachines().ignore();
  f.loop.runUntilIdle();
  f.loop.advance(1s);
  const size_t before = f.service->times.size();
  f.loop.advance(2s);
  EXPECT_GT(f.service->times.size(), before);  // 2 s after the failure again
}

TEST(MachinesInventory, ARecoveryDueWhileHiddenRunsOnResume) {
  MachinesFixture f;
  f.service->fail(503);
  AppNotifier& app = f.started();
  f.loop.advance(1s);  // the first attempt's second read
  app.appLifecycleChanged(ui::AppLifecycleState::hidden);
  const int reads = f.service->count("GET /api/machines");
  f.loop.advance(60s);
  EXPECT_EQ(f.service->count("GET /api/machines"), reads);
  app.appLifecycleChanged(ui::AppLifecycleState::resumed);
  f.loop.advance(2s);
  EXPECT_GT(f.service->count("GET /api/machines"), reads);
}

TEST(MachinesInventory, TwoRetriesAtOnceRunOneRefresh) {
  MachinesFixture f;
  f.service->list({localListed()});
  f.started();
  f.connectAll();
  const int reads = f.service->count("GET /api/machines");
  auto a = f.machines->retryMachines();
  auto b = f.machines->retryMachines();
  EXPECT_TRUE(f.machines->machineRetryRunning());
  f.loop.runUntilIdle();
  EXPECT_TRUE(a.isComplete() && b.isComplete());
  EXPECT_EQ(f.service->count("GET /api/machines"), reads + 1);
  EXPECT_FALSE(f.machines->machineRetryRunning());
}

TEST(MachinesInventory, LoadErrorBannerRules) {
  MachinesFixture f;
  f.service->list({localListed()});
  AppNotifier& app = f.started();
  f.connectAll();
  f.service->fail(500);
  // A background failure with no banner shown raises none.
  f.machines->rereadMachinesInBackground(true).ignore();
  f.loop.runUntilIdle();
  EXPECT_EQ(app.banner(), "");
  EXPECT_EQ(f.machines->machineLoadError(), std::optional<std::string>("Could not load machines: Service down"));
  // A user's retry shows it.
  f.machines->retryMachines().ignore();
  f.loop.runUntilIdle();
  EXPECT_EQ(app.banner(), "Could not load machines: Service down");
  // A fresh listing clears it.
  f.service->list({localListed()});
  f.machines->retryMachines().ignore();
  f.loop.runUntilIdle();
  EXPECT_EQ(app.banner(), "");
  // With the service known offline nothing is shown and the list is stale.
  f.daemon->endpoint.connected = false;  // the daemon does not reach the service
  f.daemon->probeAnswer.endpoint = f.daemon->endpoint;
  f.service->fail(500);
  f.machines->retryMachines().ignore();
  f.loop.runUntilIdle();
  EXPECT_EQ(app.banner(), "");
  EXPECT_TRUE(f.machines->machineListStale());
}

TEST(MachinesInventory, ASignOutDropsARefreshInFlight) {
  MachinesFixture f;
  f.service->list({localListed()});
  AppNotifier& app = f.started();
  f.service->list({localListed(), listedMachine("m-late")});
  f.service->holdPath = "/api/machines";
  auto refreshing = f.machines->refreshMachineList();
  f.loop.runUntilIdle();
  app.logout().ignore();
  f.loop.runUntilIdle();
  f.service->releaseFirst();
  f.loop.runUntilIdle();
  EXPECT_EQ(f.machines->stateOf("m-late"), nullptr);
  f.service->list({localListed()});
  f.service->release();
  f.loop.runUntilIdle();
  EXPECT_EQ(f.machines->stateOf("m-late"), nullptr);
}

}  // namespace
}  // namespace corvane
