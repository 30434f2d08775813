#include "app/super_tabs/super_tab_person.h"

#include <algorithm>
#include <set>

#include "app/core/text_units.h"
#include "app/core/uri_text.h"
#include "app/super_tabs/super_tab_read.h"

namespace corvane {

using namespace super_tab_read;
using boost::json::value;

namespace {

struct PresetGlyph {
  const char* key;
  const char* glyph;
};
constexpr PresetGlyph kPresets[] = {
    {"fox", "\xF0\x9F\xA6\x8A"},     {"owl", "\xF0\x9F\xA6\x89"},    {"cat", "\xF0\x9F\x90\xB1"},
    {"panda", "\xF0\x9F\x90\xBC"},   {"octopus", "\xF0\x9F\x90\x99"}, {"cactus", "\xF0\x9F\x8C\xB5"},
    {"rocket", "\xF0\x9F\x9A\x80"}, {"sun", "\xF0\x9F\x8C\x9E"},
};

// The text when it has content other than white space, untrimmed.
std::optional<std::string> nonBlankText(const value* v) {
  if (!v || !v->is_string()) return std::nullopt;
  std::string_view text = v->get_string();
  if (trimWhiteSpace(text).empty()) return std::nullopt;
  return std::string(text);
}

std::optional<WallTime> strictTime(const object& o, std::string_view key) { return optionalTime(o, key); }

}  // namespace

SuperTabAvatarHosts& superTabAvatarHosts() {
  static SuperTabAvatarHosts hosts;
  return hosts;
}

std::string SuperTabPresetAvatar::glyph() const {
  for (const auto& p : kPresets) {
    if (key == p.key) return p.glyph;
  }
  return "";
}

std::optional<SuperTabUploadedAvatar> SuperTabUploadedAvatar::of(std::string_view url, const SuperTabAvatarHosts& hosts) {
  auto uri = parseAbsoluteUri(url);
  if (!uri || uri->scheme != "https" || !uri->hasAuthority || uri->hasUserInfo || uri->host.empty()) return std::nullopt;
  std::string host = toLowerAscii(uri->host);
  if (!hosts.objectStorageHost.empty() && host == toLowerAscii(hosts.objectStorageHost)) {
    return SuperTabUploadedAvatar{std::string(url)};
  }
  if (hosts.staticContentHost.empty() || host != toLowerAscii(hosts.staticContentHost)) return std::nullopt;
  auto found = pathSegments(uri->path);
  if (!found) return std::nullopt;
  const std::vector<std::string_view>& segments = *found;
  if (segments.size() < 2 || segments[0] != "avatars") return std::nullopt;
  for (size_t i = 1; i < segments.size(); ++i) {
    std::string_view s = segments[i];
    if (s.empty() || s == "." || s == ".." || s == "%2e" || s == "%2E" || s == "%2e%2e" || s == "%2E%2E") return std::nullopt;
  }
  return SuperTabUploadedAvatar{std::string(url)};
}

std::optional<SuperTabAvatarPicture> SuperTabAvatarPicture::fromJson(const value& v, const SuperTabAvatarHosts& hosts) {
  const object* o = v.if_object();
  if (!o) return std::nullopt;
  auto kind = textIfText(*o, "kind");
  if (kind == "upload") {
    if (auto url = textIfText(*o, "url")) {
      auto uploaded = SuperTabUploadedAvatar::of(*url, hosts);
      if (!uploaded) return std::nullopt;
      return SuperTabAvatarPicture{*uploaded};
    }
  }
  if (kind == "preset") {
    if (auto key = textIfText(*o, "key")) {
      for (const auto& p : kPresets) {
        if (*key == p.key) return SuperTabAvatarPicture{SuperTabPresetAvatar{*key}};
      }
    }
  }
  return std::nullopt;
}

std::optional<SuperTabPersonStatus> SuperTabPersonStatus::fromJson(const value& v) {
  const object* o = v.if_object();
  if (!o) return std::nullopt;
  auto text = nonBlankText(member(*o, "text"));
  if (!text) return std::nullopt;
  return SuperTabPersonStatus{*text, textIfText(*o, "emoji"), strictTime(*o, "until")};
}

SuperTabPerson SuperTabPerson::fromJson(const object& o) {
  SuperTabPerson p;
  p.id = requiredText(o, "id");
  p.email = requiredText(o, "email");
  p.role = requiredText(o, "role");
  p.generation = optionalText(o, "generation");
  p.joinedVia = optionalText(o, "joinedVia");
  if (const value* avatar = member(o, "avatar")) p.avatar = SuperTabAvatarPicture::fromJson(*avatar);
  if (const value* status = member(o, "status")) p.status = SuperTabPersonStatus::fromJson(*status);
  p.timeZone = nonBlankText(member(o, "timeZone"));
  p.chosenUsername = optionalText(o, "username");
  p.name = nonBlankText(member(o, "name"));
  p.username = p.chosenUsername ? *p.chosenUsername : superTabDefaultUsername(p.email);
  return p;
}

std::optional<SuperTabPersonStatus> SuperTabPerson::statusAt(WallTime t) const {
  if (status && status->shownAt(t)) return status;
  return std::nullopt;
}

std::string superTabDefaultUsername(std::string_view email) {
  std::string_view local = email.substr(0, email.find('@'));
  std::string kept;
  for (char c : toLowerAscii(local)) {
    bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!allowed) continue;
    if (c == '.' && !kept.empty() && kept.back() == '.') continue;
    kept.push_back(c);
  }
  size_t start = kept.find_first_not_of("._-");
  kept = start == std::string::npos ? std::string() : kept.substr(start);
  if (kept.size() > 30) kept.resize(30);
  while (!kept.empty() && kept.back() == '.') kept.pop_back();
  if (kept.empty()) return "user";
  if (kept.size() == 1) kept += "1";
  return kept;
}

