#include "app/shortcuts/keymap_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/shortcuts/app_keymap.h"
#include "app/shortcuts/corvane_command.h"
#include "app/shortcuts/default_bindings.h"
#include "app/shortcuts/keymap_format_error.h"
#include "app/shortcuts/keymap_test_support.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using namespace keymap_test;

std::set<std::string> allIds() {
  auto v = corvaneCommandIds();
  return {v.begin(), v.end()};
}

std::string fileWith(const std::string& entries) {
  return "// mine\n{ \"bindings\": [ " + entries + " ] }\n";
}

struct StoreFixture {
  FakeLoop loop;
  TempDir dir;
  LocalFileSystem& fs = LocalFileSystem::instance();
  InotifyFolderWatcher watcher;
  std::string folder = dir / "corvane";
  std::string file = folder + "/keybindings.jsonc";
  std::unique_ptr<KeymapStore> store;
  std::unique_ptr<AppKeymap> keymap;
  int notified = 0;

  explicit StoreFixture(std::optional<std::string> legacy = std::nullopt, std::optional<std::string> at = std::nullopt) {
    if (at) file = *at;
    store = std::make_unique<KeymapStore>(allIds(), corvaneDefaultBindings(), file, legacy, fs, watcher);
    keymap = std::make_unique<AppKeymap>(store.get());
    keymap->addListener([this] { ++notified; });
  }
  ~StoreFixture() {
    keymap->dispose();
    store->dispose();
  }
  void start() {
    auto started = keymap->start();
    loop.runUntilIdle();
    EXPECT_TRUE(started.isComplete());
  }
  // Waits for the change events of a write on disk, then for the reload delay.
  void settle() {
    ASSERT_TRUE(loop.runUntil([&] { return store->reloadPending(); }));
    loop.advance(80ms);
  }
  std::optional<std::string> zoomHint() const { return keymap->hint("pane.zoom"); }
};

void writeFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  LocalFileSystem::instance().writeFile(path, text);
}

TEST(KeymapStore, MissingFileGivesTheDefaults) {
  StoreFixture f;
  f.start();
  EXPECT_EQ(f.store->current()->bindingsFor(KeymapContext::workspace).size(),
            corvaneDefaultKeymap()->bindingsFor(KeymapContext::workspace).size());
  EXPECT_FALSE(f.store->loadError());
  EXPECT_FALSE(f.store->hasOverrides());
  // The folder does not exist: its nearest existing ancestor is watched.
  EXPECT_FALSE(f.store->watchError());
  EXPECT_EQ(f.zoomHint(), "Ctrl+Shift+Z");
}

TEST(KeymapStore, EditsOnDiskReloadAndABrokenFileKeepsTheLastGoodKeymap) {
  StoreFixture f;
  f.start();
  writeFile(f.file, fileWith(R"({ "keys": "ctrl+alt+z", "command": "pane.zoom" }, { "keys": "ctrl+shift+z", "command": null })"));
  f.settle();
  EXPECT_EQ(f.zoomHint(), "Ctrl+Alt+Z");
  EXPECT_TRUE(f.store->hasOverrides());
  EXPECT_EQ(f.keymap->revision(), 1);
  EXPECT_EQ(f.notified, 1);

  writeFile(f.file, "{ \"bindings\": [ /* broken");
  f.settle();
  EXPECT_EQ(f.zoomHint(), "Ctrl+Alt+Z");
  EXPECT_EQ(f.keymap->error()->rfind("Keyboard config: Unterminated block comment", 0), 0u) << *f.keymap->error();
  EXPECT_EQ(f.notified, 2);

  writeFile(f.file, fileWith(R"({ "keys": "ctrl+alt+z", "command": "pane.zoom" }, { "keys": "ctrl+shift+z", "command": null })"));
  f.settle();
  EXPECT_FALSE(f.keymap->error());
  EXPECT_EQ(f.notified, 3);
  // Saving the same keymap again tells nobody.
  writeFile(f.file, fileWith(R"({ "keys": "ctrl+alt+z", "command": "pane.zoom" },  { "keys": "ctrl+shift+z", "command": null })"));
  f.settle();
  EXPECT_EQ(f.notified, 3);
}

TEST(KeymapStore, FollowsASymbolicLinkAndWritesThroughIt) {
  TempDir elsewhere;
  std::string target = elsewhere / "dotfiles/keys.jsonc";
  writeFile(target, fileWith(R"({ "keys": "ctrl+alt+z", "command": "pane.zoom" })"));
  StoreFixture f;
  std::filesystem::create_directories(f.folder);
  std::filesystem::create_symlink(target, f.file);
  f.start();
  EXPECT_EQ(f.keymap->bindings("pane.zoom", KeymapContext::workspace).size(), 2u);

  writeFile(target, fileWith(R"({ "keys": "ctrl+shift+z", "command": null })"));
  f.settle();
  EXPECT_FALSE(f.zoomHint());

  auto edited = f.store->editBindings([](const std::vector<KeyBinding>&, const std::vector<KeyBinding>&) {
    return std::vector<KeyBinding>{custom({"ctrl+alt+y", "pane.zoom"})};
  });
  f.loop.runUntilIdle();
  EXPECT_TRUE(edited.isComplete());
  EXPECT_TRUE(std::filesystem::is_symlink(f.file));
  EXPECT_EQ(*f.fs.readFile(target), keymapFileSource({custom({"ctrl+alt+y", "pane.zoom"})}, allIds()));
  EXPECT_EQ(f.zoomHint(), "Ctrl+Shift+Z");
  EXPECT_TRUE(f.fs.exists(f.file + ".bak"));

  // The watch still follows the link to the written file.
  writeFile(target, fileWith(R"({ "keys": "ctrl+shift+z", "command": null })"));
  f.settle();
  EXPECT_EQ(f.zoomHint(), std::nullopt);
}

