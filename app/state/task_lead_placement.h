// Where a Swarm's lead agent (the Product Manager) can run: each candidate
// machine as a `LeadMachine`, the order to offer them in, the sentence a
// machine shows beside it, the engines it cannot run and why, and the key
// that tells two addresses of one repository apart from others.
//
//   std::vector<LeadMachine> offered = rankLeadMachines(candidates);
//   std::string line = leadMachineDetail(offered.front(), "git@host:team/app.git");
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane {

// "claude", then "codex".
const std::vector<std::string>& leadEngines();
// "Claude Code", "Codex"; an unknown engine by its id.
std::string leadEngineLabel(const std::string& engine);
// "Claude", "Codex"; an unknown engine by its id.
std::string leadEngineName(const std::string& engine);

struct LeadMachine {
  std::string machineId = {};
  std::string name = {};
  bool online = false;
  std::optional<int64_t> availableSlots = {};  // none: not a machine of this Swarm
  bool inSwarm = false;
  bool isMine = false;
  bool reachable = false;
  bool teamAccount = false;
  std::set<std::string> repositories = {};  // repository keys
  std::map<std::string, std::string> folders = {};
  bool laptop = false;
  std::optional<std::string> reason = {};
  std::map<std::string, std::string> engineRefusals = {};

  std::vector<std::string> leadEngines() const;
  bool runs(const std::string& engine) const { return !engineRefusals.contains(engine); }
  bool startable() const;
  bool has(const std::optional<std::string>& repository) const;
};

std::vector<LeadMachine> rankLeadMachines(std::vector<LeadMachine> machines);

// Host, "/", path: the same for the SSH, HTTPS and scheme forms of one
// repository; none for an empty address.
std::optional<std::string> leadRepositoryKey(const std::optional<std::string>& address);

struct LeadEngineState {
  std::optional<bool> installed = {};
  std::optional<bool> signedIn = {};
};
// One sentence per lead engine the machine cannot run.
std::map<std::string, std::string> leadEngineRefusals(const std::map<std::string, LeadEngineState>& engines,
                                                      const std::optional<std::set<std::string>>& offered = std::nullopt,
                                                      const std::map<std::string, std::string>& suspended = {});

std::string leadMachineDetail(const LeadMachine& machine, const std::optional<std::string>& repository = std::nullopt);

}  // namespace corvane
