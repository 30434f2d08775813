#include "app/state/machine_state.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

Machine machineWithStatus(std::optional<std::string> status) {
  Machine m;
  m.machineId = "m1";
  m.status = std::move(status);
  return m;
}

TEST(MachineRecords, ReportedOnlineReadsTheListedStatus) {
  struct Case {
    std::optional<std::string> status;
    std::optional<bool> online;
  };
  const Case cases[] = {
      {"  Running ", true}, {"online", true},        {"CONNECTED", true},     {"ready", true},
      {"offline", false},   {"stopped", false},      {"disconnected", false}, {"unreachable", false},
      {"error", false},     {"failed", false},       {"sleeping", std::nullopt}, {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reportedOnline(machineWithStatus(c.status)), c.online) << c.status.value_or("(none)");
  }
}

TEST(MachineRecords, TheThreeConditionsOfAMachine) {
  struct Case {
    const char* name;
    bool shared;
    bool needsLink;
    std::optional<bool> nodeOnline;
    ConnectionStatus status;
    bool usable;
    bool readable;
  };
  const Case cases[] = {
      {"connected", false, false, std::nullopt, ConnectionStatus::connected, true, true},
      {"shared", true, false, true, ConnectionStatus::connected, false, true},
      {"needs link", false, true, true, ConnectionStatus::connected, false, false},
      {"node offline", false, false, false, ConnectionStatus::connected, false, false},
      {"reconnecting", false, false, true, ConnectionStatus::reconnecting, false, false},
  };
  for (const Case& c : cases) {
    Machine m;
    m.machineId = "m1";
    m.shared = c.shared;
    MachineState s(m);
    s.needsLink = c.needsLink;
    s.nodeOnline = c.nodeOnline;
    s.status = c.status;
    EXPECT_EQ(s.usable(), c.usable) << c.name;
    EXPECT_EQ(s.readable(), c.readable) << c.name;
  }
}

TEST(MachineRecords, ARemoteMachineListedOfflineIsOfflineUntilItsNodeIsKnownOnline) {
  MachineState s(machineWithStatus("offline"));
  EXPECT_TRUE(s.isOffline());
  s.nodeOnline = true;
  EXPECT_TRUE(s.isOffline());  // no selected connection that is ready
  s.nodeOnline = false;
  EXPECT_TRUE(s.isOffline());
  MachineState local(machineWithStatus("offline"));
  local.isThisComputer = true;
  EXPECT_FALSE(local.isOffline());
  EXPECT_TRUE(local.local());
}

TEST(MachineRecords, ReplacingTheAgentsMovesTheRevisionOn) {
  MachineState s(machineWithStatus(std::nullopt));
  Agent a;
  a.id = "a1";
  s.setAgents({a});
  s.setAgents({a});
  EXPECT_EQ(s.agentsRevision, 2);
  EXPECT_EQ(s.agents().size(), 1u);
}

TEST(MachineRecords, ShortIdsAndStatusLabels) {
  EXPECT_EQ(shortMachineId("abcdef0123456789ab"), "abcdef01");
  EXPECT_EQ(shortMachineId("abcdef0123456789a"), "abcdef0123456789a");
  EXPECT_STREQ(connectionStatusLabel(ConnectionStatus::disconnected), "Offline");
  EXPECT_STREQ(connectionStatusLabel(ConnectionStatus::reconnecting), "Reconnecting");
}

}  // namespace
}  // namespace corvane
