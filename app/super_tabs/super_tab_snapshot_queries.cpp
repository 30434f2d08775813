// The questions screens and the controller ask a snapshot: which agent,
// project, lead or machine row an id stands for, where a pool runs, which
// badge an agent wears and how an author is named.
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>

#include "app/core/uri_text.h"
#include "app/super_tabs/super_tab_read.h"
#include "app/super_tabs/super_tab_snapshot.h"

namespace corvane {

using namespace super_tab_read;
using boost::json::value;

namespace {

std::string trimmedText(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return std::string(text.substr(begin, end - begin));
}

bool textEquals(const object& row, std::string_view key, std::string_view wanted) {
  const value* v = member(row, key);
  return v && v->is_string() && v->get_string() == wanted;
}

// The time of a row's last report; -1 without a numeric `receivedAt`.
double reportTime(const object& row) {
  const value* observation = member(row, "observation");
  if (!observation || !observation->is_object()) return -1;
  const value* at = member(observation->get_object(), "receivedAt");
  return at && at->is_number() ? at->to_number<double>() : -1;
}

bool dnsLabel(std::string_view label) {
  if (label.empty()) return false;
  auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  if (!alnum(label.front()) || !alnum(label.back())) return false;
  return std::all_of(label.begin(), label.end(), [&](char c) { return alnum(c) || c == '-'; });
}

// A dotted host with a top-level domain of two or more letters, a slash
// and a path without blanks ("example.org/team/app").
bool bareHostAndPath(std::string_view text) {
  size_t slash = text.find('/');
  if (slash == std::string_view::npos || slash + 1 >= text.size()) return false;
  std::string_view host = text.substr(0, slash);
  std::string_view rest = text.substr(slash + 1);
  if (std::any_of(rest.begin(), rest.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); })) {
    return false;
  }
  size_t lastDot = host.rfind('.');
  if (lastDot == std::string_view::npos) return false;
  std::string_view top = host.substr(lastDot + 1);
  if (top.size() < 2 || !std::all_of(top.begin(), top.end(), [](char c) {
        return std::isalpha(static_cast<unsigned char>(c)) != 0;
      })) {
    return false;
  }
  std::string_view labels = host.substr(0, lastDot);
  while (true) {
    size_t dot = labels.find('.');
    if (!dnsLabel(labels.substr(0, dot))) return false;
    if (dot == std::string_view::npos) return true;
    labels = labels.substr(dot + 1);
  }
}

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

const SuperTabProject* SuperTabSnapshot::projectById(std::string_view projectId) const {
  for (const auto& p : projects) {
    if (p.id == projectId) return &p;
  }
  return nullptr;
}

const SuperTabProject* SuperTabSnapshot::projectFor(std::string_view conversationId) const {
  auto c = conversation(conversationId);
  return c ? projectById(c->projectId) : nullptr;
}

const object* SuperTabSnapshot::pool(std::string_view machineId) const {
  for (const auto& row : machines) {
    if (textEquals(row, "machineId", machineId)) return &row;
  }
  return nullptr;
}

std::optional<std::string> SuperTabSnapshot::hostOf(const object* row) const {
  if (!row) return std::nullopt;
  auto host = textIfText(*row, "hostMachineId");
  if (!host || textEquals(*row, "machineId", *host)) return std::nullopt;
  const object* hostRow = pool(*host);
  if (!hostRow || member(*hostRow, "hostMachineId")) return std::nullopt;
  const value* mine = member(*row, "contributorId");
  const value* theirs = member(*hostRow, "contributorId");
  if (!mine || !theirs || *mine != *theirs) return std::nullopt;
  return host;
}

std::string SuperTabSnapshot::placeOf(std::string_view machineId) const {
  return hostOf(pool(machineId)).value_or(std::string(machineId));
}

std::vector<const object*> SuperTabSnapshot::teamPoolsOf(std::string_view machineId) const {
  std::vector<const object*> out;
  for (const auto& row : machines) {
    if (hostOf(&row) == machineId) out.push_back(&row);
  }
  return out;
}

