#include "app/screens/swarm_menu_bus.h"

namespace corvane {

namespace {

std::optional<bool> boolAt(const boost::json::object& o, const char* key) {
  const boost::json::value* v = o.if_contains(key);
  if (v && v->is_bool()) return v->get_bool();
  return std::nullopt;
}

std::string textAt(const boost::json::object& o, const char* key) {
  const boost::json::value* v = o.if_contains(key);
  if (v && v->is_string()) return std::string(v->get_string());
  return {};
}

std::optional<std::string> optionalTextAt(const boost::json::object& o, const char* key) {
  const boost::json::value* v = o.if_contains(key);
  if (v && v->is_string()) return std::string(v->get_string());
  return std::nullopt;
}

std::vector<SwarmMenuEntry> entriesAt(const boost::json::object& o, const char* key) {
  std::vector<SwarmMenuEntry> out;
  const boost::json::value* v = o.if_contains(key);
  if (!v || !v->is_array()) return out;
  for (const boost::json::value& e : v->get_array())
    if (e.is_object()) out.push_back(SwarmMenuEntry::fromMap(e.get_object()));
  return out;
}

}  // namespace

SwarmMenuEntry SwarmMenuEntry::fromMap(const boost::json::object& map) {
  return {textAt(map, "id"),
          textAt(map, "title"),
          textAt(map, "machineName"),
          optionalTextAt(map, "engine"),
          optionalTextAt(map, "iconAsset"),
          boolAt(map, "current").value_or(false),
          boolAt(map, "canReopen").value_or(false)};
}

void SwarmMenuState::applyUpdate(const boost::json::object& p) {
  enabled = boolAt(p, "enabled");
  canReopen = boolAt(p, "canReopen");
  canFind = boolAt(p, "canFind");
  canClosePane = boolAt(p, "canClosePane");
  canGoBack = boolAt(p, "canGoBack");
  canGoForward = boolAt(p, "canGoForward");
  canShowAgentMessages = boolAt(p, "canShowAgentMessages");
  canShowTabActivity = boolAt(p, "canShowTabActivity");
  tabActivityOpen = boolAt(p, "tabActivityOpen");
  tabShareActions.clear();
  if (const boost::json::value* v = p.if_contains("tabShareActions"); v && v->is_object()) {
    for (const auto& [k, value] : v->get_object())
      if (value.is_bool() && value.get_bool()) tabShareActions[std::string(k)] = true;
  }
  history = entriesAt(p, "history");
  closedHistory = entriesAt(p, "closedHistory");
  paneActions.clear();
  if (const boost::json::value* v = p.if_contains("paneActions"); v && v->is_object()) {
    for (const auto& [k, value] : v->get_object())
      if (value.is_bool()) paneActions[std::string(k)] = value.get_bool();
  }
  leaderAction.reset();
  if (auto action = optionalTextAt(p, "leaderAction"); action && (*action == "make" || *action == "remove"))
    leaderAction = action;
  notifyListeners();
}

void SwarmMenuState::applyKeymap(const boost::json::object& p) {
  hints.clear();
  const boost::json::value* contexts = p.if_contains("contexts");
  if (contexts && contexts->is_object()) {
    auto readRows = [this](const boost::json::value& rows) {
      if (!rows.is_array()) return;
      for (const boost::json::value& row : rows.get_array()) {
        if (!row.is_object()) continue;
        const boost::json::object& r = row.get_object();
        const std::string hint = textAt(r, "hint");
        if (hint.empty()) continue;
        for (const char* key : {"menuAction", "command"})
          if (auto name = optionalTextAt(r, key)) hints.emplace(*name, hint);
      }
    };
    const boost::json::object& map = contexts->get_object();
    if (const boost::json::value* workspace = map.if_contains("workspace")) readRows(*workspace);
    for (const auto& [name, rows] : map)
      if (name != "workspace") readRows(rows);
  }
  notifyListeners();
}

Future<boost::json::value> SwarmMenuBus::receive(const MenuCall& call) {
  if (!handler_) return Future<boost::json::value>::ready(boost::json::value());
  Handler handler = handler_;
  return handler(call);
}

Future<void> SwarmMenuBus::send(const std::string& method, const boost::json::object& payload) {
  if (method == "update") {
    state_.applyUpdate(payload);
  } else if (method == "keymapState") {
    state_.applyKeymap(payload);
  }
  return readyVoid();
}

SwarmMenuBus& swarmMenuBus() {
  static SwarmMenuBus* bus = new SwarmMenuBus();
  return *bus;
}

}  // namespace corvane
