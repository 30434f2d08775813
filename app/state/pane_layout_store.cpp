#include "app/state/pane_layout_store.h"

#include <algorithm>
#include <set>

#include "app/core/json_rules.h"
#include "app/core/text_units.h"

namespace corvane {

namespace {

using boost::json::array;
using boost::json::object;
using boost::json::value;
namespace jr = json_rules;

constexpr std::size_t kMaxMonitored = 4096;
constexpr std::size_t kMaxMonitoredIdUnits = 256;
constexpr std::size_t kMaxRecentItems = 64;
constexpr std::size_t kMaxRecentItemUnits = 520;
constexpr std::size_t kMaxLegacyEntries = 9;
constexpr int kMinLegacyCount = 2;
constexpr int kMaxLegacyCount = 9;
constexpr int kMinSavedCount = 2;
constexpr int kMaxSavedCount = 64;
constexpr std::size_t kSuperTabIdDigits = 24;
constexpr std::size_t kOrchestratorIdDigits = 32;
constexpr char kRecentAgentPrefix[] = "agent:";

std::optional<value> parseJson(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  boost::system::error_code ec;
  value v = boost::json::parse(*text, ec);
  if (ec) return std::nullopt;
  return v;
}

Future<std::optional<value>> readJson(LocalKeyValueStore& store, std::string key) {
  try {
    auto pending = store.read(std::move(key));
    std::optional<std::string> text = co_await pending;
    co_return parseJson(text);
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

// The text under `key`; none when missing, empty or unreadable.
Future<std::optional<std::string>> readNonEmpty(LocalKeyValueStore& store, std::string key) {
  try {
    auto pending = store.read(std::move(key));
    std::optional<std::string> text = co_await pending;
    if (!text || text->empty()) co_return std::nullopt;
    co_return text;
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

Future<void> writeIgnoringFailure(LocalKeyValueStore& store, std::string key, std::string text) {
  try {
    auto pending = store.write(std::move(key), std::move(text));
    co_await pending;
  } catch (const std::exception&) {
  }
}

std::optional<std::string> lowerHexId(const value& v, std::size_t digits) {
  const boost::json::string* s = v.if_string();
  if (!s || s->size() != digits) return std::nullopt;
  for (char c : *s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  return std::string(*s);
}

std::optional<int> parseCount(std::string_view key) {
  if (key.empty() || key.size() > 9) return std::nullopt;
  int n = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

bool isText(const value& v, std::string_view text) {
  const boost::json::string* s = v.if_string();
  return s && *s == text;
}

std::string kindOf(const object& tab) {
  const value& kind = jr::field(tab, "kind");
  const value& panes = jr::field(tab, "panes");
  if (isText(kind, kStoreTabKind)) return kStoreTabKind;
  // Only a tab saved without a kind (the oldest documents) is recognised
  // as the store by its name; a hosted Swarm of that name stays hosted.
  if (kind.is_null() && isText(jr::field(tab, "name"), kStoreTabName) && panes.is_array() && panes.as_array().empty()) {
    return kStoreTabKind;
  }
  for (const char* known : {kDevicesTabKind, kCompanionsTabKind, kSuperTabKind, kOrchestratorTabKind}) {
    if (isText(kind, known)) return known;
  }
  return kCorvaneTabKind;
}

std::string defaultNameOf(const std::string& kind) {
  if (kind == kStoreTabKind) return kStoreTabName;
  if (kind == kCompanionsTabKind) return kCompanionsTabName;
  if (kind == kDevicesTabKind) return kDevicesTabName;
  return kNewTabName;
}

std::optional<int64_t> indexValue(const value& v) { return jr::integerIn(v, 0, jr::kMaxSafeInteger - 1); }

}  // namespace

std::optional<PaneLayoutEntry> PaneLayoutEntry::fromJson(const value& v) {
  const object* o = v.if_object();
  if (!o) return std::nullopt;
  auto machineId = jr::nonEmptyString(jr::field(*o, "machineId"));
  auto agentId = jr::nonEmptyString(jr::field(*o, "agentId"));
  if (!machineId || !agentId) return std::nullopt;
  PaneLayoutEntry entry{*machineId, *agentId, jr::flag(jr::field(*o, "composerVisible")).value_or(false), {}};
  if (auto slot = jr::integerIn(jr::field(*o, "pinnedSlot"), 0, INT32_MAX)) entry.pinnedSlot = static_cast<int>(*slot);
  return entry;
}

std::map<int, PanePreset> readSavedPresets(const value& v, int minCount, int maxCount) {
  std::map<int, PanePreset> out;
  const object* o = v.if_object();
  if (!o) return out;
  for (const auto& entry : *o) {
    auto count = parseCount(entry.key());
    if (!count || *count < minCount || *count > maxCount) continue;
    const boost::json::string* id = entry.value().if_string();
    if (!id) continue;
    auto preset = panePresetById(*id);
    if (preset && supportsCount(*preset, *count)) out.emplace(*count, *preset);
  }
  return out;
}

std::optional<SavedTab> readSavedTab(const value& v, bool viewerDevice) {
  const object* o = v.if_object();
  if (!o) return std::nullopt;
  auto id = jr::nonEmptyString(jr::field(*o, "id"));
  const array* panes = jr::field(*o, "panes").if_array();
  if (!id || !panes) return std::nullopt;
  std::string kind = kindOf(*o);
  if (viewerDevice && kind == kDevicesTabKind) return std::nullopt;

  std::string name = kNewTabName;
  if (auto stored = jr::anyString(jr::field(*o, "name")); stored && !trimWhiteSpace(*stored).empty()) {
    name = std::string(cutUtf16(*stored, kMaxTabNameUnits));
  }
  bool savedCustom = jr::isTrue(jr::field(*o, "nameIsCustom"));
  auto tab = std::make_shared<Swarm>(*id, kind, jr::isTrue(jr::field(*o, "newTabPage")), name,
                                     savedCustom ? std::optional<bool>(true) : std::nullopt);
  tab->superTabId = lowerHexId(jr::field(*o, "superTabId"), kSuperTabIdDigits);
  tab->orchestratorId = lowerHexId(jr::field(*o, "orchestratorId"), kOrchestratorIdDigits);
  tab->orchestratorMachineId = jr::anyString(jr::field(*o, "orchestratorMachineId"));
  tab->titleMachineId = jr::anyString(jr::field(*o, "titleMachineId"));
  tab->titleAgentId = jr::anyString(jr::field(*o, "titleAgentId"));
  if (savedCustom) {
    tab->nameIsCustom = true;
  } else if (tab->titleAgentId) {
    tab->nameIsCustom = false;
  } else {
    tab->nameIsCustom = tab->name != defaultNameOf(kind);
  }

  SavedTab saved{tab, {}, indexValue(jr::field(*o, "focus")), indexValue(jr::field(*o, "previousFocus")),
                 indexValue(jr::field(*o, "zoom"))};
  if (kind != kCompanionsTabKind && kind != kDevicesTabKind) {
    saved.entries = jr::listOf(*panes, kMaxSavedTabPanes, PaneLayoutEntry::fromJson);
  }
  tab->presets = readSavedPresets(jr::field(*o, "presets"), kMinSavedCount, kMaxSavedCount);
  for (auto& [key, arrangement] : PaneArrangement::readSaved(jr::field(*o, "paneSizes"))) {
    tab->savePaneSizes(key, std::move(arrangement));
  }
  return saved;
}

Future<std::optional<std::string>> PaneLayoutStore::loadLocalMachineId() {
  return readNonEmpty(document_, kLocalMachineIdKey);
}

Future<void> PaneLayoutStore::saveLocalMachineId(std::string id) {
  return writeIgnoringFailure(document_, kLocalMachineIdKey, std::move(id));
}

Future<std::optional<std::string>> PaneLayoutStore::loadMachineProfile() {
  return readNonEmpty(document_, kMachineProfileKey);
}

Future<void> PaneLayoutStore::saveMachineProfile(std::optional<std::string> profile) {
  return writeIgnoringFailure(document_, kMachineProfileKey, profile.value_or(""));
}

Future<std::optional<object>> PaneLayoutStore::loadSwarms() {
  auto reading = readJson(document_, kSwarmLayoutKey);
  std::optional<value> doc = co_await reading;
  if (!doc || !doc->is_object()) co_return std::nullopt;
  object& o = doc->as_object();
  if (jr::integerIn(jr::field(o, "version"), 1, 1) != 1 || !jr::field(o, "swarms").is_array()) co_return std::nullopt;
  co_return std::move(o);
}

bool PaneLayoutStore::restorableFor(const object& document, const std::optional<std::string>& userId) {
  const boost::json::string* owner = jr::field(document, "owner").if_string();
  return !(owner && userId && *owner != *userId);
}

Future<std::vector<CorvaneRef>> PaneLayoutStore::loadMonitorCorvanes(std::optional<object> document) {
  std::vector<CorvaneRef> out;
  if (document) {
    if (const array* items = jr::field(*document, "monitorCorvanes").if_array()) {
      std::size_t looked = 0;
      for (const value& item : *items) {
        if (looked++ == kMaxMonitored) break;
        const array* pair = item.if_array();
        if (!pair || pair->size() != 2) continue;
        auto machine = jr::anyString((*pair)[0]);
        auto agent = jr::anyString((*pair)[1]);
        if (!machine || !agent || utf16Length(*machine) > kMaxMonitoredIdUnits ||
            utf16Length(*agent) > kMaxMonitoredIdUnits) {
          continue;
        }
        out.emplace_back(std::move(*machine), std::move(*agent));
      }
      co_return out;
    }
  }
  auto reading = readJson(document_, kRecentItemsKey);
  std::optional<value> recent = co_await reading;
  const array* items = recent ? recent->if_array() : nullptr;
  if (!items) co_return out;
  std::size_t looked = 0;
  for (const value& item : *items) {
    if (looked++ == kMaxRecentItems) break;
    const boost::json::string* text = item.if_string();
    if (!text || utf16Length(*text) > kMaxRecentItemUnits) continue;
    std::string_view rest(*text);
    if (rest.substr(0, sizeof kRecentAgentPrefix - 1) != kRecentAgentPrefix) continue;
    rest.remove_prefix(sizeof kRecentAgentPrefix - 1);
    auto nul = rest.find('\0');
    if (nul == std::string_view::npos || rest.find('\0', nul + 1) != std::string_view::npos) continue;
    out.emplace_back(std::string(rest.substr(0, nul)), std::string(rest.substr(nul + 1)));
  }
  co_return out;
}

Future<void> PaneLayoutStore::saveSwarms(const std::vector<SwarmPtr>& tabs, const std::string& activeId,
                                         const std::vector<CorvaneRef>& monitored,
                                         const std::optional<std::string>& owner) {
  std::string text;
  try {
    object doc;
    doc["version"] = 1;
    if (owner) doc["owner"] = *owner;
    doc["activeId"] = activeId;
    array swarms;
    for (const SwarmPtr& tab : tabs) swarms.push_back(tab->toJson());
    doc["swarms"] = std::move(swarms);
    array pairs;
    for (const auto& [machine, agent] : monitored) pairs.push_back(array{value(machine), value(agent)});
    doc["monitorCorvanes"] = std::move(pairs);
    text = boost::json::serialize(doc);
  } catch (const std::exception&) {
    return readyVoid();
  }
  pendingSwarmSnapshot_ = std::move(text);
  if (swarmDrain_) return swarmDrain_->future();
  swarmDrain_.emplace();
  Future<void> done = swarmDrain_->future();
  drainSwarmSnapshots().ignore();
  return done;
}

Future<void> PaneLayoutStore::drainSwarmSnapshots() {
  while (pendingSwarmSnapshot_) {
    std::string text = std::move(*pendingSwarmSnapshot_);
    pendingSwarmSnapshot_.reset();
    auto writing = writeIgnoringFailure(document_, kSwarmLayoutKey, std::move(text));
    co_await writing;
  }
  Completer<void> done = std::move(*swarmDrain_);
  swarmDrain_.reset();
  done.complete();
}

Future<void> PaneLayoutStore::flushSwarms() { return swarmDrain_ ? swarmDrain_->future() : readyVoid(); }

Future<bool> PaneLayoutStore::rekeyMachine(bool dropOthers, std::string from, std::string to) {
  auto flushing = flushSwarms();
  co_await flushing;
  auto loading = loadSwarms();
  std::optional<object> doc = co_await loading;
  if (!doc) co_return true;
  bool changed = false;
  for (value& tabValue : (*doc)["swarms"].as_array()) {
    object* tab = tabValue.if_object();
    if (!tab) continue;
    array* panes = (*tab)["panes"].if_array();
    if (!panes) continue;
    array rekeyed;
    for (value& pane : *panes) {
      object* entry = pane.if_object();
      if (!entry) continue;
      const value& machine = jr::field(*entry, "machineId");
      if (isText(machine, from)) {
        object copy = *entry;
        copy["machineId"] = to;
        if (from != to) changed = true;
        rekeyed.push_back(std::move(copy));
      } else if (!dropOthers || isText(machine, to)) {
        rekeyed.push_back(std::move(pane));
      } else {
        changed = true;
      }
    }
    (*tab)["panes"] = std::move(rekeyed);
  }
  if (!changed) co_return true;
  try {
    auto writing = document_.write(kSwarmLayoutKey, boost::json::serialize(*doc));
    co_await writing;
    co_return true;
  } catch (const std::exception&) {
    co_return false;
  }
}

Future<std::vector<PaneLayoutEntry>> PaneLayoutStore::load() {
  auto reading = readJson(document_, kLegacyPaneLayoutKey);
  std::optional<value> list = co_await reading;
  std::vector<PaneLayoutEntry> out;
  const array* items = list ? list->if_array() : nullptr;
  if (!items) co_return out;
  std::set<CorvaneRef> taken;
  for (const value& item : *items) {
    if (out.size() == kMaxLegacyEntries) break;
    auto entry = PaneLayoutEntry::fromJson(item);
    if (!entry || !taken.emplace(entry->machineId, entry->agentId).second) continue;
    out.push_back(std::move(*entry));
  }
  co_return out;
}

Future<std::map<int, PanePreset>> PaneLayoutStore::loadPresets() {
  auto reading = readJson(document_, kLegacyPanePresetsKey);
  std::optional<value> presets = co_await reading;
  co_return presets ? readSavedPresets(*presets, kMinLegacyCount, kMaxLegacyCount) : std::map<int, PanePreset>{};
}

bool swarmMatchesMachineProfile(const Swarm& tab, const std::optional<std::string>& profile) {
  if (!profile || profile->empty() || tab.isUtility() || tab.kind == kSuperTabKind) return true;
  bool anyMachine = false;
  for (const TerminalPanePtr& pane : tab.panes) {
    if (pane->machineId.empty()) continue;
    anyMachine = true;
    if (pane->machineId != *profile) return false;
  }
  if (anyMachine) return true;
  std::optional<std::string> machine;
  if (tab.orchestratorMachineId && !tab.orchestratorMachineId->empty()) {
    machine = tab.orchestratorMachineId;
  } else if (tab.titleMachineId && !tab.titleMachineId->empty()) {
    machine = tab.titleMachineId;
  }
  return !machine || *machine == *profile;
}

bool swarmNamesAMachine(const Swarm& tab) {
  if (tab.isUtility() || tab.kind == kSuperTabKind) return false;
  bool paneMachine = std::any_of(tab.panes.begin(), tab.panes.end(),
                                 [](const TerminalPanePtr& p) { return !p->machineId.empty(); });
  return paneMachine || (tab.orchestratorMachineId && !tab.orchestratorMachineId->empty()) ||
         (tab.titleMachineId && !tab.titleMachineId->empty());
}

std::vector<SwarmPtr> swarmsForMachineProfile(const std::vector<SwarmPtr>& tabs,
                                              const std::optional<std::string>& profile) {
  std::vector<SwarmPtr> matching;
  for (const SwarmPtr& tab : tabs) {
    if (swarmMatchesMachineProfile(*tab, profile)) matching.push_back(tab);
  }
  bool anyNamed = std::any_of(matching.begin(), matching.end(), [](const SwarmPtr& t) { return swarmNamesAMachine(*t); });
  return anyNamed ? matching : tabs;
}

std::optional<std::string> profileNeighborId(const std::vector<SwarmPtr>& tabs,
                                             const std::optional<std::string>& profile, std::size_t position) {
  std::optional<std::string> before;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (!swarmMatchesMachineProfile(*tabs[i], profile)) continue;
    if (i >= position) return tabs[i]->id;
    before = tabs[i]->id;
  }
  return before;
}

}  // namespace corvane
