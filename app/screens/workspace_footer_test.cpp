#include "app/screens/workspace_footer.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

MachineStateRef machineState(const std::string& id, bool connected) {
  Machine m;
  m.machineId = id;
  auto s = std::make_shared<MachineState>(m);
  s->status = connected ? ConnectionStatus::connected : ConnectionStatus::disconnected;
  return s;
}

TEST(WorkspaceFooter, CountsOwnMachinesThatNeedNoLinkAndThisComputerAlways) {
  MachineStateRef online = machineState("a", true);
  MachineStateRef away = machineState("b", false);
  MachineStateRef shared = machineState("c", true);
  shared->machine.shared = true;
  MachineStateRef unlinked = machineState("d", true);
  unlinked->needsLink = true;
  MachineStateRef here = machineState("e", false);
  here->needsLink = true;
  here->isThisComputer = true;
  const std::vector<MachineStateRef> counted = footerMachines({online, away, shared, unlinked, here});
  EXPECT_EQ(counted, (std::vector<MachineStateRef>{online, away, here}));
  EXPECT_EQ(footerMachineLabel(counted), "Machines 3");
  EXPECT_EQ(footerMachineDetail(counted, "Ctrl+Shift+M"),
            "3 linked machines · 1 online · 2 offline.\nOpen Machines · Ctrl+Shift+M");
  EXPECT_EQ(footerMachineDetail({online}, std::nullopt), "1 linked machine · 1 online · 0 offline.\nOpen Machines");
  EXPECT_EQ(footerMachineLabel({}), "Machines 0");
  EXPECT_EQ(footerMachineDetail({}, std::nullopt), "0 linked machines · 0 online · 0 offline.\nOpen Machines");
}

TEST(WorkspaceFooter, ModelsWaitForTheCatalog) {
  EXPECT_EQ(footerModelLabel(std::nullopt), "Models —");
  EXPECT_EQ(footerModelLabel(4), "Models 4");
  EXPECT_EQ(footerModelDetail(std::nullopt), "Reading installed local models.");
  EXPECT_EQ(footerModelDetail("2 models on Studio"), "2 models on Studio");
}

TEST(WorkspaceFooter, ShareTextsFollowTheFocusedAgentAndItsMachine) {
  WorkspacePaneContext c;
  c.pane = std::make_shared<TerminalPane>(1, "m", "a");
  EXPECT_EQ(shareLabel(std::nullopt), "Share");
  EXPECT_EQ(shareTooltip(c, nullptr, std::nullopt), "Focus a corvane to share it");
  Agent a;
  a.id = "a";
  a.name = "Builder";
  c.agent = a;
  EXPECT_EQ(shareLabel(c), "Share Builder");
  EXPECT_EQ(shareTooltip(c, nullptr, std::nullopt), "Only the owner can share this corvane");
  MachineStateRef m = machineState("m", true);
  EXPECT_EQ(shareTooltip(c, m, std::nullopt), "Share Builder");
  EXPECT_EQ(shareTooltip(c, m, "Ctrl+Alt+S"), "Share Builder · Ctrl+Alt+S");
  m->machine.shared = true;
  EXPECT_EQ(shareTooltip(c, m, "Ctrl+Alt+S"), "Only the owner can share this corvane");
}

TEST(WorkspaceFooter, CountersShrinkTogetherToFourFifthsOfTheRoom) {
  struct Case {
    const char* name;
    StatusBarWidthInputs in;
    double room, first, strip, share;
  };
  // Width 240, cell 10: a = 220, room = 220 − 50 = 170 before share and slot.
  const std::vector<Case> cases = {
      {"fits", {.width = 240, .cell = 10, .counters = {20, 20, 20}}, 170, 40, 0, 0},
      {"shrinks", {.width = 240, .cell = 10, .counters = {80, 80, 80}}, 170, 100 * 0.8 * 170 / 300, 0, 0},
      {"daemon slot", {.width = 240, .cell = 10, .daemonSlot = true, .counters = {20, 20, 20}}, 126, 40 * 0.8 * 126 / 120,
       0, 0},
      {"share capped", {.width = 240, .cell = 10, .shareButton = true, .shareNatural = 200, .counters = {20, 20, 20}},
       104, 40 * 0.8 * 104 / 120, 0, 66},
      {"strip gets the rest",
       {.width = 240, .cell = 10, .counters = {80, 80, 80}, .accounts = {100}, .textScale = 1}, 170, 100 * 0.8 * 170 / 300,
       34, 0},
      {"strip natural", {.width = 240, .cell = 10, .counters = {10, 10, 10}, .accounts = {20}}, 170, 30, 64, 0},
      {"too narrow", {.width = 10, .cell = 10, .counters = {10, 10, 10}}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    StatusBarWidths w = statusBarWidths(c.in);
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(w.room, c.room);
    EXPECT_DOUBLE_EQ(w.counters[0], c.first);
    EXPECT_DOUBLE_EQ(w.strip, c.strip);
    EXPECT_DOUBLE_EQ(w.share, c.share);
  }
}

}  // namespace
}  // namespace corvane
