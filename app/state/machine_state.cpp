#include "app/state/machine_state.h"

#include <algorithm>
#include <cctype>

#include "app/state/machine_pool.h"
#include "app/ws/daemon_records.h"

namespace corvane {

namespace {

std::string trimmedLower(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  std::string out = text.substr(b, e - b);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

bool MachineState::selectedConnectionReady() const {
  return status == ConnectionStatus::connected && conn && conn->isReady();
}

bool MachineState::isOffline() const {
  if (nodeOnline == std::optional<bool>(false)) return true;
  if (!local() && reportedOnline(machine) == std::optional<bool>(false)) {
    if (nodeOnline == std::optional<bool>(true)) return !selectedConnectionReady();
    return true;
  }
  return false;
}

std::optional<AgentProject> MachineState::projectOf(const std::string& agentId) const {
  for (const Agent& a : agents()) {
    if (a.id == agentId) {
      if (auto p = a.displayProject()) return p;
      break;
    }
  }
  if (auto it = localProjects.find(agentId); it != localProjects.end()) return it->second;
  if (localEndpoint) {
    if (auto it = localEndpoint->projects.find(agentId); it != localEndpoint->projects.end()) return it->second;
  }
  return std::nullopt;
}

std::optional<bool> reportedOnline(const Machine& m) {
  if (!m.status) return std::nullopt;
  const std::string s = trimmedLower(*m.status);
  for (const char* on : {"running", "online", "connected", "ready"}) {
    if (s == on) return true;
  }
  for (const char* off : {"offline", "stopped", "disconnected", "unreachable", "error", "failed"}) {
    if (s == off) return false;
  }
  return std::nullopt;
}

bool isTeamAccount(const Machine& m) { return m.sessionKind == std::optional<std::string>("team"); }

Machine withName(const Machine& m, std::string name) {
  Machine copy = m;
  copy.name = std::move(name);
  return copy;
}

std::string shortMachineId(const std::string& id) { return id.size() >= 18 ? id.substr(0, 8) : id; }

const char* connectionStatusLabel(ConnectionStatus s) {
  switch (s) {
    case ConnectionStatus::disconnected: return "Offline";
    case ConnectionStatus::connecting: return "Connecting";
    case ConnectionStatus::connected: return "Connected";
    case ConnectionStatus::reconnecting: return "Reconnecting";
  }
  return "Offline";
}

}  // namespace corvane
