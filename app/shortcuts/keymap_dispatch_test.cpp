#include "app/shortcuts/keymap_dispatch.h"

#include <gtest/gtest.h>

#include "app/shortcuts/default_bindings.h"
#include "app/shortcuts/keymap_test_support.h"

namespace corvane {
namespace {

using namespace keymap_test;
using C = KeymapContext;
using P = KeymapKeyPhase;

int focusA, focusB;

struct Step {
  const char* stroke;  // nullptr: a key outside the vocabulary
  P phase = P::down;
  uint32_t key = 1;
  const void* focus = &focusA;
  C context = C::workspace;
  bool modifier = false;
  bool composing = false;
  bool block = false;
  bool handled = false;
  std::optional<std::string> command = std::nullopt;
  const char* pending = "";
};

struct Scenario {
  const char* name;
  std::vector<Step> steps;
};

std::shared_ptr<const ResolvedKeymap> testKeymap() {
  return std::make_shared<const ResolvedKeymap>(
      corvaneDefaultBindings(), config({{"ctrl+alt+k ctrl+s", "pane.zoom"}, {"ctrl+alt+k ctrl+d x", "pane.close"}}));
}

TEST(KeymapDispatch, Rules) {
  const Scenario scenarios[] = {
      {"prefix waits, then completes",
       {{.stroke = "ctrl+alt+k", .handled = true, .pending = "ctrl+alt+k"},
        {.stroke = "ctrl+s", .key = 2, .handled = true, .command = "pane.zoom"}}},
      {"Escape cancels and is consumed",
       {{.stroke = "ctrl+alt+k", .handled = true, .pending = "ctrl+alt+k"},
        {.stroke = "escape", .key = 3, .handled = true},
        {.stroke = "ctrl+s", .key = 2, .handled = true, .command = "super_tab.new"}}},
      {"a lone modifier changes nothing while pending, an unmapped key is swallowed",
       {{.stroke = "ctrl+alt+k", .handled = true, .pending = "ctrl+alt+k"},
        {.stroke = nullptr, .key = 9, .modifier = true, .pending = "ctrl+alt+k"},
        {.stroke = nullptr, .key = 8, .handled = true},
        {.stroke = nullptr, .key = 8}}},
      {"a stroke that leads nowhere ends the sequence and is swallowed",
       {{.stroke = "ctrl+alt+k", .handled = true, .pending = "ctrl+alt+k"},
        {.stroke = "q", .key = 4, .handled = true},
        {.stroke = "q", .key = 4}}},
      {"three strokes",
       {{.stroke = "ctrl+alt+k", .handled = true, .pending = "ctrl+alt+k"},
        {.stroke = "ctrl+d", .key = 2, .handled = true, .pending = "ctrl+alt+k ctrl+d"},
        {.stroke = "x", .key = 3, .handled = true, .command = "pane.close"}}},
      {"focus change cancels; the stroke is matched alone",
       {{.stroke = "ctrl+alt+k", .handled = true, .pending = "ctrl+alt+k"},
        {.stroke = "ctrl+s", .key = 2, .focus = &focusB, .handled = true, .command = "super_tab.new"}}},
      {"context change cancels",
       {{.stroke = "ctrl+alt+k", .handled = true, .pending = "ctrl+alt+k"},
        {.stroke = "ctrl+s", .key = 2, .context = C::picker, .handled = true, .command = "picker.resource_toggle"}}},
      {"composing cancels and passes the key",
       {{.stroke = "ctrl+alt+k", .handled = true, .pending = "ctrl+alt+k"},
        {.stroke = "ctrl+s", .key = 2, .composing = true},
        {.stroke = "ctrl+shift+p", .key = 5, .composing = true}}},
      {"repeat runs only repeatable commands; the key-up of a consumed key is consumed",
       {{.stroke = "ctrl+shift+h", .handled = true, .command = "pane.focus_left"},
        {.stroke = "ctrl+shift+h", .phase = P::repeat, .handled = true, .command = "pane.focus_left"},
        {.stroke = "ctrl+shift+z", .key = 2, .handled = true, .command = "pane.zoom"},
        {.stroke = "ctrl+shift+z", .phase = P::repeat, .key = 2, .handled = true},
        {.stroke = "ctrl+shift+z", .phase = P::up, .key = 2, .handled = true},
        {.stroke = "ctrl+shift+z", .phase = P::up, .key = 2}}},
      {"an unbound single stroke passes",
       {{.stroke = "q"}, {.stroke = nullptr, .key = 7}}},
      {"the outside-terminal block turns aliases into no match",
       {{.stroke = "ctrl+w", .context = C::terminal, .block = true},
        {.stroke = "ctrl+w", .context = C::terminal, .handled = true, .command = "swarm.close"},
        {.stroke = "ctrl+shift+w", .context = C::terminal, .block = true, .handled = true, .command = "swarm.close"}}},
      {"daemon commands do nothing while the daemons are off",
       {{.stroke = "alt+shift+a"}}},
  };
  for (const Scenario& sc : scenarios) {
    SCOPED_TRACE(sc.name);
    KeymapDispatch d(testKeymap());
    int i = 0;
    for (const Step& st : sc.steps) {
      SCOPED_TRACE(i++);
      KeymapKeyInput in{.stroke = st.stroke ? std::optional(KeyStroke::parse(st.stroke)) : std::nullopt,
                        .phase = st.phase,
                        .key = {st.key},
                        .focus = st.focus,
                        .context = st.context,
                        .modifier = st.modifier,
                        .composing = st.composing,
                        .outsideTerminalBlock = st.block,
                        .canRun = [](const std::string&) { return true; },
                        .repeatable = [](const std::string& id) { return corvaneCommandById(id)->repeatable; }};
      KeymapDispatchResult r = d.dispatch(in);
      EXPECT_EQ(r.handled, st.handled);
      EXPECT_EQ(r.command, st.command);
      EXPECT_EQ(strokesText(d.pending()), st.pending);
    }
  }
}

TEST(KeymapDispatch, CommandsThatCannotRun) {
  struct Case {
    C context;
    const char* stroke;
    bool handled;
  } cases[] = {
      // A picker's single stroke it cannot use reaches the field; the workspace consumes it.
      {C::picker, "ctrl+s", false},
      {C::workspace, "ctrl+shift+z", true},
  };
  for (const Case& c : cases) {
    KeymapDispatch d(testKeymap());
    KeymapKeyInput in{.stroke = KeyStroke::parse(c.stroke), .key = {1}, .focus = &focusA, .context = c.context,
                      .canRun = [](const std::string&) { return false; },
                      .repeatable = [](const std::string&) { return false; }};
    KeymapDispatchResult r = d.dispatch(in);
    EXPECT_EQ(r.handled, c.handled) << c.stroke;
    EXPECT_FALSE(r.command);
  }
}

TEST(KeymapDispatch, NewKeymapAndSuspendEndTheSequence) {
  KeymapDispatch d(testKeymap());
  KeymapKeyInput in{.stroke = KeyStroke::parse("ctrl+alt+k"), .key = {1}, .focus = &focusA,
                    .canRun = [](const std::string&) { return true; }};
  d.dispatch(in);
  EXPECT_EQ(d.pending().size(), 1u);
  d.update(testKeymap());
  EXPECT_TRUE(d.pending().empty());
  EXPECT_TRUE(d.release({1}));
  d.dispatch(in);
  d.suspend();
  EXPECT_TRUE(d.pending().empty());
  EXPECT_FALSE(d.release({1}));
}

TEST(TextFieldKeepsStroke, Table) {
  struct Case {
    const char* stroke;
    bool kept;
  } cases[] = {
      {"home", true}, {"ctrl+shift+end", true}, {"ctrl+left", true}, {"ctrl+shift+right", true},
      {"ctrl+backspace", true}, {"ctrl+delete", true}, {"alt+left", false}, {"ctrl+up", false},
      {"left", false}, {"cmd+home", false}, {"alt+home", false}, {"ctrl+a", false},
  };
  for (const Case& c : cases) EXPECT_EQ(textFieldKeepsStroke(KeyStroke::parse(c.stroke)), c.kept) << c.stroke;
  EXPECT_FALSE(textFieldKeepsStroke(std::nullopt));
}

}  // namespace
}  // namespace corvane
