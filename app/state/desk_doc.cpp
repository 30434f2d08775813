#include "app/state/desk_doc.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>

#include "app/core/secure_random.h"
#include "app/core/text_units.h"

namespace corvane {

namespace {

using boost::json::array;
using boost::json::object;
using boost::json::value;

constexpr std::size_t kDeskIdBytes = 16;
constexpr std::size_t kDeskIdDigits = 32;
constexpr std::size_t kSharedTabIdDigits = 24;

const value& member(const object& o, std::string_view key) {
  static const value none;
  auto it = o.find(key);
  return it == o.end() ? none : it->value();
}

std::optional<std::string> nonEmptyText(const value& v) {
  const boost::json::string* s = v.if_string();
  if (!s || s->empty()) return std::nullopt;
  return std::string(*s);
}

bool isLowerHexOf(std::string_view id, std::size_t digits) {
  return id.size() == digits &&
         std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

void appendCanonical(std::string& out, const value& v) {
  switch (v.kind()) {
    case boost::json::kind::object: {
      std::vector<std::pair<std::u16string, const boost::json::key_value_pair*>> keys;
      for (const auto& entry : v.get_object()) keys.emplace_back(utf16Units(entry.key()), &entry);
      std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      out += '{';
      for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i) out += ',';
        out += keys[i].second->key();
        out += ':';
        appendCanonical(out, keys[i].second->value());
      }
      out += '}';
      break;
    }
    case boost::json::kind::array: {
      out += '[';
      const array& items = v.get_array();
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ',';
        appendCanonical(out, items[i]);
      }
      out += ']';
      break;
    }
    case boost::json::kind::string: out += v.get_string(); break;
    case boost::json::kind::double_: {
      char buf[64];
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v.get_double());
      std::string_view text(buf, static_cast<std::size_t>(end - buf));
      out += text;
      if (std::isfinite(v.get_double()) && text.find_first_of(".e") == std::string_view::npos) out += ".0";
      break;
    }
    case boost::json::kind::int64: out += std::to_string(v.get_int64()); break;
    case boost::json::kind::uint64: out += std::to_string(v.get_uint64()); break;
    case boost::json::kind::bool_: out += v.get_bool() ? "true" : "false"; break;
    case boost::json::kind::null: out += "null"; break;
  }
}

std::optional<std::size_t> indexFrom(const object& op, std::size_t length) {
  const value& index = member(op, "index");
  if (index.is_int64()) return static_cast<std::size_t>(std::clamp<int64_t>(index.get_int64(), 0, static_cast<int64_t>(length)));
  if (index.is_uint64()) return std::min<std::size_t>(index.get_uint64(), length);
  return std::nullopt;
}

template <class T>
void insertAt(std::vector<T>& list, const object& op, T item) {
  std::size_t at = indexFrom(op, list.size()).value_or(list.size());
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
}

object paneOp(const char* name, const std::string& tabId, const DeskPaneRef& pane) {
  return object{{"op", name}, {"tabId", tabId}, {"machineId", pane.machineId}, {"agentId", pane.agentId}};
}

DeskTab* tabNamed(std::vector<DeskTab>& tabs, const value& id) {
  const boost::json::string* s = id.if_string();
  if (!s) return nullptr;
  for (DeskTab& t : tabs) {
    if (t.id == *s) return &t;
  }
  return nullptr;
}

std::vector<std::string> keysOf(const std::vector<DeskPaneRef>& panes) {
  std::vector<std::string> keys;
  for (const DeskPaneRef& p : panes) keys.push_back(p.key());
  return keys;
}

