#include "app/screens/notification_inbox_model.h"

#include <algorithm>
#include <map>
#include <set>

namespace corvane {

namespace {

const SessionMachine* inboxMachine(const NotificationInboxSource& src, const std::string& machineId) {
  if (!src.machines) return nullptr;
  for (const SessionMachine& m : *src.machines)
    if (m.id == machineId) return &m;
  return nullptr;
}

const Agent* inboxAgent(const SessionMachine* machine, const std::string& agentId) {
  if (!machine || !machine->state) return nullptr;
  for (const Agent& a : machine->state->agents())
    if (a.id == agentId) return &a;
  return nullptr;
}

std::optional<std::string> inboxBranch(const Agent& agent, const std::optional<AgentProject>& project) {
  if (agent.gitContext)
    if (auto p = agent.gitContext->displayProject(agent.project))
      if (auto b = p->shownBranch()) return b;
  return project ? project->shownBranch() : std::nullopt;
}

std::optional<InboxNotification> buildInboxNotification(const NotificationInboxSource& src,
                                                        const std::string& machineId, const std::string& agentId,
                                                        AlertKind kind) {
  const SessionMachine* machine = inboxMachine(src, machineId);
  const Agent* agent = inboxAgent(machine, agentId);
  std::optional<PendingQuestion> question = src.questionFor ? src.questionFor(machineId, agentId) : std::nullopt;
  if (kind == AlertKind::needsYou && !question) return std::nullopt;
  InboxNotification n{.machineId = machineId, .agentId = agentId};
  n.title = agent ? agent->displayName() : "Unavailable corvane";
  std::string detail = machine ? machine->facts.displayName : "Unavailable machine";
  if (agent) {
    std::optional<AgentProject> project = machine->projectOf ? machine->projectOf(agentId) : std::nullopt;
    if (project && !project->label().empty()) detail += "  " + project->label();
    if (auto branch = inboxBranch(*agent, project); branch && !branch->empty()) detail += "  " + *branch;
  }
  n.detail = std::move(detail);
  n.kind = question ? AlertKind::needsYou : kind;
  n.unavailable = corvaneSessionUnavailable(machine, agent);
  return n;
}

}  // namespace

std::vector<InboxNotification> notificationInbox(const NotificationInboxSource& src) {
  std::vector<SessionPair> order;
  std::map<SessionPair, AlertKind> kinds;
  auto put = [&](SessionPair pair, AlertKind kind) {
    auto [it, added] = kinds.insert_or_assign(pair, kind);
    if (added) order.push_back(std::move(pair));
  };
  if (src.unread)
    for (const AgentUnread::Entry& e : src.unread->newestFirst()) put({e.machineId, e.agentId}, e.kind);
  for (const CorvaneSession& s : src.sessions) {
    if (!s.machine || !s.agent || !s.needsInput()) continue;
    if (src.questionNotificationRead && src.questionNotificationRead(s.machine->id, s.agent->id)) continue;
    put({s.machine->id, s.agent->id}, AlertKind::needsYou);
  }
  std::vector<InboxNotification> out;
  for (const SessionPair& pair : order)
    if (auto n = buildInboxNotification(src, pair.first, pair.second, kinds.at(pair))) out.push_back(std::move(*n));
  return out;
}

std::vector<InboxNotification> mergeInboxRows(const std::vector<InboxNotification>& shown,
                                              const std::vector<InboxNotification>& fresh) {
  std::map<std::string, const InboxNotification*> byId;
  for (const InboxNotification& n : fresh) byId.emplace(n.id(), &n);
  std::vector<InboxNotification> out;
  std::set<std::string> kept;
  for (const InboxNotification& old : shown) {
    auto it = byId.find(old.id());
    if (it == byId.end() || !kept.insert(old.id()).second) continue;
    out.push_back(*it->second);
  }
  for (const InboxNotification& n : fresh)
    if (kept.insert(n.id()).second) out.push_back(n);
  return out;
}

std::optional<std::string> movedInboxSelection(const std::vector<InboxNotification>& rows,
                                               const std::optional<std::string>& selected, int delta) {
  if (rows.empty()) return selected;
  const int last = static_cast<int>(rows.size()) - 1;
  int at = -1;
  if (selected)
    for (int i = 0; i <= last; ++i)
      if (rows[static_cast<std::size_t>(i)].id() == *selected) at = i;
  int next = at < 0 ? (delta > 0 ? 0 : last) : std::clamp(at + delta, 0, last);
  return rows[static_cast<std::size_t>(next)].id();
}

double inboxScrollFor(int index, double rowExtent, double offset, double viewport, double maxExtent) {
  constexpr double kPadding = 8;
  const double top = index * rowExtent + kPadding;
  double target = offset;
  if (top < offset) target = top;
  else if (top + rowExtent > offset + viewport) target = top + rowExtent - viewport;
  return std::clamp(target, 0.0, std::max(0.0, maxExtent));
}

namespace {
const char* inboxKindText(AlertKind kind) {
  switch (kind) {
    case AlertKind::needsYou: return "Needs input";
    case AlertKind::failed: return "Failed";
    case AlertKind::done: return "Finished";
  }
  return "Finished";
}
}  // namespace

std::string inboxStatusText(const InboxNotification& n, bool opening) {
  if (opening) return "Opening\u2026";
  std::string text = inboxKindText(n.kind);
  if (n.unavailable) text += " \u00b7 " + *n.unavailable;
  return text;
}

CorvaneActivity inboxStatusActivity(const InboxNotification& n, bool opening) {
  if (opening) return CorvaneActivity::starting;
  if (n.unavailable) {
    if (*n.unavailable == "Starting" || *n.unavailable == "Waiting") return CorvaneActivity::starting;
    if (*n.unavailable == "Start failed") return CorvaneActivity::failed;
    return CorvaneActivity::offline;
  }
  switch (n.kind) {
    case AlertKind::needsYou: return CorvaneActivity::needsInput;
    case AlertKind::failed: return CorvaneActivity::failed;
    case AlertKind::done: return CorvaneActivity::done;
  }
  return CorvaneActivity::done;
}

uint32_t inboxStatusColor(CorvaneActivity status, bool dark, uint32_t error, uint32_t secondary) {
  switch (status) {
    case CorvaneActivity::needsInput:
    case CorvaneActivity::starting: return dark ? 0xFFFFB020u : 0xFF9A4708u;
    case CorvaneActivity::failed: return error;
    case CorvaneActivity::done: return dark ? 0xFF3FB950u : 0xFF146C34u;
    default: return secondary;
  }
}

}  // namespace corvane
