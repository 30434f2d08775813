#include "app/shortcuts/resolved_keymap.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/shortcuts/default_bindings.h"
#include "app/shortcuts/keymap_format_error.h"
#include "app/shortcuts/keymap_test_support.h"

namespace corvane {
namespace {

using namespace keymap_test;
using C = KeymapContext;

std::optional<std::string> commandAt(const ResolvedKeymap& k, C c, const std::string& keys) {
  return k.match(c, strokes(keys)).command;
}

std::vector<KeyBinding> defaultsOf(C c) {
  std::vector<KeyBinding> out;
  for (const KeyBinding& b : corvaneDefaultBindings())
    if (b.context() == c) out.push_back(b);
  return out;
}

std::vector<KeyBinding> withoutAliases(std::vector<KeyBinding> v) {
  v.erase(std::remove_if(v.begin(), v.end(), [](const KeyBinding& b) { return b.outsideTerminal(); }), v.end());
  return v;
}

TEST(ResolvedKeymap, DefaultListsPerContext) {
  ResolvedKeymap k(corvaneDefaultBindings(), KeymapConfig{});
  EXPECT_EQ(lines(k.bindingsFor(C::workspace)), lines(defaultsOf(C::workspace)));
  EXPECT_EQ(lines(k.bindingsFor(C::terminal)), lines(defaultsOf(C::workspace)));
  // Aliases stay out of pickers and project fields; the picker's own keys
  // replace inherited ones at the inherited place.
  auto project = lines(k.bindingsFor(C::project));
  EXPECT_EQ(project.size(), withoutAliases(defaultsOf(C::workspace)).size() + defaultsOf(C::picker).size() -
                                // ctrl+shift+f, ctrl+shift+r, ctrl+shift+l, ctrl+shift+s replace workspace keys
                                4);
  EXPECT_EQ(commandAt(k, C::project, "ctrl+shift+p"), "navigation.commands");
  EXPECT_EQ(commandAt(k, C::project, "ctrl+shift+f"), "picker.resource_filter");
  EXPECT_EQ(project.back(), "picker.cancel ctrl+bracketleft");
}

TEST(ResolvedKeymap, AliasesApplyOutsidePickers) {
  ResolvedKeymap k(corvaneDefaultBindings(), KeymapConfig{});
  struct Case {
    C context;
    const char* keys;
    std::optional<std::string> command;
  } cases[] = {
      {C::workspace, "ctrl+w", "swarm.close"}, {C::terminal, "ctrl+w", "swarm.close"},
      {C::swarmChat, "ctrl+w", "swarm.close"}, {C::picker, "ctrl+w", std::nullopt},
      {C::project, "ctrl+d", std::nullopt}, {C::picker, "ctrl+h", std::nullopt},
      {C::picker, "ctrl+k", "picker.previous"}, {C::swarmChat, "ctrl+k", "swarm.quick_switcher"},
      {C::workspace, "ctrl+k", "pane.focus_above"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(commandAt(k, c.context, c.keys), c.command) << keymapContextName(c.context) << " " << c.keys;
  EXPECT_TRUE(k.match(C::workspace, strokes("ctrl+w")).outsideTerminal);
}

struct ResolveCase {
  const char* name;
  std::vector<FileBinding> file;
  std::vector<std::tuple<C, const char*, std::optional<std::string>>> expect;
};

TEST(ResolvedKeymap, FileBindingsPerContext) {
  const ResolveCase cases[] = {
      {"same keys as a default",
       {{"ctrl+shift+z", "pane.close"}},
       {{C::workspace, "ctrl+shift+z", "pane.close"}, {C::picker, "ctrl+shift+z", "pane.close"}}},
      {"picker binding stays in picker and project",
       {{"ctrl+k", "picker.accept", C::picker}},
       {{C::picker, "ctrl+k", "picker.accept"}, {C::project, "ctrl+k", "picker.accept"},
        {C::workspace, "ctrl+k", "pane.focus_above"}}},
      {"unbinding a primary removes its alias",
       {{"ctrl+shift+t", std::nullopt}},
       {{C::workspace, "ctrl+shift+t", std::nullopt}, {C::workspace, "ctrl+t", std::nullopt},
        {C::terminal, "ctrl+t", std::nullopt}, {C::swarmChat, "ctrl+shift+t", std::nullopt}}},
      {"unbinding ctrl+k reaches every context",
       {{"ctrl+k", std::nullopt}},
       {{C::workspace, "ctrl+k", std::nullopt}, {C::swarmChat, "ctrl+k", std::nullopt},
        {C::picker, "ctrl+k", std::nullopt}, {C::project, "ctrl+k", std::nullopt},
        {C::workspace, "ctrl+shift+k", "pane.focus_above"}}},
      {"a sequence displaces an alias",
       {{"ctrl+h ctrl+s", "pane.zoom"}},
       {{C::workspace, "ctrl+h", std::nullopt}, {C::workspace, "ctrl+h ctrl+s", "pane.zoom"},
        {C::terminal, "ctrl+h ctrl+s", "pane.zoom"}, {C::workspace, "ctrl+shift+h", "pane.focus_left"}}},
      {"workspace binding overrides a picker default",
       {{"ctrl+k", "pane.zoom"}},
       {{C::picker, "ctrl+k", "pane.zoom"}, {C::project, "ctrl+k", "pane.zoom"}}},
      {"unbinding unused keys changes nothing",
       {{"ctrl+alt+q", std::nullopt}},
       {{C::workspace, "ctrl+shift+t", "swarm.new"}, {C::workspace, "ctrl+t", "swarm.new"}}},
      {"unbinding a sequence prefix removes the sequence",
       {{"ctrl+alt+k ctrl+s", "pane.zoom"}, {"ctrl+alt+k", std::nullopt}},
       {{C::workspace, "ctrl+alt+k ctrl+s", std::nullopt}}},
  };
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResolvedKeymap k(corvaneDefaultBindings(), config(c.file));
    for (const auto& [context, keys, command] : c.expect)
      EXPECT_EQ(commandAt(k, context, keys), command) << keymapContextName(context) << " " << keys;
  }
}

TEST(ResolvedKeymap, ReplacedDefaultKeepsItsPlace) {
  ResolvedKeymap k(corvaneDefaultBindings(), config({{"ctrl+shift+t", "pane.zoom"}}));
  auto ws = lines(k.bindingsFor(C::workspace));
  EXPECT_EQ(ws[1], "pane.zoom ctrl+shift+t");
  EXPECT_TRUE(k.bindingsFor(C::workspace)[1].custom());
}

TEST(ResolvedKeymap, AmbiguousPrefixes) {
  struct Case {
    std::vector<FileBinding> file;
    const char* message;
  } cases[] = {
      {{{"ctrl+k ctrl+s", "pane.zoom"}},
       "Ambiguous prefix for ctrl+k ctrl+s in swarmChat; unbind the shorter command before defining a sequence"},
      {{{"ctrl+shift+k x", "pane.zoom"}},
       "Ambiguous prefix for ctrl+shift+k x in workspace; unbind the shorter command before defining a sequence"},
      {{{"ctrl+alt+q ctrl+s", "pane.zoom"}, {"ctrl+alt+q", "pane.close"}},
       "Ambiguous prefix for ctrl+alt+q in workspace; unbind the shorter command before defining a sequence"},
  };
  for (const Case& c : cases) {
    try {
      ResolvedKeymap k(corvaneDefaultBindings(), config(c.file));
      ADD_FAILURE() << c.message;
    } catch (const KeymapFormatError& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

TEST(ResolvedKeymap, MatchAndContinuations) {
  ResolvedKeymap k(corvaneDefaultBindings(),
                   config({{"ctrl+h ctrl+s", "pane.zoom"}, {"ctrl+h ctrl+t x", "pane.close"}}));
  struct Case {
    const char* keys;
    std::optional<std::string> command;
    bool continues;
  } cases[] = {
      {"ctrl+h", std::nullopt, true}, {"ctrl+h ctrl+s", "pane.zoom", false},
      {"ctrl+h ctrl+t", std::nullopt, true}, {"ctrl+h ctrl+t x", "pane.close", false},
      {"ctrl+h q", std::nullopt, false}, {"ctrl+shift+p", "navigation.commands", false},
  };
  for (const Case& c : cases) {
    KeymapMatch m = k.match(C::workspace, strokes(c.keys));
    EXPECT_EQ(m.command, c.command) << c.keys;
    EXPECT_EQ(m.hasContinuations, c.continues) << c.keys;
  }
  KeymapMatch root = k.match(C::workspace, {});
  EXPECT_FALSE(root.command);
  EXPECT_TRUE(root.hasContinuations);
  EXPECT_EQ(lines(k.continuations(C::workspace, strokes("ctrl+h"))),
            (std::vector<std::string>{"pane.zoom ctrl+h ctrl+s", "pane.close ctrl+h ctrl+t x"}));
  EXPECT_TRUE(k.continuations(C::workspace, strokes("ctrl+h ctrl+s")).empty());
}

}  // namespace
}  // namespace corvane
