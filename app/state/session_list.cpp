#include "app/state/session_list.h"

#include <algorithm>
#include <map>

#include "app/core/relative_time.h"
#include "app/core/text_units.h"

namespace corvane {

namespace {

bool sessionListLaunchStarting(const Agent& a) { return a.launchState == "starting"; }

// A list entry for an open question whose agent the machine no longer lists.
std::shared_ptr<const Agent> sessionListUnavailableAgent(const std::string& id) {
  auto a = std::make_shared<Agent>();
  a->id = id;
  a->name = "Unavailable corvane";
  a->status = "active";
  a->launchState = "ready";
  a->terminalAvailable = false;
  a->closeSupported = false;
  return a;
}

std::string sessionListProjectLabelOf(const CorvaneSession& s) {
  auto p = s.project();
  return p ? toLowerText(p->label()) : std::string();
}

}  // namespace

std::string agentDestinationId(const std::string& machineId, const std::string& agentId) {
  return "agent:" + machineId + "/" + agentId;
}

bool CorvaneSession::online() const {
  const AgentMachineFacts& f = machine->facts;
  if (f.nodeOnline == std::optional<bool>(false)) return false;
  if (f.needsLink) return false;
  if (!f.shared && !f.connected) return false;
  if (f.thisComputer && !f.localEndpoint) return false;
  return true;
}

bool CorvaneSession::running() const { return online() && !agent->isStopped() && agent->terminalAvailable; }

bool CorvaneSession::live() const { return running() || (online() && !agent->isStopped() && sessionListLaunchStarting(*agent)); }

std::optional<AgentProject> CorvaneSession::project() const {
  if (machine->projectOf) return machine->projectOf(agent->id);
  return agent->displayProject();
}

bool CorvaneSession::canOpen() const {
  if (inPane) return true;
  if (!online()) return false;
  if (agent->terminalAvailable) return true;
  return agent->isStopped() && agent->canPauseAndResume() && !machine->facts.shared;
}

bool CorvaneSession::canControl() const {
  return online() && !machine->facts.shared && agent->canPauseAndResume() &&
         (agent->isStopped() || agent->terminalAvailable) && !sessionListLaunchStarting(*agent);
}

std::string CorvaneSession::status() const {
  const Agent& a = *agent;
  if (!online()) return "Offline";
  if (machine->facts.shared) return "View only";
  if (a.isStopped()) return a.canPauseAndResume() ? "Saved" : "Open unavailable";
  if (a.launchState == "failed") return "Start failed";
  if (a.launchState == "starting") return "Starting";
  if (a.launchState == "held") return "Waiting";
  if (question) return "Needs input";
  if (a.closePlanState == std::optional<std::string>("failed")) return "Could not close";
  if (a.closePlanState == std::optional<std::string>("waiting")) return "Stops after finishing";
  if (working) return "Working";
  if (a.terminalAvailable) return "Ready";
  return "Unavailable";
}

std::optional<std::string> CorvaneSession::controlUnavailable() const {
  const Agent& a = *agent;
  if (!online()) return "Reconnect " + machine->facts.displayName + " to control this corvane.";
  if (machine->facts.shared) return "Shared corvanes are view-only.";
  if (a.canPauseAndResume()) {
    if (canControl()) return std::nullopt;
    if (a.launchDetail) return a.launchDetail;
    if (a.terminalReason) return a.terminalReason;
    return "This corvane is not ready yet.";
  }
  if (a.engine != std::optional<std::string>("claude") && a.engine != std::optional<std::string>("codex")) {
    return "Update the corvane CLI on this machine to stop and reopen this agent.";
  }
  return "Waiting for a saved conversation before enabling Stop and Open.";
}

std::vector<CorvaneSession> corvaneSessions(
    const std::vector<SessionMachine>& machines, const std::set<SessionPair>& panes,
    const std::function<bool(const std::string& machineId, const std::string& agentId)>& hasOpenedCorvane,
    bool includeLive) {
  auto opened = [&](const std::string& m, const std::string& a) { return hasOpenedCorvane && hasOpenedCorvane(m, a); };
  std::vector<CorvaneSession> out;
  for (const SessionMachine& m : machines) {
    if (!m.state) continue;
    for (const Agent& a : m.state->agents()) {
      bool inPane = panes.contains({m.id, a.id});
      if (!inPane && !opened(m.id, a.id)) {
        bool liveOwned = includeLive && !m.facts.shared && !a.isStopped() && (a.terminalAvailable || sessionListLaunchStarting(a));
        if (!liveOwned) continue;
      }
      CorvaneSession s;
      s.machine = &m;
      s.agent = std::shared_ptr<const Agent>(m.state, &a);
      s.inPane = inPane;
      s.working = m.state->processingAgents.contains(a.id);
      if (auto q = m.state->pendingQuestions.find(a.id); q != m.state->pendingQuestions.end()) s.question = q->second;
      out.push_back(std::move(s));
    }
  }
  for (const SessionMachine& m : machines) {
    if (!m.state) continue;
    for (const auto& [agentId, question] : m.state->pendingQuestions) {
      bool inPane = panes.contains({m.id, agentId});
      if (!inPane && !opened(m.id, agentId)) continue;
      if (m.state->agent(agentId)) continue;
      CorvaneSession s;
      s.machine = &m;
      s.agent = sessionListUnavailableAgent(agentId);
      s.inPane = inPane;
      s.question = question;
      out.push_back(std::move(s));
    }
  }
  return out;
}

int naturalCompare(std::string_view a, std::string_view b) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && digit(a[ei])) ++ei;
      while (ej < b.size() && digit(b[ej])) ++ej;
      std::string_view na = a.substr(i, ei - i), nb = b.substr(j, ej - j);
      while (na.size() > 1 && na.front() == '0') na.remove_prefix(1);
      while (nb.size() > 1 && nb.front() == '0') nb.remove_prefix(1);
      if (na.size() != nb.size()) return na.size() < nb.size() ? -1 : 1;
      if (int c = na.compare(nb); c != 0) return c < 0 ? -1 : 1;
      i = ei;
      j = ej;
      continue;
    }
    auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