const object* SuperTabSnapshot::teamPoolOf(std::string_view machineId) const {
  const object* chosen = nullptr;
  double chosenAt = -1;
  for (const object* row : teamPoolsOf(machineId)) {
    if (const value* removal = member(*row, "removal"); removal && !removal->is_null()) continue;
    if (const value* work = member(*row, "teamWork"); work && work->is_object()) {
      if (textEquals(work->get_object(), "code", "TEAM_ACCOUNT_REQUIRED")) continue;
    }
    double at = reportTime(*row);
    if (!chosen || at >= chosenAt) {
      chosen = row;
      chosenAt = at;
    }
  }
  return chosen;
}

const object* SuperTabSnapshot::subscriptionPoolOf(std::string_view machineId) const {
  if (const object* own = pool(machineId)) return own;
  return teamPoolOf(machineId);
}

const object* SuperTabSnapshot::readingPoolOf(std::string_view machineId, std::string_view viewerId) const {
  const object* own = pool(machineId);
  const object* team = teamPoolOf(machineId);
  std::optional<std::string> contributor = own ? textIfText(*own, "contributorId") : std::nullopt;
  if (!contributor) {
    for (const auto& a : agents) {
      if (placeOf(a->machineId) == machineId) {
        contributor = a->contributorId;
        break;
      }
    }
  }
  if (team && contributor != viewerId) return team;
  return own;
}

std::string SuperTabSnapshot::coordinatorNameOf(std::string_view projectId) const {
  const SuperTabProject* p = projectById(projectId);
  return p && p->coordinatorName ? *p->coordinatorName : "Product Manager";
}

std::shared_ptr<const SuperTabAgent> SuperTabSnapshot::leadOf(std::string_view projectId) const {
  const SuperTabProject* p = projectById(projectId);
  if (!p) return nullptr;
  auto c = conversation(p->leadConversationId);
  if (!c || !c->leadId) return nullptr;
  return agent(*c->leadId);
}

bool SuperTabSnapshot::isProjectLead(std::string_view conversationId) const {
  return std::any_of(projects.begin(), projects.end(),
                     [&](const SuperTabProject& p) { return p.leadConversationId == conversationId; });
}

const SuperTabProject* SuperTabSnapshot::leadProjectForAgent(std::string_view agentId) const {
  for (const auto& p : projects) {
    auto c = conversation(p.leadConversationId);
    if (c && c->leadId == agentId) return &p;
  }
  return nullptr;
}

std::optional<std::string> SuperTabSnapshot::leadProtectionReason(std::string_view agentId) const {
  const SuperTabProject* p = leadProjectForAgent(agentId);
  if (!p) return std::nullopt;
  return agentName(agentId) + " is the " + coordinatorNameOf(p->id) + " of project " + p->name +
         ". Delete the project first.";
}

bool SuperTabSnapshot::maySwitchLead(std::string_view projectId, std::string_view personId) const {
  auto lead = leadOf(projectId);
  if (!lead) return false;
  const SuperTabProject* p = projectById(projectId);
  return (p && p->ownerId == personId) || lead->machineOwnerId == personId;
}

std::vector<std::string> SuperTabSnapshot::paneAgentIds(std::string_view conversationId) const {
  auto c = conversation(conversationId);
  if (!c) return {};
  if (!isProjectLead(conversationId)) return c->agentIds;
  if (c->leadId && std::find(c->agentIds.begin(), c->agentIds.end(), *c->leadId) != c->agentIds.end()) {
    return {*c->leadId};
  }
  return {};
}

bool SuperTabSnapshot::hasTeammates() const {
  return std::count_if(people.begin(), people.end(), [](const SuperTabPerson& p) { return p.role != "viewer"; }) > 1;
}