TEST(KeymapStore, EditsKeepAHandEditedCopyAndRefuseABrokenFile) {
  StoreFixture f;
  writeFile(f.file, fileWith(R"({ "keys": "ctrl+alt+z", "command": "pane.zoom" })"));
  f.start();
  auto addY = [](const std::vector<KeyBinding>& custom, const std::vector<KeyBinding>&) {
    auto next = custom;
    next.push_back(keymap_test::custom({"ctrl+alt+y", "pane.close"}));
    return next;
  };
  f.store->editBindings(addY).ignore();
  f.loop.runUntilIdle();
  EXPECT_EQ(*f.fs.readFile(f.file + ".bak"), fileWith(R"({ "keys": "ctrl+alt+z", "command": "pane.zoom" })"));
  std::string canonical = *f.fs.readFile(f.file);
  std::filesystem::remove(f.file + ".bak");
  // A file in canonical form gets no copy.
  f.store->editBindings(addY).ignore();
  f.loop.runUntilIdle();
  EXPECT_FALSE(f.fs.exists(f.file + ".bak"));

  writeFile(f.file, "{ \"bindings\": 7 }");
  auto refused = f.store->editBindings(addY);
  f.loop.runUntilIdle();
  EXPECT_THROW(refused.value(), KeymapFormatError);
  EXPECT_EQ(*f.fs.readFile(f.file), "{ \"bindings\": 7 }");

  auto ambiguous = [](const std::vector<KeyBinding>&, const std::vector<KeyBinding>&) {
    return std::vector<KeyBinding>{custom({"ctrl+shift+k x", "pane.zoom"})};
  };
  writeFile(f.file, canonical);
  auto failed = f.store->editBindings(ambiguous);
  f.loop.runUntilIdle();
  EXPECT_THROW(failed.value(), KeymapFormatError);
  EXPECT_EQ(*f.fs.readFile(f.file), canonical);

  f.store->resetAll().ignore();
  f.loop.runUntilIdle();
  EXPECT_EQ(*f.fs.readFile(f.file), keymapFileSource({}, allIds()));
  EXPECT_EQ(*f.fs.readFile(f.file + ".bak"), canonical);
  EXPECT_FALSE(f.store->hasOverrides());
}

TEST(KeymapStore, EnsureFileCopiesTheLegacyFileOnce) {
  TempDir old;
  std::string legacy = old / "corvane/keybindings.jsonc";
  std::string legacyText = fileWith(R"({ "keys": "ctrl+alt+z", "command": "pane.zoom" })");
  writeFile(legacy, legacyText);
  StoreFixture f(legacy);
  f.start();
  EXPECT_EQ(f.zoomHint(), "Ctrl+Shift+Z");
  EXPECT_EQ(f.keymap->bindings("pane.zoom", KeymapContext::workspace).size(), 2u);  // read from the legacy file
  auto ensured = f.store->ensureFile();
  f.loop.runUntilIdle();
  EXPECT_EQ(ensured.value(), f.file);
  EXPECT_EQ(*f.fs.readFile(f.file), legacyText);
  writeFile(f.file, "// mine");
  f.store->ensureFile().ignore();
  f.loop.runUntilIdle();
  EXPECT_EQ(*f.fs.readFile(f.file), "// mine");
}

TEST(KeymapStore, SizeLimit) {
  struct Case {
    std::size_t size;
    bool loads;
  } cases[] = {{131072, true}, {131073, false}};
  for (const Case& c : cases) {
    StoreFixture f;
    writeFile(f.file, std::string(c.size, ' '));
    f.start();
    EXPECT_EQ(f.store->loadError().has_value(), !c.loads) << c.size;
    if (!c.loads) {
      EXPECT_EQ(*f.store->loadError(), "Keyboard config: Keyboard config exceeds 128 KiB");
    }
  }
}

