#include "app/core/agent_preference.h"

#include <algorithm>

namespace corvane {

namespace json = boost::json;

namespace internal {

Future<void> writeAfter(std::optional<Future<void>> previous, LocalKeyValueStore& store, std::string key,
                        std::string text) {
  if (previous) {
    try {
      co_await *previous;
    } catch (...) {
    }
  }
  try {
    auto writing = store.write(std::move(key), std::move(text));
    co_await writing;
  } catch (...) {
    // The next save writes the whole document again.
  }
}

}  // namespace internal

namespace {

bool hasSlash(const std::string& s) { return s.find('/') != std::string::npos; }

void pushUnique(std::vector<std::string>& list, const std::string& item) {
  if (list.size() < kRecentLaunchIds && std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

// The non-empty texts of a JSON list that `keep` accepts, without repeats, the first 8.
template <class Keep>
std::vector<std::string> textsOf(const json::value* v, Keep keep) {
  std::vector<std::string> out;
  if (!v || !v->is_array()) return out;
  for (const json::value& item : v->as_array()) {
    if (!item.is_string()) continue;
    std::string text(item.as_string());
    if (!text.empty() && keep(text)) pushUnique(out, text);
  }
  return out;
}

json::array arrayOf(const std::vector<std::string>& list) {
  json::array out;
  for (const auto& s : list) out.emplace_back(s);
  return out;
}

json::object objectOf(const std::map<std::string, std::string>& map) {
  json::object out;
  for (const auto& [k, v] : map) out[k] = v;
  return out;
}

std::string trimmed(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

Future<void> AgentPreference::load() {
  if (!loadTask_) {
    loadTask_ = read();
    loadTask_->onComplete(lifetime_.guard([this] { loaded_ = true; }));
  }
  return *loadTask_;
}

Future<void> AgentPreference::whenLoaded() {
  auto loading = load();
  try {
    co_await lifetime_.guard(std::move(loading));
  } catch (...) {
  }
}

Future<void> AgentPreference::read() {
  const uint64_t g = generation_;
  try {
    auto reading = store_.read(kLegacyAgentEngineKey);
    std::optional<std::string> legacy = co_await lifetime_.guard(std::move(reading));
    if (generation_ == g && g == 0) {
      if (legacy && hasSlash(*legacy)) {
        corvane_ = legacy;
      } else {
        engine_ = legacy;
      }
    }
  } catch (...) {
  }
  try {
    auto reading = store_.read(kLegacyAgentRecentKey);
    std::optional<std::string> recent = co_await lifetime_.guard(std::move(reading));
    if (recent) {
      std::vector<std::string> lines;
      std::size_t start = 0;
      while (start <= recent->size()) {
        std::size_t end = recent->find('\n', start);
        if (end == std::string::npos) end = recent->size();
        std::string line = trimmed(std::string_view(*recent).substr(start, end - start));
        if (!line.empty()) lines.push_back(std::move(line));
        start = end + 1;
      }
      std::vector<std::string> agents;
      for (const auto& a : agents_) pushUnique(agents, a);
      for (const auto& l : lines)
        if (!hasSlash(l)) pushUnique(agents, l);
      std::vector<std::string> corvanes;
      for (const auto& c : corvanes_) pushUnique(corvanes, c);
      if (corvane_) pushUnique(corvanes, *corvane_);
      for (const auto& l : lines)
        if (hasSlash(l)) pushUnique(corvanes, l);
      agents_ = std::move(agents);
      corvanes_ = std::move(corvanes);
    }
  } catch (...) {
  }
  try {
    auto reading = store_.read(kAgentPreferencesKey);
    std::optional<std::string> text = co_await lifetime_.guard(std::move(reading));
    if (text && generation_ == g && g == 0) {
      json::value doc = json::parse(*text);
      if (const json::object* o = doc.if_object()) {
        if (const auto* e = o->if_contains("engine"); e && e->is_string() && !hasSlash(std::string(e->as_string())))
          engine_ = std::string(e->as_string());
        const auto* c = o->if_contains("corvane");
        corvane_ = c && c->is_string() && hasSlash(std::string(c->as_string()))
                       ? std::optional<std::string>(std::string(c->as_string()))
                       : std::nullopt;
        agents_ = textsOf(o->if_contains("agents"), [](const std::string& s) { return !hasSlash(s); });
        corvanes_ = textsOf(o->if_contains("corvanes"), [](const std::string& s) { return hasSlash(s); });
        if (const auto* ch = o->if_contains("choices"); ch && ch->is_array()) {
          choices_ = textsOf(ch, [](const std::string&) { return true; });
        } else {
          choices_.reset();
        }
        const auto* adv = o->if_contains("advancedOpen");
        advancedOpen_ = adv && adv->is_bool() && adv->as_bool();
        if (const auto* p = o->if_contains("permissionsByEngine"); p && p->is_object()) {
          for (const char* engine : {"claude", "codex", "cursor", "opencode"}) {
            const auto* mode = p->as_object().if_contains(engine);
            if (mode && mode->is_string() && engineOffersMode(engine, mode->as_string()))
              permissionsByEngine_[engine] = std::string(mode->as_string());
          }
        }
        if (const auto* m = o->if_contains("enginesByCorvane"); m && m->is_object()) {
          for (const auto& [k, v] : m->as_object()) {
            if (v.is_string() && !hasSlash(std::string(v.as_string())))
              enginesByCorvane_[std::string(k)] = std::string(v.as_string());
          }
        }
        const auto* launch = o->if_contains("successfulLaunch");
        successfulLaunch_ = launch ? LaunchSetup::fromJson(*launch) : std::nullopt;
        if (const auto* w = o->if_contains("successfulWorktree"); w && w->is_bool()) successfulWorktree_ = w->as_bool();
      }
    }
  } catch (...) {
  }
  if (!successfulLaunch_ && generation_ == g && g == 0) {
    std::optional<std::string> choice;
    for (const std::string& c : choices_.value_or(std::vector<std::string>{})) {
      if (c == "terminal" || isInternalLaunchCorvane(c)) continue;
      const auto& pool = hasSlash(c) ? corvanes_ : agents_;
      if (std::find(pool.begin(), pool.end(), c) != pool.end()) {
        choice = c;
        break;
      }
    }
    std::optional<std::string> engine;
    std::optional<std::string> corvaneId;
    if (choice && !hasSlash(*choice)) {
      engine = choice;
    } else {
      for (const auto& a : agents_) {
        if (a != "terminal") {
          engine = a;
          break;
        }
      }
      corvaneId = choice;
    }
    if (engine) successfulLaunch_ = LaunchSetup{.engine = *engine, .corvane = corvaneId, .permissionMode = "auto"};
  }
}

std::optional<std::string> AgentPreference::engineFor(const std::optional<std::string>& corvaneId) const {
  auto it = enginesByCorvane_.find(corvaneId.value_or(kNoCorvaneKey));
  return it == enginesByCorvane_.end() ? std::nullopt : std::optional<std::string>(it->second);
}

std::optional<std::string> AgentPreference::permissionModeFor(const std::string& engine) const {
  auto it = permissionsByEngine_.find(engine);
  return it == permissionsByEngine_.end() ? std::nullopt : std::optional<std::string>(it->second);
}

std::vector<std::string> AgentPreference::recentChoices() const {
  if (choices_) return *choices_;
  std::vector<std::string> out;
  if (corvane_) {
    pushUnique(out, *corvane_);
  } else if (engine_) {
    pushUnique(out, *engine_);
  }
  for (const auto& c : corvanes_) pushUnique(out, c);
  for (const auto& a : agents_) pushUnique(out, a);
  return out;
}

Future<void> AgentPreference::save() {
  json::object o;
  o["engine"] = engine_ ? json::value(*engine_) : json::value(nullptr);
  o["corvane"] = corvane_ ? json::value(*corvane_) : json::value(nullptr);
  o["agents"] = arrayOf(agents_);
  o["corvanes"] = arrayOf(corvanes_);
  o["choices"] = arrayOf(recentChoices());
  o["enginesByCorvane"] = objectOf(enginesByCorvane_);
  o["advancedOpen"] = advancedOpen_;
  o["permissionsByEngine"] = objectOf(permissionsByEngine_);
  if (successfulLaunch_) o["successfulLaunch"] = successfulLaunch_->toJson();
  if (successfulWorktree_) o["successfulWorktree"] = *successfulWorktree_;
  Future<void> queued = internal::writeAfter(saveChain_, store_, kAgentPreferencesKey, json::serialize(o));
  saveChain_ = queued;
  return queued;
}

Future<void> AgentPreference::selectLaunch(std::string engine, std::optional<std::string> corvaneId) {
  auto loading = whenLoaded();
  co_await lifetime_.guard(std::move(loading));
  ++generation_;
  enginesByCorvane_[corvaneId.value_or(kNoCorvaneKey)] = engine;
  engine_ = std::move(engine);
  corvane_ = std::move(corvaneId);
  auto saving = save();
  co_await lifetime_.guard(std::move(saving));
}

Future<void> AgentPreference::setAdvanced(bool open) {
  auto loading = whenLoaded();
  co_await lifetime_.guard(std::move(loading));
  advancedOpen_ = open;
  ++generation_;
  auto saving = save();
  co_await lifetime_.guard(std::move(saving));
}

Future<void> AgentPreference::selectPermissionMode(std::string engine, std::string modeId) {
  if (!engineOffersMode(engine, modeId)) co_return;
  auto loading = whenLoaded();
  co_await lifetime_.guard(std::move(loading));
  permissionsByEngine_[engine] = modeId;
  ++generation_;
  auto saving = save();
  co_await lifetime_.guard(std::move(saving));
}

Future<void> AgentPreference::remember(std::string engine, std::optional<std::string> corvaneId, LaunchSetup setup,
                                       std::optional<bool> worktree) {
  if (!loaded_) {
    auto loading = whenLoaded();
    co_await lifetime_.guard(std::move(loading));
  }
  if (hasSlash(engine)) {
    corvaneId = engine;
    engine = engine_.value_or("");
  }
  if (isInternalLaunchCorvane(corvaneId)) co_return;
  ++generation_;
  if (!engine.empty() && engine != "terminal") {
    successfulLaunch_ = std::move(setup);
    if (worktree) successfulWorktree_ = worktree;
  }
  std::vector<std::string> choices;
  if (const std::string& first = corvaneId ? *corvaneId : engine; !first.empty()) pushUnique(choices, first);
  for (const auto& c : recentChoices()) pushUnique(choices, c);
  choices_ = std::move(choices);
  corvane_ = corvaneId;
  if (!engine.empty()) {
    engine_ = engine;
    enginesByCorvane_[corvaneId.value_or(kNoCorvaneKey)] = engine;
    std::vector<std::string> agents{engine};
    for (const auto& a : agents_)
      if (a != engine) pushUnique(agents, a);
    agents_ = std::move(agents);
  }
  if (corvaneId) {
    std::vector<std::string> corvanes{*corvaneId};
    for (const auto& c : corvanes_)
      if (c != *corvaneId) pushUnique(corvanes, c);
    corvanes_ = std::move(corvanes);
  }
  auto saving = save();
  co_await lifetime_.guard(std::move(saving));
}

}  // namespace corvane
