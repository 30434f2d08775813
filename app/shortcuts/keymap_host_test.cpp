#include "app/shortcuts/keymap_host.h"

#include <gtest/gtest.h>

#include "app/shortcuts/corvane_command.h"
#include "app/shortcuts/default_bindings.h"
#include "app/shortcuts/keymap_test_support.h"
#include "ui/testing/view_tester.h"
#include "ui/widgets/text_field.h"

namespace corvane {
namespace {

using namespace ui;

struct HostFixture {
  ViewTester t{{400, 300}};
  TempDir dir;
  keymap_test::NoFolderWatcher watcher;
  std::unique_ptr<KeymapStore> store;
  std::unique_ptr<AppKeymap> keymap;
  FocusNode plain{"plain"}, field{"field"}, picker{"picker"}, outerPlain{"outer"};
  std::vector<std::string> ran, pending;
  bool enabled = true;

  HostFixture() {
    std::string file = dir / "keybindings.jsonc";
    LocalFileSystem::instance().writeFile(file, R"({ "bindings": [
      { "keys": "ctrl+alt+k ctrl+s", "command": "pane.zoom" },
      { "keys": "ctrl+backspace", "command": "pane.close" },
    ] })");
    auto ids = corvaneCommandIds();
    store = std::make_unique<KeymapStore>(std::set<std::string>(ids.begin(), ids.end()), corvaneDefaultBindings(),
                                          file, std::nullopt, LocalFileSystem::instance(), watcher);
    keymap = std::make_unique<AppKeymap>(store.get());
    keymap->start().ignore();
    t.loop().runUntilIdle();
    auto record = [this](std::string id) { return [this, id] { ran.push_back(id); }; };
    ViewPtr box = make<SizedBox>({.width = 10, .height = 10});
    ViewPtr content = make<Column>({.children = {
        make<Focus>({.focusNode = &plain, .child = box}),
        make<SizedBox>({.width = 200, .child = make<TextField>({.focusNode = &field})}),
        make<KeymapRegion>({.context = KeymapContext::picker,
                            .commands = KeymapCommands{{"picker.cancel", record("picker.cancel")}},
                            .child = make<Focus>({.focusNode = &picker, .child = box})}),
    }});
    ViewPtr host = make<KeymapHost>({.keymap = keymap.get(),
                                     .commands = std::make_shared<const KeymapCommands>(
                                         KeymapCommands{{"pane.zoom", record("pane.zoom")},
                                                        {"pane.close", record("pane.close")},
                                                        {"swarm.close", record("swarm.close")}}),
                                     .enabled = [this] { return enabled; },
                                     .onPending = [this](const std::string& p) { pending.push_back(p); },
                                     .child = content});
    t.mount(make<KeymapProvider>({.keymap = keymap.get(), .child = host}));
  }
  ~HostFixture() {
    keymap->dispose();
    store->dispose();
  }
  // Presses the stroke with its modifiers held; true when the key was handled.
  bool press(const std::string& text) {
    KeyStroke s = KeyStroke::parse(text);
    std::vector<LogicalKey> mods;
    if (s.control) mods.push_back(LogicalKey::controlLeft());
    if (s.alt) mods.push_back(LogicalKey::altLeft());
    if (s.shift) mods.push_back(LogicalKey::shiftLeft());
    for (LogicalKey m : mods) t.sendKeyEvent({KeyEventKind::down, m, {m.id}});
    LogicalKey k = s.key.size() == 1 ? LogicalKey::character(char32_t(s.key[0]))
                   : s.key == "escape" ? LogicalKey::escape()
                   : s.key == "backspace" ? LogicalKey::backspace()
                                          : LogicalKey::arrowLeft();
    bool handled = t.sendKeyEvent({KeyEventKind::down, k, {k.id}});
    t.sendKeyEvent({KeyEventKind::up, k, {k.id}});
    for (LogicalKey m : mods) t.sendKeyEvent({KeyEventKind::up, m, {m.id}});
    t.pump();
    return handled;
  }
};

TEST(KeymapHost, RunsChordsAndTellsThePendingText) {
  HostFixture f;
  f.plain.requestFocus();
  f.t.pump();
  EXPECT_TRUE(f.press("ctrl+alt+k"));
  EXPECT_EQ(f.pending, std::vector<std::string>{"Ctrl+Alt+K"});
  EXPECT_TRUE(f.press("ctrl+s"));
  EXPECT_EQ(f.ran, std::vector<std::string>{"pane.zoom"});
  EXPECT_EQ(f.pending, (std::vector<std::string>{"Ctrl+Alt+K", ""}));
  // A focus change between strokes cancels the sequence.
  EXPECT_TRUE(f.press("ctrl+alt+k"));
  f.field.requestFocus();
  f.t.pump();
  EXPECT_EQ(f.pending.back(), "");
  EXPECT_TRUE(f.press("ctrl+w"));
  EXPECT_EQ(f.ran.back(), "swarm.close");
}

TEST(KeymapHost, TextFieldsKeepTheirEditingKeys) {
  HostFixture f;
  f.field.requestFocus();
  f.t.pump();
  f.press("ctrl+backspace");
  EXPECT_TRUE(f.ran.empty());
  f.plain.requestFocus();
  f.t.pump();
  EXPECT_TRUE(f.press("ctrl+backspace"));
  EXPECT_EQ(f.ran, std::vector<std::string>{"pane.close"});
}

TEST(KeymapHost, PickerRegionsRunTheirOwnCommands) {
  HostFixture f;
  f.picker.requestFocus();
  f.t.pump();
  EXPECT_TRUE(f.press("escape"));
  EXPECT_EQ(f.ran, std::vector<std::string>{"picker.cancel"});
  // The picker cannot toggle a resource here: the stroke goes on.
  EXPECT_FALSE(f.press("ctrl+s"));
  // No plain-Ctrl aliases in a picker.
  EXPECT_FALSE(f.press("ctrl+w"));
  EXPECT_EQ(f.ran.size(), 1u);
}

TEST(KeymapHost, ADisabledScreenRunsNothing) {
  HostFixture f;
  f.enabled = false;
  f.plain.requestFocus();
  f.t.pump();
  EXPECT_FALSE(f.press("ctrl+w"));
  EXPECT_TRUE(f.ran.empty());
}

}  // namespace
}  // namespace corvane