TEST(KeymapStore, DefaultPaths) {
  struct Case {
    std::map<std::string, std::string> env;
    bool windows;
    std::optional<std::string> path;
  } cases[] = {
      {{{"APPDATA", "C:\\Users\\a\\AppData\\Roaming"}, {"USERPROFILE", "C:\\Users\\a"}}, true,
       "C:\\Users\\a\\AppData\\Roaming\\corvane\\keybindings.jsonc"},
      {{{"APPDATA", "relative"}, {"XDG_CONFIG_HOME", "D:\\cfg"}}, true, "D:\\cfg\\corvane\\keybindings.jsonc"},
      {{{"APPDATA", ""}, {"USERPROFILE", "C:\\Users\\a"}}, true, "C:\\Users\\a\\.config\\corvane\\keybindings.jsonc"},
      {{{"XDG_CONFIG_HOME", "/home/a/cfg"}, {"HOME", "/home/a"}}, false, "/home/a/cfg/corvane/keybindings.jsonc"},
      {{{"XDG_CONFIG_HOME", "cfg"}, {"HOME", "/home/a"}}, false, "/home/a/.config/corvane/keybindings.jsonc"},
      {{{"APPDATA", "/ignored"}, {"HOME", "/home/a"}}, false, "/home/a/.config/corvane/keybindings.jsonc"},
      {{}, false, std::nullopt},
      {{}, true, std::nullopt},
  };
  for (const Case& c : cases) {
    FakeEnvironment env(c.env);
    if (c.path) {
      EXPECT_EQ(KeymapStore::defaultPath(env, c.windows), *c.path);
    } else {
      try {
        KeymapStore::defaultPath(env, c.windows);
        ADD_FAILURE();
      } catch (const FileSystemError& e) {
        EXPECT_STREQ(e.what(), "No home directory for keyboard configuration");
        EXPECT_EQ(e.path(), "");
      }
    }
  }
}

TEST(AppKeymap, WithoutAStore) {
  FakeLoop loop;
  AppKeymap keymap;
  EXPECT_EQ(keymap.current(), corvaneDefaultKeymap());
  EXPECT_FALSE(keymap.error());
  auto started = keymap.start();
  loop.runUntilIdle();
  EXPECT_TRUE(started.isComplete());
  EXPECT_EQ(keymap.revision(), 0);
  struct Case {
    const char* command;
    KeymapContext context;
    std::optional<std::string> hint;
  } cases[] = {
      {"navigation.commands", KeymapContext::workspace, "Ctrl+Shift+P"},
      {"swarm.quick_switcher", KeymapContext::workspace, std::nullopt},
      {"swarm.quick_switcher", KeymapContext::swarmChat, "Ctrl+K"},
      {"machines.refresh", KeymapContext::workspace, std::nullopt},
      {"nope.x", KeymapContext::workspace, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(keymap.hint(c.command, c.context), c.hint) << c.command;
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// Watches that a test can kill.
class KillableWatcher final : public FolderWatcher {
 public:
  struct Entry {
    std::string folder;
    std::function<void(std::string)> onLost;
  };
  std::unique_ptr<FolderWatch> watch(const std::string& folder, std::function<void(const FolderEvent&)>,
                                     std::function<void(std::string)> onLost) override {
    entries.push_back({folder, std::move(onLost)});
    ++started;
    return std::make_unique<FolderWatch>();
  }
  std::vector<Entry> entries;
  int started = 0;
};

TEST(KeymapStore, ALostWatchIsRetriedThreeTimes) {
  FakeLoop loop;
  TempDir dir;
  KillableWatcher watcher;
  std::string file = dir / "corvane/keybindings.jsonc";
  KeymapStore store(allIds(), corvaneDefaultBindings(), file, std::nullopt, LocalFileSystem::instance(), watcher);
  store.reload().ignore();
  loop.runUntilIdle();
  struct Step {
    Duration wait;
    bool retried;
  } steps[] = {{200ms, true}, {400ms, true}, {600ms, true}, {800ms, false}};
  for (const Step& s : steps) {
    ASSERT_FALSE(watcher.entries.empty());
    int before = store.generation();
    // Kill every watch the store holds now.
    auto entries = std::move(watcher.entries);
    watcher.entries.clear();
    entries.front().onLost("gone");
    EXPECT_EQ(*store.errorText(), "Keyboard config watch stopped. Reload to retry: gone");
    loop.advance(s.wait - 1ms);
    EXPECT_EQ(store.generation(), before);
    loop.advance(1ms);
    EXPECT_EQ(store.generation() > before, s.retried) << s.wait.count();
    if (!s.retried) break;
    // The retry watches again; put back the others so the next kill finds them.
    for (std::size_t i = 1; i < entries.size(); ++i) watcher.entries.push_back(entries[i]);
  }
  EXPECT_EQ(*store.errorText(), "Keyboard config watch stopped. Reload to retry: gone");
  // A reload that does not come from a watcher starts counting again.
  store.reload().ignore();
  loop.runUntilIdle();
  EXPECT_FALSE(store.errorText());
  store.dispose();
}

TEST(KeymapStore, CreatingTheMissingFolderAndFileIsPickedUp) {
  StoreFixture f;
  f.start();
  EXPECT_FALSE(f.fs.exists(f.folder));
  std::filesystem::create_directories(f.folder);
  f.settle();
  writeFile(f.file, fileWith(R"({ "keys": "ctrl+shift+z", "command": null })"));
  f.settle();
  EXPECT_FALSE(f.zoomHint());
}

}  // namespace
}  // namespace corvane
