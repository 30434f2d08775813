#include "app/state/task_lead_placement.h"

#include <algorithm>

#include "app/core/text_pattern.h"
#include "app/core/text_units.h"

namespace corvane {

namespace {

int leadTier(const LeadMachine& m) {
  if (m.startable()) return 0;
  if (!m.reason && m.online && !m.leadEngines().empty()) return 1;
  return m.online ? 2 : 3;
}

std::optional<std::string> leadEngineRefusal(const std::string& label, bool offered,
                                             const std::optional<LeadEngineState>& state,
                                             const std::optional<std::string>& suspension) {
  if (!offered) return label + " isn’t offered here";
  if (state && state->installed == std::optional<bool>(false)) return label + " isn’t installed";
  if (state && state->signedIn == std::optional<bool>(false)) return label + " isn’t signed in";
  return suspension;
}

}  // namespace

const std::vector<std::string>& leadEngines() {
  static const std::vector<std::string> engines{"claude", "codex"};
  return engines;
}

std::string leadEngineLabel(const std::string& engine) {
  if (engine == "claude") return "Claude Code";
  if (engine == "codex") return "Codex";
  return engine;
}

std::string leadEngineName(const std::string& engine) {
  if (engine == "claude") return "Claude";
  if (engine == "codex") return "Codex";
  return engine;
}

std::vector<std::string> LeadMachine::leadEngines() const {
  std::vector<std::string> out;
  for (const std::string& e : corvane::leadEngines()) {
    if (runs(e)) out.push_back(e);
  }
  return out;
}

bool LeadMachine::startable() const {
  return !reason && online && availableSlots.value_or(1) > 0 && !leadEngines().empty();
}

bool LeadMachine::has(const std::optional<std::string>& repository) const {
  std::optional<std::string> key = leadRepositoryKey(repository);
  return key && repositories.contains(*key);
}

std::vector<LeadMachine> rankLeadMachines(std::vector<LeadMachine> machines) {
  std::stable_sort(machines.begin(), machines.end(), [](const LeadMachine& a, const LeadMachine& b) {
    if (int ta = leadTier(a), tb = leadTier(b); ta != tb) return ta < tb;
    if (a.isMine != b.isMine) return a.isMine;
    if (a.inSwarm != b.inSwarm) return a.inSwarm;
    if (a.laptop != b.laptop) return !a.laptop;
    if (a.reachable != b.reachable) return a.reachable;
    if (int64_t sa = a.availableSlots.value_or(0), sb = b.availableSlots.value_or(0); sa != sb) return sa > sb;
    return toLowerText(a.name) < toLowerText(b.name);
  });
  return machines;
}

std::optional<std::string> leadRepositoryKey(const std::optional<std::string>& address) {
  if (!address) return std::nullopt;
  std::string key = toLowerText(trimWhiteSpace(*address));
  if (key.empty()) return std::nullopt;
  static const TextPattern kScheme("^[a-z+]+://");
  static const TextPattern kUser("^[^@/]+@");
  static const TextPattern kHostColon("^([^/:]+):(?![0-9])");
  static const TextPattern kTrailingSlashes("/+$");
  static const TextPattern kGit("\\.git$");
  key = kScheme.replaceAll(key, "");
  key = kUser.replaceAll(key, "");
  key = kHostColon.replaceAll(key, "$1/");
  key = kTrailingSlashes.replaceAll(key, "");
  key = kGit.replaceAll(key, "");
  if (key.empty()) return std::nullopt;
  return key;
}

std::map<std::string, std::string> leadEngineRefusals(const std::map<std::string, LeadEngineState>& engines,
                                                      const std::optional<std::set<std::string>>& offered,
                                                      const std::map<std::string, std::string>& suspended) {
  std::map<std::string, std::string> out;
  for (const std::string& e : leadEngines()) {
    std::optional<LeadEngineState> state;
    if (auto it = engines.find(e); it != engines.end()) state = it->second;
    std::optional<std::string> suspension;
    if (auto it = suspended.find(e); it != suspended.end()) suspension = it->second;
    bool isOffered = !offered || offered->contains(e);
    if (auto refusal = leadEngineRefusal(leadEngineLabel(e), isOffered, state, suspension)) out[e] = *refusal;
  }
  return out;
}

std::string leadMachineDetail(const LeadMachine& m, const std::optional<std::string>& repository) {
  if (m.reason) return *m.reason;
  if (!m.online) return "Offline";
  if (!m.leadEngines().empty()) {
    if (!m.availableSlots) return "Online · Not in this Swarm";
    if (*m.availableSlots < 1) return "Online · No agents free";
    std::string out = "Online · " + std::to_string(*m.availableSlots) +
                      (*m.availableSlots == 1 ? " agent free" : " agents free");
    if (m.teamAccount) out += " · Team account";
    if (m.has(repository)) out += " · Has repo";
    if (m.laptop) out += " · May sleep";
    return out;
  }
  std::vector<std::string> sentences;
  for (const std::string& e : leadEngines()) {
    auto it = m.engineRefusals.find(e);
    if (it != m.engineRefusals.end() && std::find(sentences.begin(), sentences.end(), it->second) == sentences.end()) {
      sentences.push_back(it->second);
    }
  }
  std::string out = "Can’t run a Product Manager: ";
  for (std::size_t i = 0; i < sentences.size(); ++i) out += (i ? ", " : "") + sentences[i];
  return out;
}

}  // namespace corvane