std::vector<SuperTabPerson> superTabUsernames(std::vector<SuperTabPerson> people) {
  std::set<std::string> taken;
  for (const auto& p : people) {
    if (p.chosenUsername) taken.insert(*p.chosenUsername);
  }
  for (auto& p : people) {
    if (p.chosenUsername) continue;
    std::string base = superTabDefaultUsername(p.email);
    std::string name = base;
    for (int n = 2; taken.count(name); ++n) name = base + std::to_string(n);
    taken.insert(name);
    p.username = name;
  }
  return people;
}

std::optional<SuperTabBuddySessionOf> SuperTabBuddySessionOf::fromJson(const value& v) {
  const object* o = v.if_object();
  if (!o) return std::nullopt;
  auto thread = textIfText(*o, "thread");
  if (!thread || thread->empty()) return std::nullopt;
  auto project = textIfText(*o, "projectId");
  if (project && project->empty()) project.reset();
  return SuperTabBuddySessionOf{project};
}

SuperTabAgent SuperTabAgent::fromJson(const object& o) {
  SuperTabAgent a;
  a.id = requiredText(o, "id");
  auto projectId = optionalText(o, "projectId");
  auto buddyScope = optionalText(o, "buddyScope");
  a.hasProject = projectId.has_value();
  a.projectId = projectId ? *projectId : (buddyScope == "swarm" ? "" : "lead");
  a.name = requiredText(o, "name");
  a.displayName = optionalText(o, "displayName");
  a.machineId = requiredText(o, "machineId");
  a.corvaneId = requiredText(o, "corvaneId");
  a.contributorId = requiredText(o, "contributorId");
  a.machineOwnerId = optionalText(o, "machineOwnerId").value_or(a.contributorId);
  a.role = optionalText(o, "role");
  a.kind = optionalText(o, "kind");
  a.chatId = optionalText(o, "chatId");
  if (const value* mine = member(o, "myAgent"); mine && !mine->is_null()) {
    if (!mine->is_bool()) throw SuperTabTypeError("Swarm key myAgent is not a flag.");
    a.myAgent = mine->get_bool();
  }
  (void)optionalText(o, "roleId");
  a.roleName = optionalText(o, "roleName");
  if (const value* buddyOf = member(o, "buddyOf"); buddyOf && buddyOf->is_object()) {
    a.buddyPersonId = textIfText(buddyOf->get_object(), "personId");
  }
  if (const value* session = member(o, "buddySession")) a.buddySession = SuperTabBuddySessionOf::fromJson(*session);
  a.limitedUntil = strictTime(o, "limitedUntil");
  a.alerting = textEntries(o, "alerting");
  if (const value* v = member(o, "switchRequest"); v && v->is_object()) a.switchRequest = v->get_object();
  a.gridModel = optionalText(o, "gridModel");
  if (const value* request = member(o, "modelRequest"); request && request->is_object()) {
    const object& r = request->get_object();
    if (textIfText(r, "id")) {
      (void)optionalText(r, "gridModel");
      (void)optionalText(r, "name");
    }
  }
  a.profileId = optionalText(o, "profileId");
  if (const value* avatar = member(o, "avatar")) a.avatar = SuperTabAvatarPicture::fromJson(*avatar);
  a.downSince = strictTime(o, "downSince");
  a.workDecision = optionalText(o, "workDecision");
  if (const value* crew = member(o, "crew"); crew && crew->is_object()) {
    auto role = textIfText(crew->get_object(), "role");
    if (role && !role->empty()) a.crewRole = role;
    a.lane = textIfText(crew->get_object(), "lane");
  }
  if (const value* asleep = member(o, "asleep"); asleep && !asleep->is_null()) {
    a.asleep = true;
    if (asleep->is_object()) {
      if (auto since = numberIfNumber(asleep->get_object(), "since")) a.asleepSince = WallTime(std::chrono::milliseconds(*since));
    }
  }
  a.moved = !isAbsentOrNull(o, "movedTo");
  a.confidential = flag(o, "confidential");
  const value* configuration = member(o, "configuration");
  if (!configuration) throw SuperTabFormatError("Invalid Swarm response.");
  a.configuration = superTabMap(*configuration);
  return a;
}

