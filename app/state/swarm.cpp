#include "app/state/swarm.h"

#include <algorithm>

#include "app/core/agent.h"
#include "app/core/text_units.h"

namespace corvane {

namespace {

constexpr std::string_view kPlaceholderNames[] = {"New Swarm",   "New swarm", "New tab",     "New Tab",
                                                  "New Corvane", "New Agent", "Untitled Tab"};
constexpr char kUntitledPane[] = "Untitled Pane";
constexpr std::size_t kProjectHexDigits = 24;

bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

std::string countPrefix(int n) { return std::to_string(n) + ":"; }

}  // namespace

Swarm::Swarm(std::string id, std::string kind, bool isNewTabPage, std::string name, std::optional<bool> custom)
    : id(std::move(id)), kind(std::move(kind)), isNewTabPage(isNewTabPage) {
  if (custom) {
    nameIsCustom = *custom;
  } else {
    bool ownName = (this->kind == kStoreTabKind && name == kStoreTabName) ||
                   (this->kind == kCompanionsTabKind && name == kCompanionsTabName) ||
                   (this->kind == kDevicesTabKind && name == kDevicesTabName);
    nameIsCustom = !(normalizeName(name) == kNewTabName || ownName);
  }
  this->name = custom == true ? std::move(name) : normalizeName(name);
}

std::string Swarm::normalizeName(std::string_view name) {
  for (std::string_view placeholder : kPlaceholderNames) {
    if (name == placeholder) return kNewTabName;
  }
  if (isAutomaticCorvaneName(name)) return kNewTabName;
  return std::string(name);
}

std::string Swarm::titleFor(const Agent* agent) {
  if (agent && agent->project) {
    std::string label(trimWhiteSpace(agent->project->label()));
    if (!label.empty()) return label;
  }
  if (agent) {
    std::string shown = agent->displayName();
    if (shown != kUntitledPane) return shown;
  }
  return kNewTabName;
}

bool Swarm::isProjectTabId(std::string_view id) {
  constexpr std::string_view prefix = "project-";
  if (id.substr(0, prefix.size()) != prefix) return false;
  id.remove_prefix(prefix.size());
  if (id.size() < kProjectHexDigits) return false;
  for (std::size_t i = 0; i < kProjectHexDigits; ++i) {
    if (!isLowerHex(id[i])) return false;
  }
  id.remove_prefix(kProjectHexDigits);
  if (id.empty()) return true;
  if (id.front() != '-' || id.size() < 2) return false;
  id.remove_prefix(1);
  if (!std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  // One digit of 2 to 9, or several without a leading zero.
  return id.size() == 1 ? id[0] >= '2' : id[0] != '0';
}

bool Swarm::isEmptyStarter() const {
  return kind != kSuperTabKind && name == kNewTabName && panes.empty() && presets.empty();
}

bool Swarm::isBlankNewTab() const {
  bool blankKind = kind == kCorvaneTabKind || (kind == kSuperTabKind && !superTabId);
  return isNewTabPage && blankKind && panes.empty() && presets.empty();
}

bool Swarm::isUtility() const {
  return kind == kStoreTabKind || kind == kCompanionsTabKind || kind == kDevicesTabKind;
}

bool Swarm::holds(const TerminalPane& pane) const {
  return std::any_of(panes.begin(), panes.end(), [&](const TerminalPanePtr& p) { return p.get() == &pane; });
}

TerminalPanePtr Swarm::paneById(int paneId) const {
  for (const TerminalPanePtr& p : panes) {
    if (p->id == paneId) return p;
  }
  return nullptr;
}

PaneArrangementPtr Swarm::arrangement(std::string_view key) const {
  for (const auto& [k, a] : arrangements) {
    if (k == key) return a;
  }
  return nullptr;
}

PaneArrangementPtr Swarm::manualLayout() const { return arrangement(countPrefix(static_cast<int>(panes.size())) + "manual"); }

std::vector<TerminalPanePtr> Swarm::panesInReadingOrder() const {
  std::vector<TerminalPanePtr> copy = panes;
  PaneArrangementPtr shape = arranged && arranged->size() == panes.size() ? arranged : manualLayout();
  if (!shape || shape->size() != panes.size()) return copy;
  std::vector<std::size_t> order(panes.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto& rects = shape->rects();
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (rects[a].top != rects[b].top) return rects[a].top < rects[b].top;
    return rects[a].left < rects[b].left;
  });
  std::vector<TerminalPanePtr> out;
  out.reserve(order.size());
  for (std::size_t i : order) out.push_back(copy[i]);
  return out;
}

void Swarm::savePaneSizes(const std::string& key, PaneArrangementPtr value) {
  for (auto& [k, a] : arrangements) {
    if (k == key) {
      a = std::move(value);
      return;
    }
  }
  arrangements.emplace_back(key, std::move(value));
  while (arrangements.size() > kMaxTabArrangements) arrangements.erase(arrangements.begin());
}

void Swarm::dropArrangementsFor(int n) {
  std::string prefix = countPrefix(n);
  std::erase_if(arrangements, [&](const auto& entry) { return entry.first.rfind(prefix, 0) == 0; });
}

void Swarm::remove(const TerminalPanePtr& pane) {
  if (!pane || !holds(*pane)) return;
  PaneArrangementPtr manual = manualLayout();
  panes = panesInReadingOrder();
  auto at = std::find(panes.begin(), panes.end(), pane);
  auto index = static_cast<std::size_t>(at - panes.begin());
  panes.erase(at);
  int n = static_cast<int>(panes.size());
  // By value: a restored tab holds a copy of the viewer shape, not the constant.
  if (n == 1 && manual && manual->sameRects(*PaneArrangement::viewerBesideTerminal())) {
    std::erase_if(arrangements, [](const auto& entry) { return entry.first == "2:manual"; });
  }
  presets.erase(n);
  dropArrangementsFor(n);
  pinnedSlots.erase(pane->id);
  for (auto& [paneId, slot] : pinnedSlots) {
    const auto id = paneId;
    auto it = std::find_if(panes.begin(), panes.end(), [&](const TerminalPanePtr& p) { return p->id == id; });
    slot = it == panes.end() ? -1 : static_cast<int>(it - panes.begin());
  }
  arranged = nullptr;
  arrangedKey.reset();
  minTileFraction.reset();
  gridColumns.reset();
  if (focusedPaneId == pane->id) {
    if (panes.empty()) {
      focusedPaneId.reset();
    } else {
      focusedPaneId = panes[std::min(index, panes.size() - 1)]->id;
    }
  }
  if (zoomedPaneId == pane->id) zoomedPaneId.reset();
  if (previousPaneId == pane->id) previousPaneId.reset();
}

boost::json::object Swarm::toJson() const {
  boost::json::object out;
  out["id"] = id;
  out["name"] = name;
  if (nameIsCustom) out["nameIsCustom"] = true;
  if (isNewTabPage) out["newTabPage"] = true;
  if (titleMachineId) out["titleMachineId"] = *titleMachineId;
  if (titleAgentId) out["titleAgentId"] = *titleAgentId;
  if (kind != kCorvaneTabKind) out["kind"] = kind;
  if (superTabId) out["superTabId"] = *superTabId;
  if (kind == kOrchestratorTabKind && orchestratorId && orchestratorMachineId) {
    out["orchestratorId"] = *orchestratorId;
    out["orchestratorMachineId"] = *orchestratorMachineId;
  }
  std::vector<TerminalPanePtr> saved;
  if (kind != kCompanionsTabKind) {
    for (const TerminalPanePtr& p : panes) {
      if (p->showsAgent()) saved.push_back(p);
    }
  }
  auto indexOf = [&](const std::optional<int>& paneId) -> int64_t {
    if (!paneId) return -1;
    for (std::size_t i = 0; i < saved.size(); ++i) {
      if (saved[i]->id == *paneId) return static_cast<int64_t>(i);
    }
    return -1;
  };
  out["focus"] = indexOf(focusedPaneId);
  out["previousFocus"] = indexOf(previousPaneId);
  out["zoom"] = indexOf(zoomedPaneId);
  boost::json::object presetsJson;
  for (const auto& [count, preset] : presets) presetsJson[std::to_string(count)] = panePresetId(preset);
  out["presets"] = std::move(presetsJson);
  if (!arrangements.empty()) {
    boost::json::object sizes;
    for (const auto& [key, a] : arrangements) sizes[key] = a->toJson();
    out["paneSizes"] = std::move(sizes);
  }
  boost::json::array panesJson;
  for (const TerminalPanePtr& p : saved) {
    boost::json::object entry;
    entry["machineId"] = p->machineId;
    entry["agentId"] = *p->agentId;
    entry["composerVisible"] = p->composerVisible;
    if (auto slot = pinnedSlots.find(p->id); slot != pinnedSlots.end()) entry["pinnedSlot"] = slot->second;
    panesJson.push_back(std::move(entry));
  }
  out["panes"] = std::move(panesJson);
  return out;
}

}  // namespace corvane
