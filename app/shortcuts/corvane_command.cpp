#include "app/shortcuts/corvane_command.h"

#include <map>
#include <set>
#include <unordered_map>

namespace corvane {
namespace {

using A = ShortcutAction;

struct FixedRow {
  const char* id;
  const char* title;
};

constexpr FixedRow kFirstRows[] = {
    {"navigation.commands", "Search commands"}, {"swarm.new", "New Tab"}, {"swarm.close", "Close Tab"},
    {"swarm.reopen", "Reopen closed tab or pane"}, {"swarm.next", "Next Tab"},
    {"swarm.previous", "Previous Tab"}, {"swarm.rename", "Rename Tab"}, {"navigation.back", "Go back"},
    {"navigation.forward", "Go forward"}, {"navigation.history", "Show full history"},
    {"navigation.needs_input", "Show corvanes needing input"},
    {"swarm.quick_switcher", "Switch conversation"}, {"swarm.next_unread", "Next unread chat"},
    {"swarm.previous_unread", "Previous unread chat"}, {"swarm.find_in_chat", "Find in chat"},
    {"swarm.chat_with_pm", "Buddy chat"}};

constexpr FixedRow kMiddleRows[] = {
    {"pane.focus_left", "Focus the pane to the left"}, {"pane.focus_right", "Focus the pane to the right"},
    {"pane.focus_above", "Focus the pane above"}, {"pane.focus_below", "Focus the pane below"},
    {"pane.move_left", "Move the pane left"}, {"pane.move_right", "Move the pane right"},
    {"pane.move_up", "Move the pane up"}, {"pane.move_down", "Move the pane down"},
    {"pane.move_to_tab", "Move the pane to another tab"}, {"pane.zoom", "Zoom or restore the focused pane"},
    {"pane.close", "Close the focused pane"}, {"pane.last", "Return to the last pane"},
    {"pane.pin", "Pin or unpin the focused pane"}, {"pane.layout", "Choose a layout"},
    {"pane.resize", "Resize panes"}, {"pane.split_right", "Split right…"},
    {"pane.split_down", "Split down…"}, {"pane.reset_sizes", "Reset pane sizes"},
    {"terminal.find", "Find in the focused terminal"}, {"terminal.find_next", "Next terminal match"},
    {"terminal.find_previous", "Previous terminal match"}, {"agent.open", "Open Project"},
    {"agent.add", "New Pane"}, {"agent.new", "New Corvane"}, {"agent.rename", "Rename Corvane"},
    {"agent.work", "Branches and pull requests"}, {"agent.stop", "Stop Corvane"},
    {"agent.delete", "Delete Corvane"}, {"app.product_feedback", "Rate task outcome"},
    {"agent.fork", "Fork Corvane"}, {"agent.share", "Share Corvane"},
    {"pane.toggle_viewer", "Toggle Viewer"}, {"pane.toggle_composer", "Toggle Message Composer"},
    {"agent.clone", "Clone Corvane"}, {"agent.restart", "Restart Corvane"},
    {"terminal.new", "New Terminal"}, {"machines.manage", "Open Machine Monitor"},
    {"machines.list", "Open Machines"}, {"models.list", "Open Models"},
    {"machine.link", "Connect another machine"}, {"corvanes.list", "Open Corvane"},
    {"project.add", "Add project"}, {"corvanes.manage", "Manage corvanes"},
    {"machines.connections", "Machine connection settings"}, {"models.manage", "Your models"},
    {"machines.refresh", "Refresh machines and corvanes"}, {"task.route", "Boss mode: route a task"},
    {"project.orchestrate", "Create with the orchestrator"},
    {"agent_messages.show", "Show Agent Messages"}, {"agent_messages.activity", "Show Tab Activity"},
    {"agent_messages.make_leader", "Make Leader"}, {"agent_messages.remove_leader", "Remove Leader"},
    {"shared_tab.invite", "Invite People…"}, {"shared_tab.stop", "Stop Sharing Tab"},
    {"shared_tab.leave", "Leave Tab"}, {"shared_tab.move_here", "Move Tab Here"},
    {"app.customize", "Appearance"}, {"pane.toggle_shading", "Toggle pane shading"},
    {"app.store", "Corvane Store"}, {"app.daemon", "Daemon"}, {"app.daemon_talk", "Talk to daemon"},
    {"app.settings", "Open Settings"}, {"app.add_phone", "Add phone"},
    {"keyboard.help", "Keyboard shortcuts"}, {"keyboard.open_config", "Open keyboard config"},
    {"keyboard.quick_start", "Quick start"}, {"keyboard.practice", "Keyboard practice"},
    {"keyboard.pause_guide", "Pause quick start"}, {"super_tab.new", "New Swarm"},
    {"picker.next", "Next result"}, {"picker.previous", "Previous result"},
    {"picker.control_next", "Next control in the resource preview"}};

constexpr FixedRow kPickerRows[] = {
    {"picker.control_previous", "Previous control in the resource preview"},
    {"picker.page_up", "Page up in the results"}, {"picker.page_down", "Page down in the results"},
    {"picker.preview_up", "Scroll the preview up one line"},
    {"picker.preview_down", "Scroll the preview down one line"},
    {"picker.preview_page_up", "Page up in the preview or results"},
    {"picker.preview_page_down", "Page down in the preview or results"},
    {"picker.accept", "Open the selected result"}, {"picker.refresh", "Refresh the machine list"}};

struct ResourceRow {
  const char* suffix;
  const char* key;
  const char* title;
};
constexpr ResourceRow kResourceRows[] = {
    {"toggle", "ctrl+s", "Stop the selected corvane or start/stop a model"},
    {"more", "ctrl+period", "Search actions for the selected resource"},
    {"rename", "ctrl+shift+r", "Rename the selected machine"},
    {"settings", "ctrl+l", "Open the selected machine’s connection settings"},
    {"link", "ctrl+shift+l", "Link another machine"},
    {"add_api", "ctrl+shift+a", "Add an API connection"},
    {"remove", "ctrl+shift+backspace", "Remove the selected resource"},
    {"filter", "ctrl+shift+f", "Change the corvane list filter"},
    {"sort", "ctrl+shift+s", "Change the corvane list sort order"}};

constexpr FixedRow kLaterPickerRows[] = {
    {"picker.add_here", "Start or add the selected corvane"},
    {"picker.complete", "Complete the path, or go to the next field"},
    {"picker.complete_back", "The previous candidate, or the previous field"},
    {"picker.more_options", "Open the full New Corvane form"},
    {"picker.delete", "Delete the selected corvane"}};

struct CreationRow {
  const char* suffix;
  const char* key;  // nullptr for none
  const char* title;
  KeymapContext context;
};
constexpr CreationRow kCreationRows[] = {
    {"agent", nullptr, "Choose the new agent", KeymapContext::picker},
    {"project", nullptr, "Choose the new agent’s project", KeymapContext::picker},
    {"task", nullptr, "Edit the new agent’s first message", KeymapContext::picker},
    {"options", nullptr, "Choose the new agent’s model", KeymapContext::picker},
    {"project_new", nullptr, "Name a new project", KeymapContext::project},
    {"project_existing", nullptr, "Open an existing project", KeymapContext::project},
    {"project_repository", nullptr, "Clone a GitHub repository", KeymapContext::project},
    {"project_machine", nullptr, "Choose the new corvane’s machine", KeymapContext::picker},
    {"project_browse", "ctrl+o", "Browse folders on the selected machine", KeymapContext::picker}};

const std::set<std::string_view> kRepeatable = {
    "swarm.next", "swarm.previous", "navigation.back", "navigation.forward", "swarm.next_unread",
    "swarm.previous_unread", "pane.focus_left", "pane.focus_right", "pane.focus_above",
    "pane.focus_below", "pane.move_left", "pane.move_right", "pane.move_up", "pane.move_down",
    "terminal.find_next", "terminal.find_previous", "picker.next", "picker.previous",
    "picker.control_next", "picker.control_previous", "picker.page_up", "picker.page_down",
    "picker.preview_up", "picker.preview_down", "picker.preview_page_up",
    "picker.preview_page_down", "picker.complete", "picker.complete_back"};

// Fixed rows of the navigate group; the generated rows say their own.
const std::set<std::string_view> kNavigate = {
    "swarm.new", "swarm.close", "swarm.reopen", "swarm.next", "swarm.previous", "navigation.back",
    "navigation.forward", "navigation.history", "navigation.needs_input", "swarm.quick_switcher",
    "swarm.next_unread", "swarm.previous_unread", "swarm.find_in_chat", "swarm.chat_with_pm",
    "terminal.find", "terminal.find_next", "terminal.find_previous", "picker.next",
    "picker.previous", "picker.control_next", "picker.control_previous", "picker.page_up",
    "picker.page_down", "picker.preview_up", "picker.preview_down", "picker.preview_page_up",
    "picker.preview_page_down", "picker.accept", "picker.complete", "picker.complete_back",
    "picker.more_options", "picker.toggle_preview", "picker.cancel"};

const std::set<std::string_view> kSwarmChat = {"swarm.quick_switcher", "swarm.next_unread",
                                               "swarm.previous_unread", "swarm.find_in_chat"};

const std::map<std::string_view, std::string_view> kMenuActions = {
    {"navigation.commands", "commands"}, {"swarm.new", "new"}, {"swarm.close", "closeActive"},
    {"swarm.reopen", "reopen"}, {"swarm.next", "next"}, {"swarm.previous", "previous"},
    {"swarm.rename", "renameActive"}, {"navigation.back", "historyBack"},
    {"navigation.forward", "historyForward"}, {"navigation.history", "showHistory"},
    {"navigation.needs_input", "notifications"}, {"pane.move_to_tab", "movePaneToTab"},
    {"pane.zoom", "zoomPane"}, {"pane.close", "closePane"}, {"pane.pin", "pinPane"},
    {"pane.layout", "layout"}, {"pane.split_right", "splitRight"}, {"pane.split_down", "splitDown"},
    {"terminal.find", "findTerminal"}, {"terminal.find_next", "findNext"},
    {"terminal.find_previous", "findPrevious"}, {"agent.open", "addAgent"}, {"agent.new", "newAgent"},
    {"agent.share", "shareAgent"}, {"pane.toggle_viewer", "toggleViewer"},
    {"pane.toggle_composer", "toggleComposer"}, {"agent.clone", "cloneAgent"},
    {"agent.restart", "restartAgent"}, {"terminal.new", "newTerminal"},
    {"machines.manage", "manageMachines"}, {"machines.list", "machineList"}, {"models.list", "models"},
    {"machine.link", "linkMachine"}, {"corvanes.list", "sessions"}, {"project.add", "addProject"},
    {"machines.refresh", "reload"}, {"agent_messages.show", "showAgentMessages"},
    {"agent_messages.activity", "toggleTabActivity"}, {"shared_tab.invite", "invitePeople"},
    {"shared_tab.stop", "stopSharingTab"}, {"shared_tab.leave", "leaveTab"},
    {"shared_tab.move_here", "moveTabHere"}, {"app.customize", "customize"}, {"app.store", "store"},
    {"app.daemon", "daemon"}, {"app.settings", "settings"}, {"app.add_phone", "addPhone"},
    {"keyboard.help", "showShortcuts"}, {"keyboard.open_config", "openKeymap"},
    {"keyboard.quick_start", "quickStart"}, {"keyboard.practice", "keyboardPractice"}};

const std::map<std::string_view, ShortcutAction> kActions = {
    {"swarm.new", A::newSwarm}, {"swarm.close", A::closeSwarm}, {"swarm.reopen", A::reopenClosedSwarm},
    {"swarm.next", A::nextSwarm}, {"swarm.previous", A::previousSwarm}, {"swarm.rename", A::renameSwarm},
    {"navigation.back", A::previousAgent}, {"navigation.forward", A::nextAgent},
    {"navigation.history", A::showHistory}, {"navigation.needs_input", A::showAttention},
    {"pane.focus_left", A::focusPaneLeft}, {"pane.focus_right", A::focusPaneRight},
    {"pane.focus_above", A::focusPaneAbove}, {"pane.focus_below", A::focusPaneBelow},
    {"pane.move_left", A::movePaneLeft}, {"pane.move_right", A::movePaneRight},
    {"pane.move_up", A::movePaneUp}, {"pane.move_down", A::movePaneDown},
    {"pane.move_to_tab", A::movePaneToTab}, {"pane.zoom", A::zoomPane}, {"pane.close", A::closePane},
    {"pane.last", A::lastPane}, {"pane.pin", A::pinPane}, {"pane.layout", A::showLayout},
    {"terminal.find", A::findTerminal}, {"terminal.find_next", A::findNext},
    {"terminal.find_previous", A::findPrevious}, {"agent.open", A::addAgent}, {"agent.new", A::newAgent},
    {"agent.share", A::shareAgent}, {"agent.clone", A::cloneAgent}, {"agent.restart", A::restartAgent},
    {"terminal.new", A::newTerminal}, {"machines.refresh", A::reload}, {"task.route", A::routeTask},
    {"project.orchestrate", A::orchestrate}, {"app.settings", A::showSettings},
    {"keyboard.help", A::showShortcuts}};

using Terms = std::vector<std::string>;
const Terms kSharedTab = {"shared tab", "share", "invite", "people", "member", "collaborate", "account"};
const Terms kLeader = {"lead", "leader", "agent messages", "tasks"};
const Terms kUnread = {"unread", "chat", "Swarm", "Slack"};

const std::map<std::string_view, Terms>& searchTermTable() {
  static const std::map<std::string_view, Terms> t = {
      {"swarm.new", {"tab"}}, {"swarm.close", {"tab"}}, {"swarm.reopen", {"tab"}},
      {"swarm.next", {"tab"}}, {"swarm.previous", {"tab"}}, {"swarm.rename", {"tab"}},
      {"swarm.quick_switcher", {"Swarm", "chat", "people", "agents"}},
      {"swarm.next_unread", kUnread}, {"swarm.previous_unread", kUnread},
      {"swarm.find_in_chat", {"find", "search", "chat", "Swarm"}},
      {"swarm.chat_with_pm", {"Buddy", "product manager", "PM", "Swarm"}},
      {"pane.move_to_tab", {"send", "tab", "another"}},
      {"agent.open", {"project", "folder", "repository", "pane"}},
      {"agent.work", {"branch", "branches", "pull requests", "git", "worktree", "history"}},
      {"agent.delete", {"remove", "purge", "forget", "conversation"}},
      {"app.product_feedback", {"feedback", "completed", "useful", "problem"}},
      {"agent.share", {"link", "public", "private", "invite", "collaborate"}},
      {"agent.clone", {"duplicate", "another", "fresh"}},
      {"agent.restart", {"again", "relaunch", "resume"}},
      {"models.list", {"local", "AI", "model", "intelligence"}},
      {"corvanes.list", {"open", "resume", "existing", "running", "paused", "sessions"}},
      {"corvanes.manage", {"running", "paused", "sessions"}},
      {"machines.connections", {"password", "connect", "link"}},
      {"models.manage", {"download", "start", "stop", "local", "API"}},
      {"agent_messages.show", {"agent messages", "corvane send", "message", "log", "tab", "collaborate",
                               "communicate", "swarm", "team", "channel"}},
      {"agent_messages.activity", {"tab activity", "sidebar", "hide", "corvanes", "tasks", "leader", "summary"}},
      {"agent_messages.make_leader", kLeader}, {"agent_messages.remove_leader", kLeader},
      {"shared_tab.invite", kSharedTab}, {"shared_tab.stop", kSharedTab},
      {"shared_tab.leave", kSharedTab}, {"shared_tab.move_here", kSharedTab},
      {"app.customize", {"customize", "theme", "colors", "palette", "wallpaper", "status", "font"}},
      {"pane.toggle_shading", {"focus", "shade", "dim", "appearance"}},
      {"app.store", {"install", "browse corvanes", "packages", "extensions"}},
      {"app.daemon", {"hatch", "egg", "zoo", "pair", "nap", "buddy", "companion"}},
      {"app.daemon_talk", {"ask", "pair", "daemon", "chat", "autonomy", "lessons"}},
      {"app.add_phone", {"iphone", "mobile", "pair", "qr", "scan", "connect"}},
      {"keyboard.quick_start", {"onboarding", "learn", "guide", "getting started"}},
      {"keyboard.practice", {"tutorial", "learn", "shortcuts", "training", "keys"}},
      {"keyboard.pause_guide", {"hide guide", "dismiss tutorial"}}};
  return t;
}

const std::map<std::string_view, Terms>& defaultKeyTable() {
  static const std::map<std::string_view, Terms> t = {
      {"navigation.commands", {"cmd+shift+p"}}, {"swarm.next_unread", {"alt+shift+down"}},
      {"swarm.previous_unread", {"alt+shift+up"}}, {"swarm.chat_with_pm", {"cmd+shift+k"}},
      {"pane.split_right", {"cmd+r"}}, {"pane.split_down", {"cmd+d"}}, {"machines.list", {"cmd+m"}},
      {"models.list", {"cmd+i"}}, {"corvanes.list", {"cmd+p"}},
      {"agent_messages.activity", {"cmd+shift+y"}}, {"pane.toggle_shading", {"cmd+shift+f"}},
      {"app.store", {"cmd+ctrl+s"}}, {"app.daemon_talk", {"cmd+alt+t"}}, {"super_tab.new", {"cmd+s"}},
      {"picker.next", {"down", "ctrl+n", "ctrl+j"}}, {"picker.previous", {"up", "ctrl+p", "ctrl+k"}},
      {"picker.control_next", {"right"}}, {"picker.control_previous", {"left"}},
      {"picker.page_up", {"pageup"}}, {"picker.page_down", {"pagedown"}},
      {"picker.preview_up", {"shift+up"}}, {"picker.preview_down", {"shift+down"}},
      {"picker.accept", {"enter", "ctrl+m"}}, {"picker.refresh", {"cmd+r", "ctrl+r"}},
      {"picker.add_here", {"cmd+enter"}}, {"picker.complete", {"tab", "ctrl+i"}},
      {"picker.complete_back", {"shift+tab"}}, {"picker.more_options", {"cmd+period"}},
      {"picker.delete", {"cmd+shift+backspace"}}, {"picker.toggle_preview", {"ctrl+slash"}},
      {"picker.cancel", {"escape", "ctrl+c", "ctrl+g", "ctrl+bracketleft"}}};
  return t;
}

// A fixed row with the facts the tables above give it.
CorvaneCommand fixedRow(const FixedRow& r) {
  CorvaneCommand c;
  c.id = r.id;
  c.title = r.title;
  std::string_view id = c.id;
  bool pane = id.starts_with("pane.");
  c.group = kNavigate.count(id) ? ShortcutGroup::navigate : pane ? ShortcutGroup::panes : ShortcutGroup::actions;
  if (kSwarmChat.count(id)) c.context = KeymapContext::swarmChat;
  else if (id.starts_with("picker.")) c.context = KeymapContext::picker;
  if (auto it = defaultKeyTable().find(id); it != defaultKeyTable().end()) c.defaultKeys = it->second;
  if (auto it = searchTermTable().find(id); it != searchTermTable().end()) c.searchTerms = it->second;
  if (auto it = kActions.find(id); it != kActions.end()) c.action = it->second;
  if (auto it = kMenuActions.find(id); it != kMenuActions.end()) c.menuAction = std::string(it->second);
  c.repeatable = kRepeatable.count(id) != 0;
  c.hiddenFromSearch = id == "super_tab.new";
  c.daemonOnly = id == "app.daemon" || id == "app.daemon_talk";
  return c;
}

CorvaneCommand generatedRow(std::string id, std::string title, ShortcutGroup group, KeymapContext context,
                            std::vector<std::string> keys = {}, std::vector<std::string> terms = {}) {
  CorvaneCommand c;
  c.id = std::move(id);
  c.title = std::move(title);
  c.group = group;
  c.context = context;
  c.defaultKeys = std::move(keys);
  c.searchTerms = std::move(terms);
  return c;
}

std::vector<CorvaneCommand> buildTable() {
  using G = ShortcutGroup;
  using C = KeymapContext;
  std::vector<CorvaneCommand> t;
  for (const FixedRow& r : kFirstRows) t.push_back(fixedRow(r));
  for (int n = 1; n <= 9; ++n) {
    std::string d = std::to_string(n);
    t.push_back(generatedRow("swarm.select_" + d, "Select tab " + d, G::navigate, C::workspace, {"cmd+" + d}, {"tab"}));
  }
  for (int n = 1; n <= 9; ++n) {
    std::string d = std::to_string(n);
    t.push_back(generatedRow("pane.focus_" + d, "Focus pane " + d, G::panes, C::workspace));
  }
  for (const FixedRow& r : kMiddleRows) t.push_back(fixedRow(r));
  t.push_back(generatedRow("picker.machine_app", "Show machine setup with the app", G::actions, C::picker));
  t.push_back(generatedRow("picker.machine_cli", "Show machine setup with the CLI", G::actions, C::picker));
  for (const FixedRow& r : kPickerRows) t.push_back(fixedRow(r));
  for (const char* w : {"download", "start", "stop"}) {
    std::string title = std::string(w) + " the selected model";
    title[0] = char(title[0] - 32);
    t.push_back(generatedRow(std::string("picker.model_") + w, title, G::actions, C::picker));
  }
  for (const ResourceRow& r : kResourceRows)
    t.push_back(generatedRow(std::string("picker.resource_") + r.suffix, r.title, G::actions, C::picker, {r.key}));
  for (const FixedRow& r : kLaterPickerRows) t.push_back(fixedRow(r));
  for (const CreationRow& r : kCreationRows) {
    std::vector<std::string> keys;
    if (r.key) keys.emplace_back(r.key);
    t.push_back(generatedRow(std::string("creation.") + r.suffix, r.title, G::actions, r.context, keys));
  }
  for (int n = 1; n <= 9; ++n) {
    std::string d = std::to_string(n);
    t.push_back(generatedRow("creation.project_recent_" + d, "Use recent project " + d, G::actions, C::project));
  }
  t.push_back(fixedRow({"picker.toggle_preview", "Show or hide the result preview"}));
  for (int n = 1; n <= 9; ++n) {
    std::string d = std::to_string(n);
    t.push_back(generatedRow("picker.pick_" + d, "Take row " + d, G::navigate, C::picker, {"alt+" + d}));
  }
  t.push_back(fixedRow({"picker.cancel", "Close search"}));
  return t;
}

}  // namespace

const std::vector<CorvaneCommand>& corvaneCommands() {
  static const std::vector<CorvaneCommand> table = buildTable();
  return table;
}

const CorvaneCommand* corvaneCommandById(std::string_view id) {
  static const std::unordered_map<std::string_view, const CorvaneCommand*> byId = [] {
    std::unordered_map<std::string_view, const CorvaneCommand*> m;
    for (const CorvaneCommand& c : corvaneCommands()) m.emplace(c.id, &c);
    return m;
  }();
  auto it = byId.find(id);
  return it == byId.end() ? nullptr : it->second;
}

std::vector<std::string> corvaneCommandIds() {
  std::vector<std::string> ids;
  for (const CorvaneCommand& c : corvaneCommands()) ids.push_back(c.id);
  return ids;
}

ValueNotifier<bool>& daemonCommandsActive() {
  static ValueNotifier<bool> active(false);
  return active;
}

bool corvaneCommandActive(std::string_view id) {
  const CorvaneCommand* c = corvaneCommandById(id);
  if (!c || !c->daemonOnly) return true;
  return daemonCommandsActive().value();
}

}  // namespace corvane
