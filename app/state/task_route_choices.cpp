#include "app/state/task_route_choices.h"

#include <algorithm>
#include <set>

#include "app/core/text_pattern.h"
#include "app/core/text_units.h"
#include "app/state/task_route_path.h"

namespace corvane {

namespace json = boost::json;

namespace {

constexpr Duration kStoppedOffered = std::chrono::seconds(604800);

std::string routeCollapsed(std::string_view text) {
  static const TextPattern kSpaces("\\s+");
  return std::string(trimWhiteSpace(kSpaces.replaceAll(text, " ")));
}

std::optional<std::string> routeCut(const std::string& text, std::size_t max) {
  if (text.empty()) return std::nullopt;
  return std::string(cutUtf16(text, max));
}

std::string routeBaseName(const std::string& folder) {
  std::size_t cut = folder.find_last_of("/\\");
  return cut == std::string::npos ? folder : folder.substr(cut + 1);
}

std::optional<std::string> routeAbout(const SessionPreview& preview) {
  const std::optional<std::string>& source = preview.lastResponse ? preview.lastResponse : preview.summary;
  if (!source) return std::nullopt;
  return routeCut(routeCollapsed(*source), 240);
}

}  // namespace

std::string taskRouteSessionId(const std::string& machineId, const std::string& agentId) {
  return machineId + "\n" + agentId;
}

TaskRouteChoices TaskRoutes::taskRouteChoices(const TaskRouteInput& input) const {
  TaskRouteChoices out;
  if (!input.machines) return out;
  std::vector<const SessionMachine*> usable;
  for (bool local : {true, false}) {
    for (const SessionMachine& m : *input.machines) {
      if (m.facts.local() != local || !m.state) continue;
      if (m.facts.shared || m.facts.needsLink || m.offline || !m.facts.connected) continue;
      usable.push_back(&m);
    }
  }

  // Projects: the history's folders first, then the agents' from the end of the list.
  struct Candidate {
    std::string key;
    std::string folder;
    const SessionMachine* machine;
  };
  std::vector<Candidate> folders;
  std::set<std::string> keys;
  for (const SessionMachine* m : usable) {
    std::vector<std::string> paths;
    if (input.recentFolders) paths = input.recentFolders(m->id);
    const auto& agents = m->state->agents();
    for (auto it = agents.rbegin(); it != agents.rend(); ++it) {
      std::optional<AgentProject> p = m->projectOf ? m->projectOf(it->id) : it->displayProject();
      if (!p) continue;
      paths.push_back(p->worktree && p->root ? *p->root : p->cwd);
    }
    for (const std::string& path : paths) {
      std::optional<std::string> folder = taskRouteFolder(path);
      if (!folder) continue;
      std::string key = m->id + "\n" + *folder;
      if (!keys.insert(key).second) continue;
      folders.push_back({std::move(key), *folder, m});
    }
  }
  std::map<std::string, int> baseCounts;
  for (const Candidate& c : folders) ++baseCounts[routeBaseName(c.folder)];
  for (const Candidate& c : folders) {
    std::string base = routeBaseName(c.folder);
    std::string name = baseCounts[base] == 1 ? base : base + " on " + c.machine->facts.displayName;
    out.projects.emplace_back(c.key, TaskRouteProject{c.folder, c.machine->id, std::move(name)});
  }

  // Sessions: running ones, then those stopped within seven days, newest first.
  struct Pick {
    const SessionMachine* machine;
    const Agent* agent;
  };
  std::vector<Pick> picks;
  for (const SessionMachine* m : usable) {
    for (const Agent& a : m->state->agents()) {
      if (!a.engine || a.engine->empty() || *a.engine == "terminal") continue;
      if (a.isStopped()) {
        bool resumable = (*a.engine == "claude" || *a.engine == "codex") && a.sessionId && !a.sessionId->empty();
        if (!resumable || !a.updatedAt || *a.updatedAt <= input.now - kStoppedOffered) continue;
      }
      picks.push_back({m, &a});
    }
  }
  std::stable_sort(picks.begin(), picks.end(), [](const Pick& x, const Pick& y) {
    if (x.agent->isStopped() != y.agent->isStopped()) return !x.agent->isStopped();
    if (x.agent->updatedAt.has_value() != y.agent->updatedAt.has_value()) return x.agent->updatedAt.has_value();
    return x.agent->updatedAt > y.agent->updatedAt;
  });
  if (picks.size() > kMaxSessions) picks.resize(kMaxSessions);
  for (const Pick& p : picks) {
    const Agent& a = *p.agent;
    TaskRouteSession s;
    s.agentId = a.id;
    s.conversation = a.sessionId;
    s.engine = *a.engine;
    s.machine = p.machine->facts.displayName;
    s.machineId = p.machine->id;
    s.name = a.displayName();
    if (a.isStopped()) s.stoppedFor = std::max(Duration::zero(), std::chrono::duration_cast<Duration>(input.now - *a.updatedAt));
    const std::string key = taskRouteSessionId(p.machine->id, a.id);
    const SessionPreview* preview =
        input.previews ? input.previews->read(SessionPreviewKey{a.id, p.machine->id, a.sessionId}) : nullptr;
    auto cached = recent_.find(key);
    if (cached != recent_.end()) {
      s.asks = cached->second.asks;
    } else if (preview) {
      for (std::size_t i = 0; i < preview->requests.size() && i < 2; ++i) s.asks.push_back(preview->requests[i]);
    }
    if (cached != recent_.end() && cached->second.about) {
      s.about = cached->second.about;
    } else if (preview) {
      s.about = routeAbout(*preview);
    }
    out.sessions.emplace_back(key, std::move(s));
  }

  std::vector<std::string> engines{"claude", "codex"};
  for (const SessionMachine* m : usable) {
    for (const Agent& a : m->state->agents()) {
      if (!a.engine || a.engine->empty() || *a.engine == "terminal") continue;
      if (std::find(engines.begin(), engines.end(), *a.engine) == engines.end()) engines.push_back(*a.engine);
    }
  }
  for (const std::string& e : engines) out.agents.emplace_back(e, input.engineName ? input.engineName(e) : e);
  return out;
}

json::object TaskRouteChoices::toPayload() const {
  json::array sessionList;
  for (const auto& [key, s] : sessions) {
    json::array asks;
    for (const std::string& a : s.asks) asks.push_back(json::value(a));
    json::object o{{"id", key}, {"name", s.name}, {"asks", std::move(asks)}};
    if (s.about) o["about"] = *s.about;
    if (s.stoppedFor) o["stoppedAgoMs"] = std::chrono::duration_cast<std::chrono::milliseconds>(*s.stoppedFor).count();
    o["machine"] = s.machine;
    if (s.conversation && !s.conversation->empty()) o["conversation"] = *s.conversation;
    sessionList.push_back(std::move(o));
  }
  json::array projectList;
  for (const auto& [key, p] : projects) projectList.push_back(json::object{{"id", key}, {"name", p.name}});
  json::array agentList;
  for (const auto& [id, name] : agents) agentList.push_back(json::object{{"id", id}, {"name", name}});
  return json::object{{"sessions", std::move(sessionList)}, {"projects", std::move(projectList)},
                      {"agents", std::move(agentList)}};
}

Future<json::object> TaskRoutes::readRecentTurns(std::string machineId, std::string agentId) {
  if (!machines_.hasPool()) co_return json::object{};
  try {
    auto opening = guard(machines_.openConn(machineId));
    std::shared_ptr<MachineConn> conn = co_await opening;
    json::object payload{{"agentId", agentId}, {"n", 3}};
    auto asking = guard(conn->request("agent_recent", std::move(payload), std::chrono::seconds(4)));
    json::object reply = co_await asking;
    if (reply.contains("error")) co_return json::object{};
    co_return reply;
  } catch (...) {
  }
  co_return json::object{};
}

Future<void> TaskRoutes::warmTaskRoute(TaskRouteInput input) {
  TaskRouteChoices choices = taskRouteChoices(input);
  std::vector<std::pair<std::string, Future<json::object>>> reads;
  for (const auto& [key, s] : choices.sessions) {
    auto cached = recent_.find(key);
    if (cached != recent_.end() && loop_.now() - cached->second.at <= kRecentFresh) continue;
    reads.emplace_back(key, readRecentTurns(s.machineId, s.agentId));
  }
  for (auto& [key, read] : reads) {
    auto reading = guard(read);
    json::object reply = co_await reading;
    Recent entry;
    entry.at = loop_.now();
    std::vector<std::string> abouts;
    if (const json::value* events = reply.if_contains("events"); events && events->is_array()) {
      for (const json::value& e : events->get_array()) {
        if (!e.is_object() || abouts.size() == 3) continue;
        const json::object& o = e.get_object();
        const json::value* v = o.if_contains("recap") ? o.if_contains("recap") : o.if_contains("text");
        if (!v || !v->is_string()) continue;
        std::string t = routeCollapsed(std::string_view(v->get_string()));
        if (!t.empty()) abouts.push_back(std::string(cutUtf16(t, 140)));
      }
    }
    std::string joinedAbout;
    for (const std::string& a : abouts) joinedAbout += (joinedAbout.empty() ? "" : " / ") + a;
    if (!joinedAbout.empty()) entry.about = joinedAbout;
    if (const json::value* asks = reply.if_contains("asks"); asks && asks->is_array()) {
      const json::array& list = asks->get_array();
      for (std::size_t i = 0; i < list.size() && i < 2; ++i) {
        if (list[i].is_string() && !list[i].get_string().empty()) entry.asks.emplace_back(list[i].get_string());
      }
    }
    recent_[key] = std::move(entry);
  }
}

}  // namespace corvane
