#include "app/shortcuts/keymap_edits.h"

#include <gtest/gtest.h>

#include "app/shortcuts/default_bindings.h"
#include "app/shortcuts/keymap_test_support.h"

namespace corvane {
namespace {

using namespace keymap_test;
using C = KeymapContext;

std::string titleOf(const std::string& id) {
  const CorvaneCommand* c = corvaneCommandById(id);
  return c ? c->title : id;
}

TEST(FindShortcutConflict, Table) {
  struct Case {
    const char* name;
    std::vector<FileBinding> file;
    const char* command;
    C context;
    const char* keys;
    std::optional<std::string> label;
    std::optional<C> where;
  } cases[] = {
      {"terminal-owned stroke", {}, "pane.zoom", C::workspace, "ctrl+c", "Cancel / interrupt in the agent", std::nullopt},
      {"a picker command is not compared with the terminal", {}, "picker.accept", C::picker, "ctrl+shift+c",
       std::nullopt, std::nullopt},
      {"the new key would begin another sequence", {{"ctrl+alt+k ctrl+s", "pane.close"}}, "pane.zoom", C::workspace,
       "ctrl+alt+k", "Close the focused pane", C::workspace},
      {"a shorter prefix runs something else", {{"ctrl+alt+k", "pane.close"}}, "pane.zoom", C::workspace,
       "ctrl+alt+k ctrl+s", "Close the focused pane", C::workspace},
      {"the command's own key is free", {}, "pane.zoom", C::workspace, "ctrl+shift+z", std::nullopt, std::nullopt},
      {"workspace first", {}, "pane.zoom", C::workspace, "ctrl+shift+p", "Search commands", C::workspace},
      {"a clash in another reached context", {}, "pane.zoom", C::workspace, "ctrl+shift+a",
       "Select all", std::nullopt},
      {"a clash only in the picker", {}, "pane.zoom", C::workspace, "alt+1", "Take row 1", C::picker},
      {"a terminal command sees terminal clashes only", {}, "terminal.find", C::terminal, "alt+1", std::nullopt,
       std::nullopt},
      {"Swarm chat", {}, "pane.zoom", C::workspace, "alt+shift+down", "Move the pane down", C::workspace},
      {"free", {}, "pane.zoom", C::workspace, "ctrl+alt+q", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResolvedKeymap k(corvaneDefaultBindings(), config(c.file));
    auto found = findShortcutConflict(k, c.command, c.context, strokes(c.keys), titleOf);
    EXPECT_EQ(found ? std::optional(found->label) : std::nullopt, c.label);
    if (found) {
      EXPECT_EQ(found->context, c.where);
    }
  }
}

TEST(RebindBindings, SingleStrokeReplacesTheDefaults) {
  const auto& d = corvaneDefaultBindings();
  auto out = rebindBindings({}, d, "swarm.new", C::workspace, KeyStroke::parse("ctrl+t"));
  EXPECT_EQ(lines(out), (std::vector<std::string>{"null ctrl+shift+t", "swarm.new ctrl+t"}));
  for (const KeyBinding& b : out) EXPECT_TRUE(b.custom());

  std::vector<KeyBinding> custom = {keymap_test::custom({"ctrl+alt+n", "swarm.new"}),
                                    keymap_test::custom({"ctrl+alt+y", "pane.close"}),
                                    keymap_test::custom({"ctrl+shift+t", std::nullopt}),
                                    keymap_test::custom({"ctrl+alt+y", "pane.zoom", C::picker})};
  out = rebindBindings(custom, d, "swarm.new", C::workspace, KeyStroke::parse("ctrl+alt+y"));
  EXPECT_EQ(lines(out), (std::vector<std::string>{"pane.zoom ctrl+alt+y", "null ctrl+shift+t", "null ctrl+t",
                                                  "swarm.new ctrl+alt+y"}));
  ResolvedKeymap k(d, KeymapConfig{out});
  EXPECT_EQ(k.match(C::workspace, strokes("ctrl+alt+y")).command, "swarm.new");
  EXPECT_FALSE(k.match(C::workspace, strokes("ctrl+t")).command);
}

TEST(ResetBindings, DropsOnlyThatCommandsChangesInItsContext) {
  std::vector<KeyBinding> custom = {keymap_test::custom({"ctrl+alt+n", "swarm.new"}),
                                    keymap_test::custom({"ctrl+shift+t", std::nullopt}),
                                    keymap_test::custom({"ctrl+alt+n", "swarm.new", C::terminal}),
                                    keymap_test::custom({"ctrl+alt+q", std::nullopt}),
                                    keymap_test::custom({"ctrl+alt+y", "pane.close"})};
  auto out = resetBindings(custom, corvaneDefaultBindings(), "swarm.new", C::workspace);
  EXPECT_EQ(lines(out), (std::vector<std::string>{"swarm.new ctrl+alt+n", "null ctrl+alt+q", "pane.close ctrl+alt+y"}));
  EXPECT_EQ(out[0].context(), C::terminal);
}

}  // namespace
}  // namespace corvane
