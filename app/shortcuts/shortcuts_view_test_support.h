// Helpers of the keyboard views' headless tests: a keymap over a store in
// a temporary folder, a screen with a navigator and a message area, key
// presses with held modifiers, and an in-memory per-user store.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/core/corvane_file_store.h"
#include "app/platform/file_system.h"
#include "app/shortcuts/app_keymap.h"
#include "app/shortcuts/corvane_command.h"
#include "app/shortcuts/default_bindings.h"
#include "app/shortcuts/keymap_scope.h"
#include "app/shortcuts/keymap_test_support.h"
#include "ui/testing/view_tester.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/snack_bar.h"

namespace corvane::keymap_test {

// Reads and writes in memory; reads or writes can be made to fail.
class MemoryKeyValueStore final : public LocalKeyValueStore {
 public:
  std::map<std::string, std::string> values;
  std::vector<std::string> writes;
  bool failReads = false, failWrites = false;
  Future<std::optional<std::string>> read(std::string key) override {
    if (failReads) return Future<std::optional<std::string>>::failed(std::runtime_error("locked"));
    auto it = values.find(key);
    return Future<std::optional<std::string>>::ready(it == values.end() ? std::nullopt : std::optional(it->second));
  }
  Future<void> write(std::string key, std::string value) override {
    writes.push_back(value);
    if (failWrites) return Future<void>::failed(std::runtime_error("disk full"));
    values[key] = std::move(value);
    return readyVoid();
  }
  Future<void> deleteKey(std::string key) override {
    values.erase(key);
    return readyVoid();
  }
};

struct KeyboardViewFixture {
  TempDir dir;
  NoFolderWatcher watcher;
  std::string file = dir / "keybindings.jsonc";
  std::unique_ptr<KeymapStore> store;
  std::unique_ptr<AppKeymap> keymap;
  ui::ViewTester t;
  ui::BuildContext* home = nullptr;

  explicit KeyboardViewFixture(ui::Size size = {900, 700}, bool withStore = true) : t(size) {
    auto ids = corvaneCommandIds();
    if (withStore)
      store = std::make_unique<KeymapStore>(std::set<std::string>(ids.begin(), ids.end()), corvaneDefaultBindings(),
                                            file, std::nullopt, LocalFileSystem::instance(), watcher);
    keymap = std::make_unique<AppKeymap>(store.get());
    keymap->start().ignore();
    t.loop().runUntilIdle();
  }
  ~KeyboardViewFixture() {
    keymap->dispose();
    if (store) store->dispose();
  }
  // The screen: keymap scope, message area, navigator whose home is `body`.
  void mount(std::function<ui::ViewPtr()> body = {}) {
    using namespace ui;
    t.mount(make<KeymapProvider>(
        {.keymap = keymap.get(),
         .child = make<SnackBarMessenger>(
             {.child = make<Navigator>({.home = make<Builder>({.builder = [this, body](BuildContext& c) -> ViewPtr {
                                          home = &c;
                                          return body ? body() : SizedBox::shrink();
                                        }})})})}));
    settle();
  }
  void settle() {
    t.pump();
    t.loop().runUntilIdle();
    t.pump();
    t.pump();
  }
  void press(std::vector<ui::LogicalKey> mods, ui::LogicalKey k) {
    using namespace ui;
    for (LogicalKey m : mods) t.sendKeyEvent({KeyEventKind::down, m, {m.id}});
    t.sendKeyEvent({KeyEventKind::down, k, {k.id}});
    t.sendKeyEvent({KeyEventKind::up, k, {k.id}});
    for (LogicalKey m : mods) t.sendKeyEvent({KeyEventKind::up, m, {m.id}});
    settle();
  }
  bool shows(const std::string& text) const { return !t.byText(text).empty(); }
  std::string focusedLabel() const { return t.focused() ? t.focused()->debugLabel() : ""; }
};

}  // namespace corvane::keymap_test
