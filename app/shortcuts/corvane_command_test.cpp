#include "app/shortcuts/corvane_command.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace corvane {
namespace {

TEST(CorvaneCommands, GoldenCounts) {
  const auto& t = corvaneCommands();
  ASSERT_EQ(t.size(), 163u);
  std::set<std::string> ids;
  std::map<KeymapContext, int> contexts;
  std::map<ShortcutGroup, int> groups;
  int repeatable = 0, menuActions = 0, actions = 0;
  for (const CorvaneCommand& c : t) {
    ids.insert(c.id);
    ++contexts[c.context];
    ++groups[c.group];
    repeatable += c.repeatable;
    menuActions += c.menuAction.has_value();
    actions += c.action.has_value();
    EXPECT_EQ(corvaneCommandById(c.id), &c);
  }
  EXPECT_EQ(ids.size(), 163u);
  EXPECT_EQ(contexts[KeymapContext::workspace], 99);
  EXPECT_EQ(contexts[KeymapContext::swarmChat], 4);
  EXPECT_EQ(contexts[KeymapContext::picker], 48);
  EXPECT_EQ(contexts[KeymapContext::project], 12);
  EXPECT_EQ(contexts[KeymapContext::terminal], 0);
  EXPECT_EQ(groups[ShortcutGroup::navigate], 51);
  EXPECT_EQ(groups[ShortcutGroup::panes], 30);
  EXPECT_EQ(groups[ShortcutGroup::actions], 82);
  EXPECT_EQ(repeatable, 28);
  EXPECT_EQ(menuActions, 51);
  EXPECT_EQ(actions, 38);
}

TEST(CorvaneCommands, TableOrderAtTheBlockEdges) {
  const auto& t = corvaneCommands();
  struct Case {
    std::size_t row;  // 1-based
    const char* id;
    const char* title;
  } cases[] = {
      {1, "navigation.commands", "Search commands"}, {16, "swarm.chat_with_pm", "Buddy chat"},
      {17, "swarm.select_1", "Select tab 1"}, {19, "swarm.select_3", "Select tab 3"},
      {28, "pane.focus_3", "Focus pane 3"}, {35, "pane.focus_left", "Focus the pane to the left"},
      {106, "picker.control_next", "Next control in the resource preview"},
      {108, "picker.machine_cli", "Show machine setup with the CLI"},
      {117, "picker.refresh", "Refresh the machine list"},
      {120, "picker.model_stop", "Stop the selected model"},
      {124, "picker.resource_settings", "Open the selected machine’s connection settings"},
      {134, "picker.delete", "Delete the selected corvane"},
      {143, "creation.project_browse", "Browse folders on the selected machine"},
      {146, "creation.project_recent_3", "Use recent project 3"},
      {153, "picker.toggle_preview", "Show or hide the result preview"},
      {156, "picker.pick_3", "Take row 3"}, {163, "picker.cancel", "Close search"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(t[c.row - 1].id, c.id) << c.row;
    EXPECT_EQ(t[c.row - 1].title, c.title) << c.row;
  }
}

TEST(CorvaneCommands, RowFacts) {
  const CorvaneCommand* sel = corvaneCommandById("swarm.select_4");
  EXPECT_EQ(sel->defaultKeys, std::vector<std::string>{"cmd+4"});
  EXPECT_EQ(sel->searchTerms, std::vector<std::string>{"tab"});
  EXPECT_EQ(corvaneCommandById("picker.pick_2")->defaultKeys, std::vector<std::string>{"alt+2"});
  EXPECT_EQ(corvaneCommandById("creation.project_new")->context, KeymapContext::project);
  EXPECT_EQ(corvaneCommandById("creation.project_machine")->context, KeymapContext::picker);
  EXPECT_EQ(corvaneCommandById("picker.resource_remove")->defaultKeys,
            std::vector<std::string>{"ctrl+shift+backspace"});
  EXPECT_TRUE(corvaneCommandById("super_tab.new")->hiddenFromSearch);
  EXPECT_EQ(corvaneCommandById("keyboard.open_config")->menuAction, "openKeymap");
  EXPECT_EQ(corvaneCommandById("navigation.back")->action, ShortcutAction::previousAgent);
  EXPECT_EQ(corvaneCommandById("nope.x"), nullptr);
}

TEST(CorvaneCommands, DaemonCommandsFollowTheSwitch) {
  EXPECT_TRUE(corvaneCommandActive("nope.x"));
  EXPECT_FALSE(corvaneCommandActive("app.daemon_talk"));
  daemonCommandsActive().setValue(true);
  EXPECT_TRUE(corvaneCommandActive("app.daemon_talk"));
  EXPECT_TRUE(corvaneCommandActive("app.daemon"));
  daemonCommandsActive().setValue(false);
  EXPECT_FALSE(corvaneCommandActive("app.daemon"));
  EXPECT_TRUE(corvaneCommandActive("app.settings"));
}

}  // namespace
}  // namespace corvane
