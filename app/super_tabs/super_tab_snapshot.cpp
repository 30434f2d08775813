#include "app/super_tabs/super_tab_snapshot.h"

#include "app/super_tabs/super_tab_pulse.h"
#include "app/super_tabs/super_tab_read.h"

namespace corvane {

using namespace super_tab_read;
using boost::json::value;

namespace {

const value& orNull(const object& o, std::string_view key) {
  static const value null;
  const value* v = member(o, key);
  return v ? *v : null;
}

std::map<std::string, int64_t> markMap(const value& v) {
  std::map<std::string, int64_t> out;
  const object* o = v.if_object();
  if (!o) return out;
  for (const auto& entry : *o) {
    if (auto n = numberAsInteger(entry.value())) out[std::string(entry.key())] = *n;
  }
  return out;
}

}  // namespace

std::string superTabText(SuperTabNotify notify) {
  switch (notify) {
    case SuperTabNotify::all: return "SuperTabNotify.all";
    case SuperTabNotify::mentions: return "SuperTabNotify.mentions";
    case SuperTabNotify::muted: return "SuperTabNotify.muted";
  }
  return "SuperTabNotify.mentions";
}

std::optional<SuperTabLocalModels> SuperTabLocalModels::read(const value& v) {
  const object* o = v.if_object();
  if (!o) return std::nullopt;
  auto grid = textIfText(*o, "grid");
  if (!grid) return std::nullopt;
  SuperTabLocalModels m{*grid, flag(*o, "enabled"), std::nullopt, textIfText(*o, "error")};
  if (const value* ready = member(*o, "ready"); ready && ready->is_bool()) m.ready = ready->get_bool();
  return m;
}

std::optional<SuperTabPromptWait> SuperTabPromptWait::read(const object& o) {
  auto agentId = textIfText(o, "agentId");
  auto agentName = textIfText(o, "agentName");
  auto conversationId = textIfText(o, "conversationId");
  auto conversationTitle = textIfText(o, "conversationTitle");
  if (!agentId || !agentName || !conversationId || !conversationTitle || !textIfText(o, "projectId") ||
      !textIfText(o, "projectName")) {
    return std::nullopt;
  }
  return SuperTabPromptWait{*agentId, *agentName, *conversationId, *conversationTitle};
}

SuperTabSnapshot SuperTabSnapshot::fromJson(const object& state) {
  SuperTabSnapshot s;
  s.id = requiredText(state, "id");
  s.name = requiredText(state, "name");
  s.ownerId = requiredText(state, "ownerId");
  s.paused = flag(state, "paused");
  s.project = optionalObject(state, "project");
  s.people = superTabUsernames(readList(orNull(state, "people"), SuperTabPerson::fromJson));
  for (auto& agent : readList(orNull(state, "agents"), SuperTabAgent::fromJson)) {
    s.agents.push_back(std::make_shared<const SuperTabAgent>(std::move(agent)));
  }
  if (!isAbsentOrNull(state, "machines")) s.machines = objectList(orNull(state, "machines"));
  {
    auto leadsId = textIfText(state, "leadsConversationId");
    for (auto& c : readList(orNull(state, "conversations"), SuperTabConversation::fromJson)) {
      if (c.kind == "leads" || (leadsId && c.id == *leadsId)) continue;
      s.conversations.push_back(std::make_shared<const SuperTabConversation>(std::move(c)));
    }
  }
  s.invitations = objectList(orNull(state, "invitations"));
  const boost::json::array* starts = orNull(state, "starts").if_array();
  if (starts) {
    for (const value& item : *starts) {
      const object* start = item.if_object();
      if (!start) continue;
      if (auto id = textIfText(*start, "id")) {
        s.starts[*id] = SuperTabStart{optionalText(*start, "error"), optionalText(*start, "corvaneId")};
      }
    }
    for (const value& item : *starts) {
      const object* start = item.if_object();
      if (!start) continue;
      auto corvaneId = textIfText(*start, "corvaneId");
      const value* request = member(*start, "request");
      if (!corvaneId || !request || !request->is_object()) continue;
      if (auto effort = textIfText(request->get_object(), "effort")) s.startEfforts[*corvaneId] = *effort;
    }
  }
  s.localModels = SuperTabLocalModels::read(orNull(state, "localModels"));
  s.teamAccounts = !(orNull(state, "teamAccounts").is_bool() && !orNull(state, "teamAccounts").get_bool());
  s.removedMachines = textEntries(state, "removedMachines");
  s.threadSessions = flag(state, "threadSessions");
  s.sessionsFromChat = flag(state, "sessionsFromChat");
  s.swarmBuddy = flag(state, "swarmBuddy");
  s.buddyCap = optionalNumber(state, "buddyCap");
  s.autoJoin = flag(state, "autoJoin");
  s.mentionsWaiting = optionalNumber(state, "mentionsWaiting").value_or(0);
  s.mentionsDigest = optionalText(state, "mentionsDigest");
  s.decisionsWaiting = optionalNumber(state, "decisionsWaiting").value_or(0);
  s.decisionsDigest = optionalText(state, "decisionsDigest");
  if (!isAbsentOrNull(state, "promptsWaiting")) {
    const value& waits = orNull(state, "promptsWaiting");
    if (!waits.is_array()) throw SuperTabTypeError("Swarm key promptsWaiting is not a list.");
    for (const value& item : waits.get_array()) {
      if (const object* o = item.if_object()) {
        if (auto wait = SuperTabPromptWait::read(*o)) s.promptsWaiting.push_back(std::move(*wait));
      }
    }
  }
  // Read for its checks alone: no screen shows it.
  SuperTabPulse::readAll(orNull(state, "pulse"));
  s.activityDigest = optionalText(state, "activityDigest");
  s.remindersDigest = optionalText(state, "remindersDigest");
  if (const object* settings = orNull(state, "chatSettings").if_object()) {
    for (const auto& entry : *settings) {
      if (!entry.value().is_string()) continue;
      std::string_view v = entry.value().get_string();
      s.chatSettings[std::string(entry.key())] =
          v == "all" ? SuperTabNotify::all : v == "muted" ? SuperTabNotify::muted : SuperTabNotify::mentions;
    }
  }
  s.readMarks = markMap(orNull(state, "readMarks"));
  if (const object* marks = orNull(state, "threadMarks").if_object()) {
    for (const auto& entry : *marks) {
      if (entry.value().is_object()) s.threadMarks[std::string(entry.key())] = markMap(entry.value());
    }
  }
  if (starts) {
    for (const value& item : *starts) {
      const object* start = item.if_object();
      if (!start) continue;
      const value* request = member(*start, "request");
      if (!request || !request->is_object()) continue;
      const value* buddyOf = member(request->get_object(), "buddyOf");
      if (buddyOf && buddyOf->is_object()) s.buddyStarts.push_back(*start);
    }
  }
  const value* version = member(state, "version");
  if (!version || numberAsInteger(*version) != 1 || (version->is_double() && version->get_double() != 1.0)) {
    throw SuperTabFormatError("Update Corvane to open this Swarm.");
  }
  if (!isAbsentOrNull(state, "projects")) {
    s.projects = readList(orNull(state, "projects"), SuperTabProject::fromJson);
  } else {
    object lead;
    lead["id"] = "lead";
    lead["name"] = s.name;
    lead["ownerId"] = s.ownerId;
    lead["leadConversationId"] = "lead";
    lead["visibility"] = "public";
    lead["members"] = boost::json::array();
    lead["updateMinutes"] = 5;
    if (s.project) lead["repository"] = *s.project;
    s.projects.push_back(SuperTabProject::fromJson(lead));
  }
  return s;
}

std::shared_ptr<const SuperTabConversation> SuperTabSnapshot::conversation(std::string_view conversationId) const {
  for (const auto& c : conversations) {
    if (c->id == conversationId) return c;
  }
  return nullptr;
}

std::shared_ptr<const SuperTabAgent> SuperTabSnapshot::agent(std::string_view agentId) const {
  for (const auto& a : agents) {
    if (a->id == agentId) return a;
  }
  return nullptr;
}

std::string SuperTabSnapshot::agentName(std::string_view agentId, std::string_view fallback) const {
  auto a = agent(agentId);
  if (!a) return std::string(fallback);
  return shownName(*a);
}

const std::vector<std::shared_ptr<const SuperTabAgent>>& SuperTabSnapshot::teamAgents() const {
  if (!teamAgents_) {
    teamAgents_.emplace();
    for (const auto& a : agents) {
      if (!a->personId()) teamAgents_->push_back(a);
    }
  }
  return *teamAgents_;
}

const std::vector<object>& SuperTabSnapshot::replaceMachines(const value& rows) {
  machines = objectList(rows);
  return machines;
}

}  // namespace corvane
