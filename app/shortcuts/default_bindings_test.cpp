#include "app/shortcuts/default_bindings.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using ui::LogicalKey;

// Every default binding in order: command, keys, and "~" for an alias.
const char* const kGolden[] = {
    "navigation.commands ctrl+shift+p", "swarm.new ctrl+shift+t", "swarm.new ctrl+t~",
    "swarm.close ctrl+shift+w", "swarm.close ctrl+w~", "swarm.next ctrl+pagedown", "swarm.next ctrl+tab",
    "swarm.previous ctrl+pageup", "swarm.previous ctrl+shift+tab", "swarm.rename alt+shift+r",
    "navigation.back ctrl+shift+bracketleft", "navigation.back ctrl+bracketleft~",
    "navigation.forward ctrl+shift+bracketright", "navigation.forward ctrl+bracketright~",
    "navigation.needs_input alt+shift+i", "swarm.quick_switcher ctrl+k", "swarm.next_unread alt+shift+down",
    "swarm.previous_unread alt+shift+up", "swarm.find_in_chat ctrl+f", "swarm.chat_with_pm alt+shift+k",
    "swarm.select_1 ctrl+1", "swarm.select_2 ctrl+2", "swarm.select_3 ctrl+3", "swarm.select_4 ctrl+4",
    "swarm.select_5 ctrl+5", "swarm.select_6 ctrl+6", "swarm.select_7 ctrl+7", "swarm.select_8 ctrl+8",
    "swarm.select_9 ctrl+9", "pane.focus_left ctrl+shift+h", "pane.focus_left alt+left",
    "pane.focus_left ctrl+h~", "pane.focus_right ctrl+shift+l", "pane.focus_right alt+right",
    "pane.focus_right ctrl+l~", "pane.focus_above ctrl+shift+k", "pane.focus_above alt+up",
    "pane.focus_above ctrl+k~", "pane.focus_below ctrl+shift+j", "pane.focus_below alt+down",
    "pane.focus_below ctrl+j~", "pane.move_left alt+shift+left", "pane.move_right alt+shift+right",
    "pane.move_up alt+shift+up", "pane.move_down alt+shift+down", "pane.move_to_tab alt+shift+m",
    "pane.zoom ctrl+shift+z", "pane.close alt+shift+w", "pane.layout alt+shift+l",
    "pane.split_right ctrl+shift+r", "pane.split_down ctrl+shift+d", "pane.split_down ctrl+d~",
    "terminal.find ctrl+shift+f", "terminal.find ctrl+f~", "terminal.find_next ctrl+shift+g",
    "terminal.find_next ctrl+g~", "terminal.find_previous alt+shift+g", "agent.open ctrl+shift+o",
    "agent.open ctrl+o~", "agent.new ctrl+shift+n", "agent.new ctrl+n~", "agent.share alt+shift+s",
    "agent.clone alt+shift+n", "agent.restart ctrl+shift+e", "terminal.new alt+shift+t",
    "machines.list ctrl+shift+m", "machines.list ctrl+m~", "models.list ctrl+shift+i", "models.list ctrl+i~",
    "corvanes.list alt+shift+p", "corvanes.list ctrl+p~", "machines.refresh ctrl+r~",
    "task.route ctrl+shift+b", "task.route ctrl+b~", "agent_messages.activity ctrl+shift+y",
    "pane.toggle_shading alt+shift+f", "app.daemon_talk alt+shift+a", "app.settings ctrl+comma",
    "keyboard.help ctrl+shift+slash", "keyboard.help ctrl+slash~", "super_tab.new ctrl+shift+s",
    "super_tab.new ctrl+s~", "picker.next down", "picker.next ctrl+n", "picker.next ctrl+j",
    "picker.previous up", "picker.previous ctrl+p", "picker.previous ctrl+k", "picker.control_next right",
    "picker.control_previous left", "picker.page_up pageup", "picker.page_down pagedown",
    "picker.preview_up shift+up", "picker.preview_down shift+down", "picker.accept enter",
    "picker.accept ctrl+m", "picker.refresh ctrl+r", "picker.resource_toggle ctrl+s",
    "picker.resource_more ctrl+period", "picker.resource_rename ctrl+shift+r",
    "picker.resource_settings ctrl+l", "picker.resource_link ctrl+shift+l",
    "picker.resource_add_api ctrl+shift+a", "picker.resource_remove ctrl+shift+backspace",
    "picker.resource_filter ctrl+shift+f", "picker.resource_sort ctrl+shift+s",
    "picker.add_here ctrl+shift+enter", "picker.complete tab", "picker.complete ctrl+i",
    "picker.complete_back shift+tab", "picker.more_options ctrl+shift+period",
    "picker.delete alt+shift+backspace", "creation.project_browse ctrl+o",
    "picker.toggle_preview ctrl+slash", "picker.pick_1 alt+1", "picker.pick_2 alt+2", "picker.pick_3 alt+3",
    "picker.pick_4 alt+4", "picker.pick_5 alt+5", "picker.pick_6 alt+6", "picker.pick_7 alt+7",
    "picker.pick_8 alt+8", "picker.pick_9 alt+9", "picker.cancel escape", "picker.cancel ctrl+c",
    "picker.cancel ctrl+g", "picker.cancel ctrl+bracketleft",
};