std::vector<CorvaneSession> visibleCorvaneSessions(const std::vector<CorvaneSession>& sessions, SessionFilter filter,
                                                   const std::vector<std::string>& previousOrder, SessionSort sort) {
  struct Row {
    const CorvaneSession* session;
    std::string id;
    std::string name;
    std::size_t position;
    int64_t updatedMs;
  };
  std::map<std::string, std::size_t> positions;
  for (std::size_t i = 0; i < previousOrder.size(); ++i) positions.emplace(previousOrder[i], i);
  std::vector<Row> rows;
  for (const CorvaneSession& s : sessions) {
    bool keep = filter == SessionFilter::all || (filter == SessionFilter::running && s.running()) ||
                (filter == SessionFilter::needsInput && s.needsInput()) ||
                (filter == SessionFilter::paused && s.agent->isStopped());
    if (!keep) continue;
    Row r{&s, s.id(), toLowerText(s.agent->displayName()), previousOrder.size(), 0};
    if (auto p = positions.find(r.id); p != positions.end()) r.position = p->second;
    if (s.agent->updatedAt) {
      r.updatedMs = std::chrono::duration_cast<std::chrono::milliseconds>(s.agent->updatedAt->time_since_epoch()).count();
    }
    rows.push_back(std::move(r));
  }
  auto byOrder = [sort](const Row& x, const Row& y) -> int {
    switch (sort) {
      case SessionSort::recent:
        if (x.updatedMs != y.updatedMs) return x.updatedMs > y.updatedMs ? -1 : 1;
        if (x.position != y.position) return x.position < y.position ? -1 : 1;
        return 0;
      case SessionSort::name:
        return naturalCompare(x.name, y.name);
      case SessionSort::machine:
        return naturalCompare(toLowerText(x.session->machine->facts.displayName),
                              toLowerText(y.session->machine->facts.displayName));
      case SessionSort::project:
        return naturalCompare(sessionListProjectLabelOf(*x.session), sessionListProjectLabelOf(*y.session));
      case SessionSort::memory:
      case SessionSort::cpu:
        return 0;  // no per-session readings reach the list
    }
    return 0;
  };
  std::stable_sort(rows.begin(), rows.end(), [&](const Row& x, const Row& y) {
    if (int c = byOrder(x, y); c != 0) return c < 0;
    if (int c = naturalCompare(x.name, y.name); c != 0) return c < 0;
    return x.id < y.id;
  });
  std::vector<CorvaneSession> out;
  out.reserve(rows.size());
  for (const Row& r : rows) out.push_back(*r.session);
  return out;
}

std::optional<std::string> corvaneSessionUnavailable(const SessionMachine* machine, const Agent* agent) {
  if (!machine) return "Unavailable";
  const AgentMachineFacts& f = machine->facts;
  if (machine->offline) return "Offline";
  if (f.needsLink) return "Link required";
  if (!f.shared && !f.connected) return "Not connected";
  if (!agent) return "Unavailable";
  if (agent->terminalAvailable) return std::nullopt;
  if (agent->isStopped() && agent->canPauseAndResume() && !f.shared) return std::nullopt;
  if (agent->launchState == "starting") return "Starting";
  if (agent->launchState == "failed") return "Start failed";
  if (agent->launchState == "held") return "Waiting";
  return "Unavailable";
}

std::string corvaneActivityAge(std::optional<WallTime> time, WallTime now) {
  if (!time) return "—";
  auto d = now - *time;
  if (d < std::chrono::minutes(1)) return "now";
  if (d >= std::chrono::hours(24)) return std::to_string(std::chrono::duration_cast<std::chrono::hours>(d).count() / 24) + "d";
  if (d < std::chrono::hours(1)) {
    auto m = std::clamp<int64_t>(std::chrono::duration_cast<std::chrono::minutes>(d).count(), 0, 59);
    return std::to_string(m) + "m";
  }
  return std::to_string(std::chrono::duration_cast<std::chrono::hours>(d).count()) + "h";
}

std::string corvaneActivityTooltip(WallTime time) { return "Last active " + fullDateTime(time); }

}  // namespace corvane