std::string SuperTabAgent::engine() const { return optionalText(configuration, "engine").value_or(""); }

SuperTabProject SuperTabProject::fromJson(const object& o) {
  SuperTabProject p;
  p.id = requiredText(o, "id");
  p.name = requiredText(o, "name");
  p.ownerId = requiredText(o, "ownerId");
  p.leadConversationId = requiredText(o, "leadConversationId");
  p.skillMode = textIfText(o, "skillMode") == "default" ? "default" : "orchestration";
  p.coordinatorName = optionalText(o, "coordinatorName");
  p.instructionsRevision = optionalNumber(o, "instructionsRevision").value_or(0);
  p.notesRevision = optionalNumber(o, "notesRevision").value_or(0);
  (void)optionalNumber(o, "githubRevision");
  p.isPrivate = textIfText(o, "visibility") == "private";
  if (const value* members = member(o, "members"); members && !members->is_null()) {
    if (!members->is_array()) throw SuperTabTypeError("Swarm key members is not a list.");
    for (const value& entry : members->get_array()) {
      object m = superTabMap(entry);
      const value* id = member(m, "id");
      if (!id || !id->is_string()) throw SuperTabTypeError("Swarm key id is not text.");
      p.memberIds.emplace_back(id->get_string());
      p.memberGenerations[std::string(id->get_string())] = optionalText(m, "generation");
    }
  }
  (void)optionalNumber(o, "updateMinutes");
  if (const value* v = member(o, "repository"); v && v->is_object()) p.repository = v->get_object();
  p.boardMode = flag(o, "boardMode");
  p.chatPersonIds = textEntries(o, "canChat");
  p.decider = textIfText(o, "decider");
  return p;
}

bool SuperTabProject::canSteer(std::string_view personId, bool ownsSwarm) const {
  return ownsSwarm || personId == ownerId || (decider && personId == *decider);
}

bool SuperTabProject::canChat(std::string_view personId, bool ownsSwarm) const {
  if (!boardMode) return true;
  return ownsSwarm || personId == ownerId ||
         std::find(chatPersonIds.begin(), chatPersonIds.end(), personId) != chatPersonIds.end();
}

}  // namespace corvane