bool contains(const std::vector<std::string>& keys, const std::string& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

std::string DeskPaneRef::key() const {
  std::string k = machineId;
  k += '\0';
  k += agentId;
  return k;
}

std::optional<DeskPaneRef> DeskPaneRef::fromJson(const value& v) {
  const object* o = v.if_object();
  if (!o) return std::nullopt;
  auto machineId = nonEmptyText(member(*o, "machineId"));
  auto agentId = nonEmptyText(member(*o, "agentId"));
  if (!machineId || !agentId) return std::nullopt;
  return DeskPaneRef{*machineId, *agentId};
}

object DeskPaneRef::toJson() const { return object{{"machineId", machineId}, {"agentId", agentId}}; }

std::optional<DeskLayout> DeskLayout::fromJson(const value& v) {
  const object* o = v.if_object();
  if (!o) return std::nullopt;
  DeskLayout layout;
  if (const object* presets = member(*o, "presets").if_object()) {
    for (const auto& entry : *presets) {
      if (const boost::json::string* id = entry.value().if_string()) {
        layout.presets.emplace_back(std::string(entry.key()), std::string(*id));
      }
    }
  }
  if (const object* sizes = member(*o, "sizes").if_object()) {
    for (const auto& entry : *sizes) {
      const array* tiles = entry.value().if_array();
      if (!tiles) continue;
      std::vector<DeskTile> read;
      bool bad = false;
      for (const value& tile : *tiles) {
        const array* four = tile.if_array();
        if (!four || four->size() != 4 ||
            !std::all_of(four->begin(), four->end(), [](const value& n) { return n.is_number(); })) {
          bad = true;
          break;
        }
        read.push_back({(*four)[0].to_number<double>(), (*four)[1].to_number<double>(),
                        (*four)[2].to_number<double>(), (*four)[3].to_number<double>()});
      }
      if (bad || read.empty()) continue;
      layout.sizes.emplace_back(std::string(entry.key()), std::move(read));
    }
  }
  return layout;
}

object DeskLayout::toJson() const {
  object out;
  if (!presets.empty()) {
    object p;
    for (const auto& [count, id] : presets) p[count] = id;
    out["presets"] = std::move(p);
  }
  if (!sizes.empty()) {
    object s;
    for (const auto& [key, tiles] : sizes) {
      array list;
      for (const DeskTile& t : tiles) list.push_back(array{t[0], t[1], t[2], t[3]});
      s[key] = std::move(list);
    }
    out["sizes"] = std::move(s);
  }
  return out;
}

std::string DeskLayout::fingerprint() const { return canonicalJson(toJson()); }

std::optional<DeskTab> DeskTab::fromJson(const value& v) {
  const object* o = v.if_object();
  if (!o) return std::nullopt;
  auto id = nonEmptyText(member(*o, "id"));
  const boost::json::string* name = member(*o, "name").if_string();
  if (!id || !name) return std::nullopt;
  DeskTab tab{*id, std::string(*name), member(*o, "nameIsCustom") == value(true), {}, DeskLayout::fromJson(member(*o, "layout"))};
  std::set<std::string> seen;
  if (const array* panes = member(*o, "panes").if_array()) {
    for (const value& p : *panes) {
      auto pane = DeskPaneRef::fromJson(p);
      if (pane && seen.insert(pane->key()).second) tab.panes.push_back(std::move(*pane));
    }
  }
  return tab;
}

object DeskTab::toJson() const {
  object out{{"id", id}, {"name", name}};
  if (nameIsCustom) out["nameIsCustom"] = true;
  array list;
  for (const DeskPaneRef& p : panes) list.push_back(p.toJson());
  out["panes"] = std::move(list);
  if (layout && !layout->isEmpty()) out["layout"] = layout->toJson();
  return out;
}

std::optional<DeskDoc> DeskDoc::fromJson(const value& v) {
  const object* o = v.if_object();
  if (!o) return std::nullopt;
  const value& revision = member(*o, "revision");
  if (!revision.is_int64() && !revision.is_uint64()) return std::nullopt;
  DeskDoc doc{revision.is_int64() ? revision.get_int64() : static_cast<int64_t>(revision.get_uint64()), {}};
  std::set<std::string> seen;
  if (const array* tabs = member(*o, "tabs").if_array()) {
    for (const value& t : *tabs) {
      auto tab = DeskTab::fromJson(t);
      if (tab && seen.insert(tab->id).second) doc.tabs.push_back(std::move(*tab));
    }
  }
  return doc;
}

std::string newDeskId(const std::function<void(std::span<unsigned char>)>& fill) {
  std::array<unsigned char, kDeskIdBytes> bytes{};
  if (fill) {
    fill(bytes);
  } else {
    fillSecureRandom(bytes);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (unsigned char b : bytes) {
    id += kHex[b >> 4];
    id += kHex[b & 0xF];
  }
  return id;
}

bool isDeskId(std::string_view id) { return isLowerHexOf(id, kDeskIdDigits); }
bool isSharedTabId(std::string_view id) { return isLowerHexOf(id, kSharedTabIdDigits); }

std::string canonicalJson(const value& v) {
  std::string out;
  appendCanonical(out, v);
  return out;
}

std::string layoutFingerprint(const std::optional<DeskLayout>& layout) {
  return layout && !layout->isEmpty() ? layout->fingerprint() : std::string();
}

array deskDiff(const std::vector<DeskTab>& from, const std::vector<DeskTab>& to) {
  array ops;
  std::map<std::string, const DeskTab*> before, after;
  for (const DeskTab& t : from) before.emplace(t.id, &t);
  for (const DeskTab& t : to) after.emplace(t.id, &t);
  for (const DeskTab& t : from) {
    if (!after.count(t.id)) ops.push_back(object{{"op", "tab.close"}, {"id", t.id}});
  }
  for (std::size_t i = 0; i < to.size(); ++i) {
    const DeskTab& t = to[i];
    if (before.count(t.id)) continue;
    object create{{"op", "tab.create"}, {"id", t.id}, {"name", t.name}};
    if (t.nameIsCustom) create["nameIsCustom"] = true;
    create["index"] = i;
    ops.push_back(std::move(create));
    for (std::size_t j = 0; j < t.panes.size(); ++j) {
      object add = paneOp("pane.add", t.id, t.panes[j]);
      add["index"] = j;
      ops.push_back(std::move(add));
    }
    if (t.layout && !t.layout->isEmpty()) ops.push_back(object{{"op", "tab.layout"}, {"id", t.id}, {"layout", t.layout->toJson()}});
  }
  for (const DeskTab& now : to) {
    auto found = before.find(now.id);
    if (found == before.end()) continue;
    const DeskTab& old = *found->second;
    if (now.nameIsCustom && (now.name != old.name || !old.nameIsCustom)) {
      ops.push_back(object{{"op", "tab.rename"}, {"id", now.id}, {"name", now.name}, {"nameIsCustom", true}});
    }
    if (layoutFingerprint(old.layout) != layoutFingerprint(now.layout)) {
      ops.push_back(object{{"op", "tab.layout"}, {"id", now.id}, {"layout", now.layout ? now.layout->toJson() : object{}}});
    }
    std::vector<std::string> oldKeys = keysOf(old.panes);
    std::vector<std::string> newKeys = keysOf(now.panes);
    for (const DeskPaneRef& p : old.panes) {
      if (!contains(newKeys, p.key())) ops.push_back(paneOp("pane.remove", now.id, p));
    }
    for (std::size_t j = 0; j < now.panes.size(); ++j) {
      if (contains(oldKeys, newKeys[j])) continue;
      object add = paneOp("pane.add", now.id, now.panes[j]);
      add["index"] = j;
      ops.push_back(std::move(add));
    }
    std::vector<std::string> keptOld, keptNew;
    for (const std::string& k : oldKeys) {
      if (contains(newKeys, k)) keptOld.push_back(k);
    }
    for (const std::string& k : newKeys) {
      if (contains(oldKeys, k)) keptNew.push_back(k);
    }
    if (keptOld != keptNew) {
      for (std::size_t j = 0; j < now.panes.size(); ++j) {
        if (!contains(oldKeys, newKeys[j])) continue;
        object move = paneOp("pane.move", now.id, now.panes[j]);
        move["index"] = j;
        ops.push_back(std::move(move));
      }
    }
  }
  std::vector<std::string> keptFrom, keptTo;
  for (const DeskTab& t : from) {
    if (after.count(t.id)) keptFrom.push_back(t.id);
  }
  for (const DeskTab& t : to) {
    if (before.count(t.id)) keptTo.push_back(t.id);
  }
  if (keptFrom != keptTo) {
    for (std::size_t i = 0; i < to.size(); ++i) {
      if (before.count(to[i].id)) ops.push_back(object{{"op", "tab.move"}, {"id", to[i].id}, {"index", i}});
    }
  }
  return ops;
}

std::vector<DeskTab> applyDeskOps(const std::vector<DeskTab>& tabs, const array& ops) {
  std::vector<DeskTab> out = tabs;
  for (const value& item : ops) {
    const object* op = item.if_object();
    if (!op) continue;
    const boost::json::string* kind = member(*op, "op").if_string();
    if (!kind) continue;
    if (*kind == "tab.create") {
      auto id = nonEmptyText(member(*op, "id"));
      if (!id || tabNamed(out, member(*op, "id"))) continue;
      const boost::json::string* name = member(*op, "name").if_string();
      DeskTab created{*id, name ? std::string(*name) : std::string(), member(*op, "nameIsCustom") == value(true), {}, {}};
      insertAt(out, *op, std::move(created));
    } else if (*kind == "tab.close") {
      if (DeskTab* t = tabNamed(out, member(*op, "id"))) out.erase(out.begin() + (t - out.data()));
    } else if (*kind == "tab.rename") {
      if (DeskTab* t = tabNamed(out, member(*op, "id"))) {
        if (const boost::json::string* name = member(*op, "name").if_string()) t->name = std::string(*name);
        if (member(*op, "nameIsCustom") == value(true)) t->nameIsCustom = true;
      }
    } else if (*kind == "tab.move") {
      if (DeskTab* t = tabNamed(out, member(*op, "id"))) {
        DeskTab moved = std::move(*t);
        out.erase(out.begin() + (t - out.data()));
        insertAt(out, *op, std::move(moved));
      }
    } else if (*kind == "tab.layout") {
      if (DeskTab* t = tabNamed(out, member(*op, "id"))) {
        t->layout = DeskLayout::fromJson(member(*op, "layout")).value_or(DeskLayout{});
      }
    } else if (*kind == "pane.add" || *kind == "pane.remove" || *kind == "pane.move") {
      DeskTab* t = tabNamed(out, member(*op, "tabId"));
      auto pane = DeskPaneRef::fromJson(item);
      if (!t || !pane) continue;
      auto at = std::find(t->panes.begin(), t->panes.end(), *pane);
      if (*kind == "pane.add") {
        if (at == t->panes.end()) insertAt(t->panes, *op, *pane);
      } else if (at != t->panes.end()) {
        t->panes.erase(at);
        if (*kind == "pane.move") insertAt(t->panes, *op, *pane);
      }
    } else if (*kind == "seed") {
      if (const array* seeded = member(*op, "tabs").if_array()) {
        for (const value& v : *seeded) {
          auto tab = DeskTab::fromJson(v);
          if (!tab || tabNamed(out, value(tab->id))) continue;
          out.push_back(std::move(*tab));
        }
      }
    }
  }
  return out;
}

}  // namespace corvane
