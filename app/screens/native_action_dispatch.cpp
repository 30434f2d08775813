#include "app/screens/native_action_dispatch.h"

#include "app/shortcuts/key_stroke.h"

namespace corvane {

namespace {

const boost::json::object& emptyArgs() {
  static const boost::json::object* none = new boost::json::object();
  return *none;
}

const boost::json::object& argsOf(const boost::json::value& v) { return v.is_object() ? v.get_object() : emptyArgs(); }

}  // namespace

std::optional<std::string> textArg(const boost::json::object& args, const char* key) {
  const boost::json::value* v = args.if_contains(key);
  if (v && v->is_string()) return std::string(v->get_string());
  return std::nullopt;
}

std::optional<int64_t> intArg(const boost::json::object& args, const char* key) {
  const boost::json::value* v = args.if_contains(key);
  if (v && v->is_int64()) return v->get_int64();
  if (v && v->is_uint64() && v->get_uint64() <= static_cast<uint64_t>(INT64_MAX))
    return static_cast<int64_t>(v->get_uint64());
  return std::nullopt;
}

std::function<bool(const boost::json::object&)> needsText(const char* key) {
  return [key](const boost::json::object& a) { return textArg(a, key).has_value(); };
}

const std::set<std::string>& NativeActionDispatcher::refocusSet() {
  static const std::set<std::string>* set = new std::set<std::string>{
      "select",         "close",          "closeActive",       "new",
      "rename",         "renameActive",   "showAgentMessages", "invitePeople",
      "stopSharingTab", "moveTabHere",    "leaveTab",          "commands",
      "notifications",  "notificationInbox", "openStatusCorvane", "openSwarmNotice",
      "addAgent",       "newAgent",       "newTerminal",       "cloneAgent",
      "restartAgent",   "shareAgent",     "removeFromTab",     "toggleLeader",
      "toggleTabActivity", "toggleViewer", "toggleComposer",   "runLocalModel",
      "manageMachines", "deleteMachine",  "splitRight",        "splitDown",
      "zoomPane",       "pinPane",        "machineDestination", "machineAgent"};
  return *set;
}

std::optional<std::string> NativeActionDispatcher::commandOf(const std::string& method) {
  static const std::map<std::string, std::string>* table = new std::map<std::string, std::string>{
      {"commands", "navigation.commands"},   {"sessions", "corvanes.list"},
      {"newAgent", "agent.new"},             {"newTerminal", "terminal.new"},
      {"cloneAgent", "agent.clone"},         {"restartAgent", "agent.restart"},
      {"shareAgent", "agent.share"},         {"toggleViewer", "pane.toggle_viewer"},
      {"toggleComposer", "pane.toggle_composer"}};
  auto it = table->find(method);
  if (it == table->end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> NativeActionDispatcher::pendingKeysText(const boost::json::value& keys) {
  if (!keys.is_array() || keys.get_array().size() > 4) return std::nullopt;
  std::string out;
  for (const boost::json::value& k : keys.get_array()) {
    if (!k.is_string()) return std::nullopt;
    if (!out.empty()) out += ' ';
    out += describeKeyStroke(KeyStroke::parse(std::string(k.get_string())));
  }
  return out;
}

Future<boost::json::value> NativeActionDispatcher::onNative(const MenuCall& call) {
  std::string method = call.method;
  const boost::json::object* args = &argsOf(call.arguments);
  if (method == "rowAction") {
    std::optional<std::string> inner = textArg(*args, "method");
    if (!inner) return Future<boost::json::value>::ready(boost::json::value());
    method = *inner;
    const boost::json::value* innerArgs = args->if_contains("arguments");
    args = innerArgs ? &argsOf(*innerArgs) : &emptyArgs();
  }
  if (is(host_.mounted) && method != "keymapPending" && method != "daemonHover" && method != "daemonLook") {
    if (host_.openDropdown) {
      if (std::optional<std::string> open = host_.openDropdown(); open && *open == method) {
        const boost::json::value* wantOpen = args->if_contains("open");
        const bool keepOpen = wantOpen && wantOpen->is_bool() && wantOpen->get_bool();
        if (!keepOpen && host_.closeDropdown) host_.closeDropdown();
        return Future<boost::json::value>::ready(boost::json::value());
      }
    }
    if (method != "keymapCommand" && method != "searchCommand" && host_.dismissTransientMenus)
      host_.dismissTransientMenus();
  }
  actOnNative(method, *args);
  return Future<boost::json::value>::ready(boost::json::value());
}

void NativeActionDispatcher::actOnNative(const std::string& method, const boost::json::object& args) {
  // Stage 1: before the gate.
  if (method == "keymapPending") {
    if (!is(host_.mounted)) return;
    const boost::json::value* keys = args.if_contains("keys");
    if (!keys) return;
    std::optional<std::string> text = pendingKeysText(*keys);
    if (text && host_.pendingKeys && host_.setPendingKeys && *text != host_.pendingKeys()) host_.setPendingKeys(*text);
    return;
  }
  // Stage 2: the gate.
  if (!is(host_.gateOpen)) return;
  // Stage 3: actions that keep the palette open.
  if (auto it = early.find(method); it != early.end()) {
    if (!it->second.guard || it->second.guard(args)) it->second.run(args);
    return;
  }
  // Stage 4: command routing.
  if (method == "sessions") {
    if (host_.runShortcut) host_.runShortcut("corvanes.list");
    if (host_.settleFocus) host_.settleFocus();
    return;
  }
  if (method == "keymapCommand") {
    std::optional<std::string> command = textArg(args, "command");
    if (!command || command->rfind("picker.", 0) != 0) {
      if (command && host_.runShortcut) host_.runShortcut(*command);
      return;
    }
    return;  // picker commands act on the palette only
  }
  if (method == "searchCommand") return;
  // Stage 5: main actions.
  if (host_.closeSearch) host_.closeSearch();
  if (host_.dismissTransientMenus) host_.dismissTransientMenus();
  auto it = main.find(method);
  if (it == main.end()) return;
  if (it->second.guard && !it->second.guard(args)) return;
  it->second.run(args);
  if (is(host_.mounted) && refocusSet().count(method) && host_.settleFocus) host_.settleFocus();
}

}  // namespace corvane