TEST(DefaultBindings, GoldenTable) {
  const auto& d = corvaneDefaultBindings();
  std::vector<std::string> got;
  int aliases = 0;
  for (const KeyBinding& b : d) {
    got.push_back(*b.command() + " " + b.text() + (b.outsideTerminal() ? "~" : ""));
    aliases += b.outsideTerminal();
    EXPECT_EQ(b.strokes().size(), 1u);
    EXPECT_FALSE(b.custom());
    EXPECT_EQ(b.context(), corvaneCommandById(*b.command())->context);
  }
  EXPECT_EQ(got, std::vector<std::string>(std::begin(kGolden), std::end(kGolden)));
  EXPECT_EQ(d.size(), 127u);
  EXPECT_EQ(aliases, 20);
  EXPECT_EQ(d.front().text(), "ctrl+shift+p");
  EXPECT_EQ(d.back().text(), "ctrl+bracketleft");
  EXPECT_EQ(*d.back().command(), "picker.cancel");
}

TEST(DefaultBindings, PlatformWorkspaceBinding) {
  struct Case {
    const char* portable;
    const char* windows;
  } cases[] = {
      {"alt+shift+down", "alt+shift+down"}, {"cmd+comma", "ctrl+comma"},
      {"cmd+shift+backspace", "ctrl+shift+backspace"}, {"cmd+shift+p", "ctrl+shift+p"},
      {"cmd+r", "ctrl+shift+r"}, {"cmd+enter", "ctrl+shift+enter"}, {"cmd+1", "ctrl+1"},
      {"cmd+alt+t", "ctrl+shift+alt+t"},
  };
  for (const Case& c : cases) EXPECT_EQ(platformWorkspaceBinding(c.portable), c.windows) << c.portable;
}

TEST(DefaultBindings, CtrlAliasOfStroke) {
  struct Case {
    const char* stroke;
    std::optional<std::string> alias;
  } cases[] = {
      {"cmd+shift+p", "ctrl+shift+p"}, {"cmd+t", "ctrl+t"}, {"cmd+c", std::nullopt},
      {"cmd+left", std::nullopt}, {"cmd+alt+t", std::nullopt}, {"ctrl+s", std::nullopt},
      {"cmd+1", std::nullopt}, {"cmd+comma", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(windowsCtrlAliasForStroke(KeyStroke::parse(c.stroke)), c.alias) << c.stroke;
  EXPECT_EQ(windowsCtrlAliasForStroke(std::nullopt), std::nullopt);
}

TEST(DefaultBindings, PlatformActivator) {
  struct Case {
    KeyActivator in;
    const char* shown;
  } cases[] = {
      {{LogicalKey::character(U'1'), false, false, false, true}, "Ctrl+1"},
      {{LogicalKey::character(U'f'), false, false, false, true}, "Ctrl+Shift+F"},
      {{LogicalKey::character(U'x'), false, false, true, true}, "Ctrl+Alt+Shift+X"},
      {{LogicalKey::character(U'x'), false, false, true, false}, "Alt+X"},
  };
  for (const Case& c : cases) EXPECT_EQ(describeShortcut(platformActivator(c.in)), c.shown);
}

TEST(DefaultBindings, ActivatorTable) {
  auto rows = appShortcuts();
  ASSERT_EQ(rows.size(), 38u);
  EXPECT_EQ(rows.front().action, ShortcutAction::findTerminal);
  EXPECT_EQ(describeShortcut(rows.front().activator), "Ctrl+Shift+F");
  EXPECT_EQ(rows.back().action, ShortcutAction::showSettings);
  EXPECT_EQ(describeShortcut(rows.back().activator), "Ctrl+,");
  EXPECT_EQ(shortcutHintFor(), "Ctrl+Shift+/");
}

TEST(DefaultBindings, CommandKeysRules) {
  EXPECT_TRUE(commandKeys(*corvaneCommandById("app.store")).empty());
  EXPECT_EQ(commandKeys(*corvaneCommandById("picker.refresh")), std::vector<std::string>{"ctrl+r"});
  for (const char* id : {"swarm.reopen", "navigation.history", "pane.last", "pane.pin", "project.orchestrate"}) {
    EXPECT_TRUE(corvaneCommandById(id)->action.has_value()) << id;
    EXPECT_TRUE(commandKeys(*corvaneCommandById(id)).empty()) << id;
  }
}

TEST(DefaultBindings, DefaultKeymapResolvesPickerOverrides) {
  const ResolvedKeymap& k = *corvaneDefaultKeymap();
  KeyStroke f = KeyStroke::parse("ctrl+shift+f");
  EXPECT_EQ(k.match(KeymapContext::picker, {f}).command, "picker.resource_filter");
  EXPECT_EQ(k.match(KeymapContext::workspace, {f}).command, "terminal.find");
}

TEST(DefaultBindings, TabHintsShowWithCtrlAlone) {
  struct Case {
    std::vector<LogicalKey> held;
    bool shows;
  } cases[] = {
      {{LogicalKey::controlLeft()}, true},
      {{LogicalKey::controlRight()}, true},
      {{LogicalKey::controlLeft(), LogicalKey::shiftLeft()}, false},
      {{LogicalKey::controlLeft(), LogicalKey::altLeft()}, false},
      {{LogicalKey::controlLeft(), LogicalKey::metaLeft()}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    ui::HardwareKeyboard kb;
    for (LogicalKey k : c.held) kb.handleKeyEvent({ui::KeyEventKind::down, k});
    EXPECT_EQ(showsTabShortcutHints(kb), c.shows) << c.held.size();
  }
}

}  // namespace
}  // namespace corvane
