#include "app/core/corvane_catalog.h"

#include <map>
#include <utility>

namespace corvane {

namespace {

struct Alias {
  std::string_view from;
  std::string_view to;
};

constexpr Alias kAliases[] = {
    {"local/local-llm", "ombrix/local-llm"},
    {"local/local-vision", "ombrix/local-vision"},
    {"local/local-speech", "ombrix/local-speech"},
    {"ombrix/code", "ombrix/coder"},
    {"ombrix/coding", "ombrix/coder"},
    {"ombrix/developer", "ombrix/coder"},
    {"ombrix/pcb", "ombrix/board-designer"},
    {"ombrix/pcb-designer", "ombrix/board-designer"},
    {"ombrix/review", "ombrix/reviewer"},
    {"ombrix/cad", "ombrix/cad-studio"},
};

struct BuiltIn {
  std::string_view id;
  std::string_view category;
  std::string_view name;
};

constexpr BuiltIn kBuiltIns[] = {
    {"ombrix/coder", "Essentials", "Coder"},
    {"ombrix/reviewer", "Essentials", "Reviewer"},
    {"ombrix/board-designer", "PCB", "Board Designer"},
    {"ombrix/board-router", "PCB", "Board Router"},
    {"ombrix/compute-grid", "Compute", "Compute Grid"},
    {"ombrix/local-llm", "Local AI", "Local LLM"},
    {"ombrix/local-vision", "Local AI", "Local Vision"},
    {"ombrix/local-speech", "Local AI", "Local Speech"},
    {"ombrix/cad-studio", "CAD", "CAD Studio"},
};

std::string canonicalOf(std::string_view id) {
  for (const Alias& a : kAliases)
    if (a.from == id) return std::string(a.to);
  return std::string(id);
}

const BuiltIn* builtInOf(std::string_view canonical) {
  for (const BuiltIn& b : kBuiltIns)
    if (b.id == canonical) return &b;
  return nullptr;
}

const WylEntry* pickForOperation(const std::vector<const WylEntry*>& kept, const std::string& k) {
  for (const WylEntry* e : kept)
    if (e->id == k && e->installed) return e;
  for (const WylEntry* e : kept)
    if (e->installed) return e;
  for (const WylEntry* e : kept)
    if (e->id == k) return e;
  return kept.empty() ? nullptr : kept.front();
}

}  // namespace

std::optional<std::string> canonicalCorvaneId(const std::optional<std::string>& id) {
  if (!id) return std::nullopt;
  return canonicalOf(*id);
}

std::string currentCorvaneName(std::string_view id, std::string fallback) {
  const BuiltIn* b = builtInOf(canonicalOf(id));
  return b ? std::string(b->name) : std::move(fallback);
}

const WylEntry* corvaneForOperation(const std::vector<WylEntry>& entries, std::string_view operationId) {
  const std::string k = canonicalOf(operationId);
  std::vector<const WylEntry*> kept;
  for (const WylEntry& e : entries)
    if (canonicalOf(e.id) == k) kept.push_back(&e);
  return pickForOperation(kept, k);
}

std::vector<WylEntry> currentCorvaneCatalog(const std::vector<WylEntry>& entries) {
  std::vector<std::pair<std::string, std::vector<const WylEntry*>>> groups;
  std::map<std::string, std::size_t> indexOf;
  for (const WylEntry& e : entries) {
    std::string k = canonicalOf(e.id);
    auto [it, fresh] = indexOf.try_emplace(k, groups.size());
    if (fresh) groups.emplace_back(k, std::vector<const WylEntry*>{});
    groups[it->second].second.push_back(&e);
  }
  std::vector<WylEntry> out;
  for (const auto& [k, group] : groups) {
    const WylEntry* face = group.front();
    for (const WylEntry* e : group) {
      if (e->id == k) {
        face = e;
        break;
      }
    }
    const WylEntry* op = pickForOperation(group, k);
    WylEntry m = *face;
    m.id = k;
    if (const BuiltIn* b = builtInOf(k)) {
      m.name = std::string(b->name);
      m.category = std::string(b->category);
    }
    m.installed = op->installed;
    m.linked = op->linked;
    m.installedCommit = op->installedCommit;
    m.availableCommit = op->availableCommit;
    m.updateAvailable = op->updateAvailable;
    const WylEntry* engineSource = op->installed ? op : face;
    m.engine = engineSource->engine;
    m.engines = engineSource->engines;
    m.viewer = engineSource->viewer;
    m.viewerUse = engineSource->viewerUse;
    m.tier = engineSource->tier;
    m.unverified = op->unverified || face->unverified;
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace corvane
