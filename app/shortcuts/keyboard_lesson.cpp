#include "app/shortcuts/keyboard_lesson.h"

#include <algorithm>
#include <map>

#include "app/shortcuts/corvane_command.h"
#include "app/shortcuts/terminal_box_style.h"

namespace corvane {
namespace {

constexpr const char* kEssentials[] = {"swarm.new", "agent.open", "agent.new", "pane.zoom",
                                       "navigation.commands", "terminal.find", "keyboard.help"};

bool isEssential(const std::string& id) {
  return std::find(std::begin(kEssentials), std::end(kEssentials), id) != std::end(kEssentials);
}

std::string bindingsText(const std::vector<KeyBinding>& bindings) {
  std::string out;
  for (std::size_t i = 0; i < bindings.size(); ++i) out += (i ? "|" : "") + bindings[i].text();
  return out;
}

std::vector<KeyBinding> ownBindings(const ResolvedKeymap& k, const std::string& id, KeymapContext c) {
  std::vector<KeyBinding> out;
  for (const KeyBinding& b : k.bindingsFor(c))
    if (b.command() == id) out.push_back(b);
  return out;
}

bool isNumberedPaneFocus(const std::string& id) {
  return id.size() == std::string("pane.focus_1").size() && id.starts_with("pane.focus_") && id.back() >= '1' &&
         id.back() <= '9';
}

std::string sectionOf(const CorvaneCommand& c) {
  if (c.context == KeymapContext::picker || c.context == KeymapContext::project) return "Search & creation";
  if (isEssential(c.id)) return "Essentials";
  switch (c.group) {
    case ShortcutGroup::navigate: return "Workspace";
    case ShortcutGroup::panes: return "Panes";
    case ShortcutGroup::actions: return "Actions";
  }
  return "Actions";
}

struct EditRow {
  const char* id;
  const char* title;
  const char* keys;
};
constexpr EditRow kEditRows[] = {
    {"word", "Erase the previous word", "ctrl+w"},
    {"line", "Erase to the start of the line", "ctrl+u"},
    {"restore", "Restore erased text", "ctrl+y"},
    {"newline", "Add a task line", "alt+enter"},
    {"backspace", "Erase the previous character", "ctrl+h"},
    {"delete", "Erase the next character", "ctrl+d"},
};

const KeyboardLesson& chatBoxNewlineLesson() {
  static const KeyboardLesson lesson{
      "edit.chat_newline", "New line in a chat message", "Swarm chat box", KeymapContext::swarmChat,
      {KeyBinding({KeyStroke::parse("shift+enter")}, "edit.chat_newline", KeymapContext::swarmChat),
       KeyBinding({KeyStroke::parse("alt+enter")}, "edit.chat_newline", KeymapContext::swarmChat)}};
  return lesson;
}

const std::map<std::string, std::string>& resultTexts() {
  static const std::map<std::string, std::string> t = [] {
    std::map<std::string, std::string> m = {
        {"swarm.new", "[work]  [new tab]\nFind a corvane, or create one"},
        {"agent.open", "# Projects\nChoose a project to see its corvanes."},
        {"agent.add", "[corvane 1] │ [corvane 2]\nBoth corvanes share this tab."},
        {"agent.new",
         "Codex · This Mac · payments\nCorvane anything (optional)\nNew corvane is selected. Return starts with these "
         "settings; Tab reaches each control. Model, approvals, and Codex profile are below the message."},
        {"pane.zoom", "[corvane 2 — full workspace]\nPress the same key to restore the other panes."},
        {"pane.close", "[corvane 1]\nClosing the last view saves idle work to disk. Working sessions ask when to stop."},
        {"swarm.close", "[previous tab]\nIdle sessions are saved and closed. Working sessions ask when to stop."},
        {"navigation.commands", ">rename\nRename Corvane\nRename Tab"},
        {"terminal.find", "find > timeout\n1/3 matches in this terminal’s output"},
        {"picker.complete", "project  ~/work/payments\nTab completes the current argument; Enter accepts it."},
        {"picker.complete_back", "project  ~/work/\nShift-Tab walks path candidates backward."},
        {"picker.cancel", "> ready\nEscape steps back from a nested chooser, then returns to the terminal."},
        {"creation.agent",
         "agent    Claude Code\nFilter the agents, then Enter to choose. Escape returns to the launch menu."},
        {"creation.project",
         "repo on This Mac\nresearch    website    payments\nNew project / Open folder / Clone GitHub repository\nType "
         "to filter repos. Up/Down selects; Enter chooses; Escape goes back."},
        {"creation.project_new",
         "name     payments processing\nCreate payments-processing\nThis Mac:~/corvanes/payments-processing"},
        {"creation.project_existing",
         "Open folder\nChoose a folder on the selected machine. Cancelling returns to the Repo list."},
        {"creation.project_repository",
         "repo     https://github.com/acme/payments\nChoose the repository, then launch to clone it and start the "
         "agent."},
        {"creation.project_machine",
         "machine  Office\nChoose where the project lives. Folders are scoped to that machine."},
        {"creation.project_browse",
         "Browse folders\nChoose a folder on the selected machine; cancelling returns to the previous chooser."},
        {"creation.task",
         "Corvane anything\nEnter starts the corvane. Shift-Enter adds a line; Escape keeps the draft."},
        {"creation.options", "Model\nChoose a model for this corvane. For Terminal, choose a repo."},
        {"picker.more_options",
         "New corvane\nOpen the composer from search. In the composer, choose a model; Terminal opens the Repo list."},
        {"picker.toggle_preview", "results │ preview\nToggle again to hide the preview."},
        {"agent.stop",
         "Stop Corvane?\n> Cancel    Stop\nStopping ends the running corvane; its saved conversation is kept. "
         "Switching tabs keeps work running."},
        {"agent.restart",
         "Restart Corvane\nRestarts the corvane in the same pane and tries to resume its conversation."},
        {"agent.fork", "Fork Corvane\nChoose a name and first task. The source stays open."},
        {"agent.clone",
         "Clone Corvane\nAnother of this one opens beside it: same folder and settings, fresh conversation."},
        {"app.store", "[Corvane Store]\nFind a corvane for the kind of work you want to do."},
        {"pane.resize",
         "resize > arrows  adjust    shift-arrows  larger steps\nTab changes divider. Escape returns to the terminal."},
        {"pane.layout", "layout > columns    rows    grid\nKeep pressing the key to cycle layouts."},
        {"edit.word", "task     fix the \nCtrl-W removes the previous word."},
        {"edit.line", "task     \nCtrl-U removes text back to the start of this line."},
        {"edit.restore", "task     fix the tests\nCtrl-Y restores the last text removed with Ctrl-W/U."},
        {"edit.newline", "task     fix the tests\n         keep the patch small"},
        {"edit.chat_newline",
         "message  first line\n         second line\nEnter sends; Shift-Enter or Option-Enter adds a line."},
        {"edit.backspace", "task     tes\nCtrl-H removes the character before the cursor."},
        {"edit.delete", "task     tests\nCtrl-D removes the character after the cursor."},
    };
    for (int n = 1; n <= 9; ++n)
      m["creation.project_recent_" + std::to_string(n)] =
          "Repo selected\nThe composer now uses this folder on the selected machine.";
    return m;
  }();
  return t;
}

}  // namespace

std::string KeyboardLesson::id() const {
  return std::string(keymapContextName(context)) + ":" + command + ":" + bindingsText(bindings);
}

std::string KeyboardLesson::keys() const {
  std::string out;
  for (std::size_t i = 0; i < bindings.size(); ++i) out += (i ? " / " : "") + boxKeyLabel(describeKeyBinding(bindings[i]));
  return out;
}

std::string KeyboardLesson::result() const {
  if (auto it = resultTexts().find(command); it != resultTexts().end()) return it->second;
  if (command == "pane.focus_left" || command == "pane.focus_right" || command == "pane.focus_above" ||
      command == "pane.focus_below")
    return title + "\nThe caret moves to the neighboring pane. Start typing there.";
  bool picker = context == KeymapContext::picker || context == KeymapContext::project;
  return title + "\n" +
         (picker ? "The focused prompt handles this key."
                 : "The workspace handles this key; ordinary typing stays in the terminal.");
}

std::vector<KeyboardLesson> keyboardLessons(const AppKeymap& keymap) {
  auto current = keymap.current();
  std::vector<KeyboardLesson> built;
  for (const CorvaneCommand& c : corvaneCommands()) {
    if (c.hiddenFromSearch || c.id == "keyboard.practice" || c.id == "keyboard.quick_start" ||
        c.id == "keyboard.pause_guide" || c.id == "app.debug")
      continue;
    if (c.daemonOnly && !daemonCommandsActive().value()) continue;
    std::vector<KeyBinding> own = ownBindings(*current, c.id, c.context);
    std::vector<KeyBinding> terminal;
    if (c.context == KeymapContext::workspace || isNumberedPaneFocus(c.id))
      terminal = ownBindings(*current, c.id, KeymapContext::terminal);
    if (isNumberedPaneFocus(c.id) && own.empty() && terminal.empty()) continue;
    built.push_back({c.id, c.title, sectionOf(c), c.context, own});
    if (c.context == KeymapContext::workspace && bindingsText(own) != bindingsText(terminal))
      built.push_back({c.id, c.title, "Agent input overrides", KeymapContext::terminal, terminal});
  }
  for (const EditRow& r : kEditRows) {
    KeyStroke s = KeyStroke::parse(r.keys);
    KeymapMatch m = current->match(KeymapContext::picker, {s});
    if (m.command || m.hasContinuations) continue;
    std::string id = std::string("edit.") + r.id;
    built.push_back({id, r.title, "Prompt editing", KeymapContext::picker, {KeyBinding({s}, id, KeymapContext::picker)}});
  }
  built.push_back(chatBoxNewlineLesson());
  std::vector<KeyboardLesson> out;
  for (const char* essential : kEssentials)
    for (const KeyboardLesson& l : built)
      if (l.command == essential) out.push_back(l);
  for (const KeyboardLesson& l : built)
    if (!isEssential(l.command)) out.push_back(l);
  return out;
}

}  // namespace corvane