std::optional<SuperTabRoleBadge> SuperTabSnapshot::roleOf(std::string_view agentId) const {
  auto a = agent(agentId);
  if (!a || a->personId()) return std::nullopt;
  if (a->roleName) {
    std::string role = trimmedText(*a->roleName);
    if (!role.empty()) return SuperTabRoleBadge{superTabRoleBadge(role), role};
  }
  if (isLead(agentId)) return SuperTabRoleBadge{"PM", "Product Manager"};
  if (a->role == "reviewer") return SuperTabRoleBadge{"Rev", "Reviewer"};
  return SuperTabRoleBadge{"Dev", "Engineer"};
}

std::string SuperTabSnapshot::authorName(const SuperTabMessage& message) const {
  if (message.fromAgent()) return agentName(message.authorId(), message.authorName());
  std::string id = message.authorId();
  for (const auto& p : people) {
    if (p.id != id) continue;
    std::string name = p.name ? trimmedText(*p.name) : std::string();
    if (!name.empty()) return name;
    if (!p.username.empty()) return p.username;
    break;
  }
  return superTabPersonName(message.authorName());
}

std::optional<std::string> SuperTabSnapshot::usernameOf(std::string_view personId) const {
  for (const auto& p : people) {
    if (p.id == personId) return p.username;
  }
  return std::nullopt;
}

const SuperTabStart* SuperTabSnapshot::startOf(std::string_view startId) const {
  auto found = starts.find(std::string(startId));
  return found == starts.end() ? nullptr : &found->second;
}

std::optional<std::string> superTabRepositoryUrl(const std::optional<std::string>& remote) {
  if (!remote || remote->empty()) return std::nullopt;
  std::string text = *remote;
  if (text.starts_with("git@") && text.find("://") == std::string::npos) return text;
  if (bareHostAndPath(text)) text = "https://" + text;
  std::optional<UriParts> uri = parseAbsoluteUri(text);
  if (!uri || !uri->hasAuthority || uri->host.empty()) return std::nullopt;
  std::string scheme = lowered(uri->scheme);
  if (scheme != "https" && scheme != "http" && scheme != "ssh" && scheme != "git") return std::nullopt;
  if (uri->hasUserInfo && !(scheme == "ssh" && uri->userInfo == "git")) return std::nullopt;
  return text;
}

std::vector<SuperTabUsageProfile> superTabProfilesOf(const object* row) {
  std::vector<SuperTabUsageProfile> out;
  if (!row) return out;
  const value* observation = member(*row, "observation");
  if (!observation || !observation->is_object()) return out;
  const value* profiles = member(observation->get_object(), "profiles");
  if (!profiles || !profiles->is_array()) return out;
  for (const value& item : profiles->get_array()) {
    const object* o = item.if_object();
    if (!o) continue;
    auto engine = textIfText(*o, "engine");
    auto id = textIfText(*o, "id");
    auto label = textIfText(*o, "label");
    if (!engine || !id || !label) continue;
    SuperTabUsageProfile profile{*engine, *id, *label, std::nullopt, std::nullopt};
    if (const value* left = member(*o, "leftPercent")) profile.leftPercent = numberAsInteger(*left);
    if (const value* resets = member(*o, "resetsAt")) profile.resetsAt = timeIfText(*resets);
    out.push_back(std::move(profile));
  }
  return out;
}

std::string superTabRoleBadge(std::string_view roleName) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(roleName.data());
  int32_t length = static_cast<int32_t>(roleName.size());
  int32_t at = 0;
  int32_t points = 0;
  int32_t cut = 0;
  while (at < length) {
    UChar32 c;
    U8_NEXT(bytes, at, length, c);
    ++points;
    if (points == 11) cut = at;
  }
  if (points <= 12) return std::string(roleName);
  return std::string(roleName.substr(0, static_cast<size_t>(cut))) + "…";
}

std::string superTabWorkStatusLabel(std::string_view status) {
  if (status == "blocked") return "stuck";
  std::string out(status);
  std::replace(out.begin(), out.end(), '_', ' ');
  return out;
}

bool superTabWorkWaits(std::string_view status) { return status == "needs_human" || status == "blocked"; }

std::string superTabPersonName(std::string_view name) {
  size_t at = name.find('@');
  return std::string(at == std::string_view::npos ? name : name.substr(0, at));
}

}  // namespace corvane
