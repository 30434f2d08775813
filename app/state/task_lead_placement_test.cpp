#include "app/state/task_lead_placement.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

LeadMachine ready(const std::string& name) {
  LeadMachine m;
  m.machineId = name;
  m.name = name;
  m.online = true;
  m.availableSlots = 2;
  m.inSwarm = true;
  return m;
}

TEST(LeadRepositoryKey, OneKeyPerRepository) {
  struct Case {
    std::optional<std::string> address;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"git@github.example:Team/App.git", "github.example/team/app"},
      {"https://github.example/team/app/", "github.example/team/app"},
      {"ssh://git@github.example/team/app.git", "github.example/team/app"},
      {"  HTTPS://github.example/team/app//  ", "github.example/team/app"},
      {"git.example:2222/team/app.git", "git.example:2222/team/app"},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {std::nullopt, std::nullopt},
      {".git", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(leadRepositoryKey(c.address), c.expected) << c.address.value_or("<none>");
}

TEST(LeadEngineRefusals, FirstMatchWins) {
  std::map<std::string, LeadEngineState> engines{{"claude", {true, true}}, {"codex", {false, true}}};
  EXPECT_EQ(leadEngineRefusals(engines), (std::map<std::string, std::string>{{"codex", "Codex isn’t installed"}}));
  EXPECT_EQ(leadEngineRefusals(engines, std::set<std::string>{"codex"}),
            (std::map<std::string, std::string>{{"claude", "Claude Code isn’t offered here"},
                                                {"codex", "Codex isn’t installed"}}));
  std::map<std::string, LeadEngineState> unknown{{"codex", {true, false}}};
  EXPECT_EQ(leadEngineRefusals(unknown, std::nullopt, {{"claude", "Paused by the owner"}}),
            (std::map<std::string, std::string>{{"claude", "Paused by the owner"}, {"codex", "Codex isn’t signed in"}}));
  EXPECT_TRUE(leadEngineRefusals({}).empty());
}

TEST(LeadPlacement, RankAndDetail) {
  LeadMachine theirs = ready("Zeta");
  theirs.availableSlots = 9;
  LeadMachine mine = ready("alpha");
  mine.isMine = true;
  mine.availableSlots = 1;
  LeadMachine full = ready("Busy");
  full.availableSlots = 0;
  LeadMachine away = ready("Away");
  away.online = false;
  away.reason = "Paused in this Swarm";
  LeadMachine outside = ready("Outside");
  outside.availableSlots.reset();
  outside.inSwarm = false;
  auto ranked = rankLeadMachines({away, full, theirs, outside, mine});
  std::vector<std::string> names;
  for (const auto& m : ranked) names.push_back(m.name);
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Zeta", "Outside", "Busy", "Away"}));

  EXPECT_TRUE(outside.startable());
  EXPECT_EQ(leadMachineDetail(outside), "Online · Not in this Swarm");
  EXPECT_EQ(leadMachineDetail(mine), "Online · 1 agent free");
  EXPECT_EQ(leadMachineDetail(full), "Online · No agents free");
  EXPECT_EQ(leadMachineDetail(away), "Paused in this Swarm");
  LeadMachine offline = ready("Off");
  offline.online = false;
  EXPECT_EQ(leadMachineDetail(offline), "Offline");

  LeadMachine rich = theirs;
  rich.teamAccount = true;
  rich.laptop = true;
  rich.repositories = {"github.example/team/app"};
  EXPECT_EQ(leadMachineDetail(rich, "git@github.example:team/app.git"),
            "Online · 9 agents free · Team account · Has repo · May sleep");
  EXPECT_TRUE(rich.has("https://github.example/team/app"));
  EXPECT_FALSE(rich.has(std::nullopt));

  LeadMachine none = ready("None");
  none.engineRefusals = {{"claude", "Not installed"}, {"codex", "Not installed"}};
  EXPECT_FALSE(none.startable());
  EXPECT_EQ(leadMachineDetail(none), "Can’t run a Product Manager: Not installed");
  none.engineRefusals["codex"] = "Codex isn’t signed in";
  EXPECT_EQ(leadMachineDetail(none), "Can’t run a Product Manager: Not installed, Codex isn’t signed in");
  EXPECT_EQ(none.leadEngines(), std::vector<std::string>{});
  EXPECT_EQ(leadEngineName("claude"), "Claude");
  EXPECT_EQ(leadEngineLabel("gemini"), "gemini");
}

}  // namespace
}  // namespace corvane
