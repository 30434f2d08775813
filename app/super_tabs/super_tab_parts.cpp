#include "app/super_tabs/super_tab_parts.h"

#include <algorithm>

#include "app/super_tabs/super_tab_read.h"

namespace corvane {

using namespace super_tab_read;
using boost::json::array;
using boost::json::value;

namespace {

constexpr std::array<std::string_view, 4> kMarkKeys = {"readMarks", "unreadMarks", "threadMarks", "chatSettings"};

int64_t readInt(const value* v) {
  std::optional<int64_t> n = v ? numberAsInteger(*v) : std::nullopt;
  if (!n) throw SuperTabFormatError("Invalid Swarm read.");
  return *n;
}

std::string readCursor(const object& o) {
  const value* cursor = member(o, "cursor");
  if (!cursor || !cursor->is_string()) throw SuperTabFormatError("Missing Swarm cursor.");
  return std::string(cursor->get_string());
}

std::optional<std::string> readEtag(const object& o) {
  const value* tag = member(o, "derivedEtag");
  if (!tag || !tag->is_string() || tag->get_string().empty()) return std::nullopt;
  return std::string(tag->get_string());
}

// `_envelope`: an object with a text key and a number version, and object
// data when `needsData`.
const object& envelope(const value& v, bool needsData) {
  if (!v.is_object()) throw SuperTabFormatError("Invalid Swarm response.");
  const object& o = v.get_object();
  const value* key = member(o, "key");
  const value* version = member(o, "version");
  if (!key || !key->is_string() || !version || !version->is_number()) throw SuperTabFormatError("Invalid Swarm part.");
  if (needsData) {
    const value* data = member(o, "data");
    if (!data || !data->is_object()) throw SuperTabFormatError("A Swarm part arrived without data.");
  }
  return o;
}

std::string_view keyOf(const object& env) { return env.at("key").get_string(); }
int64_t versionOf(const object& env) { return *numberAsInteger(env.at("version")); }

const array* kindList(const object& o, std::string_view kind) {
  const value* v = member(o, kind);
  if (!v || v->is_null()) return nullptr;
  if (!v->is_array()) throw SuperTabFormatError("Invalid Swarm response.");
  return &v->get_array();
}

std::optional<int64_t> heldInt(const object& map, std::string_view key) {
  const value* v = member(map, key);
  return v ? numberAsInteger(*v) : std::nullopt;
}

std::string seenKey(std::string_view kind, std::string_view key) {
  std::string out(kind);
  out += ':';
  out += key;
  return out;
}

object withoutKeys(object o, std::initializer_list<std::string_view> keys) {
  for (auto k : keys) o.erase(k);
  return o;
}

void overlay(object& row, const value* over, bool keepNullWorkDecision) {
  if (!over || !over->is_object()) return;
  for (const auto& entry : over->get_object()) {
    if (keepNullWorkDecision && entry.key() == "workDecision" && entry.value().is_null()) continue;
    row[entry.key()] = entry.value();
  }
}

void withAvatar(object& row, const object& derived, std::string_view prefix) {
  const value* avatar = member(row, "avatar");
  if (!avatar || !avatar->is_object()) return;
  const value* kind = member(avatar->get_object(), "kind");
  if (!kind || !kind->is_string() || kind->get_string() != "upload") return;
  const value* avatars = member(derived, "avatars");
  const value* id = member(row, "id");
  if (!avatars || !avatars->is_object() || !id || !id->is_string()) return;
  const value* url = member(avatars->get_object(), std::string(prefix) + std::string(id->get_string()));
  if (!url || !url->is_string()) return;
  object copy = avatar->get_object();
  copy["url"] = *url;
  row["avatar"] = std::move(copy);
}

bool isQueryByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

std::string superTabQueryValue(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (isQueryByte(c)) {
      out.push_back(char(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string superTabPathSegment(std::string_view text) { return superTabQueryValue(text); }

const std::array<const char*, 6>& SuperTabParts::kinds() {
  static const std::array<const char*, 6> all = {"members", "agents", "groups", "machines", "starts", "progress"};
  return all;
}

object& SuperTabParts::partsOf(std::string_view kind) {
  for (size_t i = 0; i < kinds().size(); ++i) {
    if (kind == kinds()[i]) return parts_[i];
  }
  throw std::invalid_argument("unknown Swarm part kind");
}

const object& SuperTabParts::parts(std::string_view kind) const { return const_cast<SuperTabParts*>(this)->partsOf(kind); }

SuperTabParts SuperTabParts::firstLoad(const value& document) {
  if (!document.is_object()) throw SuperTabFormatError("Invalid Swarm response.");
  const object& d = document.get_object();
  const value* format = member(d, "format");
  if (!format || !format->is_number() || format->to_number<double>() != 2.0) {
    throw SuperTabFormatError("Update Corvane to open this Swarm.");
  }
  object derived;
  if (const value* v = member(d, "derived"); v && !v->is_null()) derived = superTabMap(*v);
  object marks;
  for (auto key : kMarkKeys) {
    if (const value* m = member(derived, key)) marks[key] = *m;
    derived.erase(key);
  }
  static const value kNull;
  const value* headValue = member(d, "head");
  const object& head = envelope(headValue ? *headValue : kNull, true);
  SuperTabParts p;
  p.cursor_ = readCursor(d);
  p.epoch_ = readInt(member(d, "epoch"));
  p.lastChangedAt_ = member(d, "lastChangedAt") ? readInt(member(d, "lastChangedAt")) : 0;
  p.githubApp_ = flag(d, "githubApp");
  p.derivedEtag_ = readEtag(d);
  p.head_ = head;
  p.derived_ = std::move(derived);
  p.seen_["head"] = versionOf(head);
  for (const char* kind : kinds()) {
    object& held = p.partsOf(kind);
    if (const array* list = kindList(d, kind)) {
      for (const value& item : *list) {
        const object& env = envelope(item, true);
        held[keyOf(env)] = env;
        p.seen_[seenKey(kind, keyOf(env))] = versionOf(env);
      }
    }
  }
  if (const value* tasks = member(d, "personalTasks")) p.personalTasks_.apply(*tasks);
  p.takeMarks(marks, true);
  return p;
}

bool SuperTabParts::takeMarks(const object& marks, bool forceUnread) {
  static const value null;
  auto at = [&](std::string_view k) -> const value& {
    const value* v = member(marks, k);
    return v ? *v : null;
  };
  bool changed = takeReadMarks(at("readMarks"));
  changed = takeUnreadMarks(at("unreadMarks"), forceUnread) || changed;
  changed = takeThreadMarks(at("threadMarks")) || changed;
  changed = takeChatSettings(at("chatSettings")) || changed;
  return changed;
}

bool SuperTabParts::takeReadMarks(const value& marks) {
  const object* o = marks.if_object();
  if (!o) return false;
  bool changed = false;
  for (const auto& entry : *o) {
    auto n = numberAsInteger(entry.value());
    if (n && raiseReadMark(entry.key(), *n)) changed = true;
  }
  return changed;
}

bool SuperTabParts::takeUnreadMarks(const value& marks, bool force) {
  const object* o = marks.if_object();
  if (!o) return false;
  bool changed = false;
  for (const auto& entry : *o) {
    auto n = numberAsInteger(entry.value());
    if (!n) continue;
    if (!force && *n >= heldInt(readMarks_, entry.key()).value_or(0)) continue;
    if (heldInt(readMarks_, entry.key()) != *n) changed = true;
    readMarks_[entry.key()] = *n;
    lowered_[entry.key()] = *n;
  }
  return changed;
}

bool SuperTabParts::takeThreadMarks(const value& marks) {
  const object* o = marks.if_object();
  if (!o) return false;
  bool changed = false;
  for (const auto& entry : *o) {
    if (!entry.value().is_object()) continue;
    for (const auto& inner : entry.value().get_object()) {
      auto n = numberAsInteger(inner.value());
      if (!n) continue;
      // Only a raised mark makes an entry: a mark of 0 says nothing.
      const value* known = threadMarks_.if_contains(entry.key());
      std::optional<int64_t> was = known && known->is_object() ? heldInt(known->get_object(), inner.key()) : std::nullopt;
      if (*n <= was.value_or(0)) continue;
      value& threads = threadMarks_[entry.key()];
      if (!threads.is_object()) threads = object();
      threads.get_object()[inner.key()] = *n;
      changed = true;
    }
  }
  return changed;
}

bool SuperTabParts::takeChatSettings(const value& settings) {
  const object* o = settings.if_object();
  if (!o) return false;
  bool changed = false;
  for (const auto& entry : *o) {
    if (!entry.value().is_string()) continue;
    std::string_view v = entry.value().get_string();
    if (v != "all" && v != "mentions" && v != "muted") continue;
    const value* held = member(chatSettings_, entry.key());
    if (held && held->is_string() && held->get_string() == v) continue;
    chatSettings_[entry.key()] = v;
    changed = true;
  }
  return changed;
}

bool SuperTabParts::raiseReadMark(std::string_view conversationId, int64_t mark) {
  if (mark <= heldInt(readMarks_, conversationId).value_or(0)) return false;
  readMarks_[conversationId] = mark;
  return true;
}

void SuperTabParts::lowerReadMark(std::string_view conversationId, int64_t mark) {
  auto held = heldInt(readMarks_, conversationId);
  if (!held || mark < *held) readMarks_[conversationId] = mark;
}

object SuperTabParts::takeLowered() {
  object out = std::move(lowered_);
  lowered_ = object();
  return out;
}

void SuperTabParts::addStale(std::string_view key) {
  if (std::find(stale_.begin(), stale_.end(), key) == stale_.end()) stale_.emplace_back(key);
}

void SuperTabParts::forgetStale(std::string_view key) {
  stale_.erase(std::remove(stale_.begin(), stale_.end(), key), stale_.end());
}

std::vector<std::string> SuperTabParts::staleGroups() const { return stale_; }

bool SuperTabParts::holdsGroup(std::string_view key) const {
  return parts_[2].contains(key) || dormant_.contains(key);
}

std::optional<int64_t> SuperTabParts::groupChangedAt(std::string_view key) const {
  const value* env = member(parts_[2], key);
  if (!env) env = member(dormant_, key);
  if (!env || !env->is_object()) return std::nullopt;
  return numberIfNumber(env->get_object(), "changedAt");
}

SuperTabPartsChange SuperTabParts::apply(const object& answer) {
  bool derivedUnchanged = flag(answer, "derivedUnchanged");
  std::optional<std::string> answerTag = readEtag(answer);
  if (derivedUnchanged && (!answerTag || answerTag != derivedEtag_)) {
    throw SuperTabFormatError("A Swarm read left out a summary this reader does not hold.");
  }
  SuperTabPartsChange change;
  bool content = false;
  bool beyondMachines = false;
  if (const value* head = member(answer, "head"); head && !head->is_null()) {
    const object& env = envelope(*head, true);
    auto seen = heldInt(seen_, "head");
    if (!seen || *seen < versionOf(env)) {
      seen_["head"] = versionOf(env);
      head_ = env;
      content = beyondMachines = true;
    }
  }
  for (const char* kind : kinds()) {
    std::string_view k = kind;
    object& held = partsOf(k);
    const array* list = kindList(answer, k);
    if (!list) continue;
    for (const value& item : *list) {
      const object& env = envelope(item, false);
      std::string key(keyOf(env));
      std::string name = seenKey(k, key);
      int64_t version = versionOf(env);
      auto seen = heldInt(seen_, name);
      if (seen && *seen >= version) continue;
      seen_[name] = version;
      content = true;
      bool isGroup = k == "groups";
      if (flag(env, "deleted")) {
        held.erase(key);
        beyondMachines = true;
        if (isGroup) {
          dormant_.erase(key);
          forgetStale(key);
          readMarks_.erase(key);
          threadMarks_.erase(key);
          chatSettings_.erase(key);
          change.removed.insert(key);
        }
        continue;
      }
      if (isGroup && flag(env, "dormant")) {
        beyondMachines = true;
        std::optional<object> old;
        if (const value* active = member(held, key)) {
          old = active->get_object();
          held.erase(key);
        } else if (const value* asleep = member(dormant_, key)) {
          old = asleep->get_object();
        }
        if (!old) continue;
        object copy = *old;
        copy["version"] = env.at("version");
        if (const value* changedAt = member(env, "changedAt")) {
          copy["changedAt"] = *changedAt;
        } else {
          copy.erase("changedAt");
        }
        object data = superTabMap(copy.at("data"));
        data["dormant"] = true;
        copy["data"] = std::move(data);
        dormant_[key] = std::move(copy);
        addStale(key);
        continue;
      }
      const value* data = member(env, "data");
      if (!data || !data->is_object()) throw SuperTabFormatError("A Swarm part arrived without data.");
      if (k == "machines") {
        const value* before = member(held, key);
        bool same = before && before->is_object() && member(before->get_object(), "data") &&
                    member(before->get_object(), "data")->is_object() &&
                    withoutKeys(before->get_object().at("data").get_object(), {"observation", "lent", "lentDays"}) ==
                        withoutKeys(data->get_object(), {"observation", "lent", "lentDays"});
        if (!same) beyondMachines = true;
      } else {
        beyondMachines = true;
      }
      held[key] = env;
      if (isGroup) {
        dormant_.erase(key);
        forgetStale(key);
      }
    }
  }
  object derived;
  if (const value* v = member(answer, "derived"); v && !v->is_null()) derived = superTabMap(*v);
  object marks;
  for (auto key : kMarkKeys) {
    if (const value* m = member(derived, key)) marks[key] = *m;
    derived.erase(key);
  }
  bool marksChanged = takeMarks(marks, false);
  if (!derivedUnchanged && derived != derived_) {
    if (withoutKeys(derived, {"machines"}) != withoutKeys(derived_, {"machines"})) beyondMachines = true;
    derived_ = std::move(derived);
    content = true;
  }
  if (const value* tasks = member(answer, "personalTasks")) {
    if (personalTasks_.apply(*tasks)) content = beyondMachines = true;
  }
  derivedEtag_ = answerTag;
  cursor_ = readCursor(answer);
  if (const value* e = member(answer, "epoch")) epoch_ = readInt(e);
  if (const value* t = member(answer, "lastChangedAt")) lastChangedAt_ = readInt(t);
  change.changed = content || marksChanged;
  change.marksOnly = marksChanged && !content;
  change.machinesOnly = content && !beyondMachines && !marksChanged;
  return change;
}

SuperTabPartsChange SuperTabParts::addDormant(const value& groups) {
  SuperTabPartsChange change;
  const array* list = groups.if_array();
  if (!list) throw SuperTabFormatError("Invalid Swarm list.");
  object& active = partsOf("groups");
  for (const value& item : *list) {
    const object& env = envelope(item, true);
    std::string key(keyOf(env));
    std::string name = seenKey("groups", key);
    int64_t version = versionOf(env);
    auto seen = heldInt(seen_, name);
    bool isStale = std::find(stale_.begin(), stale_.end(), key) != stale_.end();
    // A group marked dormant before it was ever held has its version seen
    // but no content: a read at that version must still load it.
    bool neverHeld = !active.contains(key) && !dormant_.contains(key);
    if ((isStale || neverHeld) && seen && *seen == version) {
      // taken at the version already seen
    } else if (!seen || *seen < version) {
      seen_[name] = version;
    } else {
      continue;
    }
    forgetStale(key);
    const object& data = env.at("data").get_object();
    if (flag(data, "dormant")) {
      dormant_[key] = env;
      active.erase(key);
    } else {
      active[key] = env;
      dormant_.erase(key);
    }
    change.changed = true;
  }
  return change;
}

boost::json::array SuperTabParts::machines() const {
  array rows;
  const value* overlays = member(derived_, "machines");
  for (const auto& entry : parts_[3]) {
    const value* data = entry.value().is_object() ? member(entry.value().get_object(), "data") : nullptr;
    object row = superTabMap(data ? *data : entry.value());
    const value* id = member(row, "machineId");
    if (overlays && overlays->is_object() && id && id->is_string()) {
      overlay(row, member(overlays->get_object(), id->get_string()), false);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

object SuperTabParts::state() const {
  auto dataOf = [](const value& env) -> object {
    if (!env.is_object()) throw SuperTabFormatError("Invalid Swarm response.");
    const value* data = member(env.get_object(), "data");
    if (!data) throw SuperTabFormatError("Invalid Swarm response.");
    return superTabMap(*data);
  };
  object s = superTabMap(head_.at("data"));
  s["format"] = 2;
  array people;
  for (const auto& entry : parts_[0]) {
    object row = dataOf(entry.value());
    withAvatar(row, derived_, "person:");
    people.push_back(std::move(row));
  }
  s["people"] = std::move(people);
  array agents;
  const value* agentOverlays = member(derived_, "agents");
  for (const auto& entry : parts_[1]) {
    object row = dataOf(entry.value());
    const value* id = member(row, "id");
    if (agentOverlays && agentOverlays->is_object() && id && id->is_string()) {
      overlay(row, member(agentOverlays->get_object(), id->get_string()), true);
    }
    withAvatar(row, derived_, "agent:");
    agents.push_back(std::move(row));
  }
  s["agents"] = std::move(agents);
  array conversations;
  for (const auto& entry : parts_[2]) conversations.push_back(dataOf(entry.value()));
  for (const auto& entry : dormant_) conversations.push_back(dataOf(entry.value()));
  s["conversations"] = std::move(conversations);
  s["machines"] = machines();
  array starts;
  for (const auto& entry : parts_[4]) starts.push_back(dataOf(entry.value()));
  s["starts"] = std::move(starts);
  s["githubApp"] = githubApp_;
  auto copyIf = [&](std::string_view key, auto test) {
    const value* v = member(derived_, key);
    if (v && test(*v)) s[key] = *v;
  };
  auto isText = [](const value& v) { return v.is_string(); };
  auto isList = [](const value& v) { return v.is_array(); };
  auto isObject = [](const value& v) { return v.is_object(); };
  auto copyInt = [&](std::string_view key) {
    const value* v = member(derived_, key);
    if (v && v->is_number()) s[key] = *numberAsInteger(*v);
  };
  copyIf("otherProjectsWork", isList);
  copyInt("mentionsWaiting");
  copyIf("mentionsDigest", isText);
  copyInt("decisionsWaiting");
  copyIf("decisionsDigest", isText);
  copyIf("promptsWaiting", isList);
  copyIf("remindersDigest", isText);
  copyIf("activityDigest", isText);
  copyIf("pulse", isObject);
  copyIf("releaseTimes", isObject);
  if (const value* v = member(derived_, "teamAccounts"); v && v->is_bool() && !v->get_bool()) s["teamAccounts"] = false;
  for (std::string_view key : {"threadSessions", "sessionsFromChat", "swarmBuddy"}) {
    if (flag(derived_, key)) s[key] = true;
  }
  if (!readMarks_.empty()) s["readMarks"] = readMarks_;
  if (!chatSettings_.empty()) s["chatSettings"] = chatSettings_;
  if (!threadMarks_.empty()) s["threadMarks"] = threadMarks_;
  return s;
}

std::string SuperTabParts::changesQuery() const {
  std::string q = "cursor=" + superTabQueryValue(cursor_);
  if (derivedEtag_) q += "&derivedEtag=" + superTabQueryValue(*derivedEtag_);
  return q;
}

object SuperTabParts::toJson() const {
  object load;
  load["format"] = 2;
  load["cursor"] = cursor_;
  load["epoch"] = epoch_;
  load["lastChangedAt"] = lastChangedAt_;
  load["githubApp"] = githubApp_;
  load["head"] = head_;
  if (personalTasks_.loaded()) load["personalTasks"] = personalTasks_.toJson();
  for (size_t i = 0; i < kinds().size(); ++i) {
    array list;
    for (const auto& entry : parts_[i]) list.push_back(entry.value());
    load[kinds()[i]] = std::move(list);
  }
  load["derived"] = derived_;
  if (derivedEtag_) load["derivedEtag"] = *derivedEtag_;
  object saved;
  saved["load"] = std::move(load);
  if (personalTasks_.loaded()) saved["personalTaskVersions"] = personalTasks_.versions();
  array dormant;
  for (const auto& entry : dormant_) dormant.push_back(entry.value());
  saved["dormant"] = std::move(dormant);
  saved["seen"] = seen_;
  array stale;
  for (const auto& key : stale_) stale.emplace_back(key);
  saved["stale"] = std::move(stale);
  saved["readMarks"] = readMarks_;
  saved["chatSettings"] = chatSettings_;
  saved["threadMarks"] = threadMarks_;
  return saved;
}

SuperTabParts SuperTabParts::fromJson(const value& saved) {
  object s = superTabMap(saved);
  const value* load = member(s, "load");
  if (!load || !load->is_object()) throw SuperTabFormatError("Invalid Swarm response.");
  SuperTabParts p = firstLoad(*load);
  if (const array* dormant = kindList(s, "dormant")) {
    for (const value& item : *dormant) {
      const object& env = envelope(item, true);
      p.dormant_[keyOf(env)] = env;
    }
  }
  if (const array* stale = kindList(s, "stale")) {
    for (const value& key : *stale) {
      if (key.is_string()) p.addStale(key.get_string());
    }
  }
  if (const value* seen = member(s, "seen"); seen && seen->is_object()) {
    for (const auto& entry : seen->get_object()) {
      if (auto n = numberAsInteger(entry.value())) p.seen_[entry.key()] = *n;
    }
  }
  if (const value* versions = member(s, "personalTaskVersions")) p.personalTasks_.restoreVersions(*versions);
  static const value null;
  auto at = [&](std::string_view k) -> const value& {
    const value* v = member(s, k);
    return v ? *v : null;
  };
  // The saved marks come back as they were, a mark lowered to 0 included.
  if (const object* marks = at("readMarks").if_object()) {
    for (const auto& entry : *marks) {
      if (auto n = numberAsInteger(entry.value())) p.readMarks_[entry.key()] = *n;
    }
  }
  p.takeThreadMarks(at("threadMarks"));
  p.takeChatSettings(at("chatSettings"));
  p.lowered_.clear();
  return p;
}

object SuperTabParts::drawnOnly(const object& saved) {
  object out;
  bool hadSeen = false;
  for (const auto& entry : saved) {
    if (entry.key() == "load" && entry.value().is_object()) {
      object load = entry.value().get_object();
      load["starts"] = array();
      load["progress"] = array();
      out["load"] = std::move(load);
    } else if (entry.key() == "seen") {
      hadSeen = true;
      object seen;
      if (entry.value().is_object()) {
        for (const auto& s : entry.value().get_object()) {
          std::string_view kind = std::string_view(s.key()).substr(0, std::string_view(s.key()).find(':'));
          if (kind != "starts" && kind != "progress") seen[s.key()] = s.value();
        }
      }
      out["seen"] = std::move(seen);
    } else {
      out[entry.key()] = entry.value();
    }
  }
  if (!hadSeen) out["seen"] = object();
  return out;
}

}  // namespace corvane
