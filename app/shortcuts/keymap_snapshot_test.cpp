#include "app/shortcuts/keymap_snapshot.h"

#include <gtest/gtest.h>

#include "app/shortcuts/corvane_command.h"

namespace corvane {
namespace {

using ui::EncodableList;
using ui::EncodableMap;
using ui::EncodableValue;

const EncodableList& entriesOf(const EncodableValue& snapshot, const char* context) {
  return *snapshot.find("contexts")->find(context)->get<EncodableList>();
}

bool lists(const EncodableList& entries, const char* command) {
  for (const EncodableValue& e : entries)
    if (*e.find("command") == EncodableValue(command)) return true;
  return false;
}

TEST(NativeKeymapSnapshot, DefaultKeymap) {
  AppKeymap keymap;
  EncodableValue s = nativeKeymapSnapshot(keymap);
  const EncodableMap& top = *s.get<EncodableMap>();
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0], (std::pair<EncodableValue, EncodableValue>{"version", int32_t(1)}));
  EXPECT_EQ(top[1].first, EncodableValue("contexts"));
  std::vector<std::string> names;
  for (const auto& [k, v] : *top[1].second.get<EncodableMap>()) names.push_back(*k.asString());
  EXPECT_EQ(names, (std::vector<std::string>{"workspace", "terminal", "swarmChat", "picker", "project"}));

  const EncodableList& ws = entriesOf(s, "workspace");
  EXPECT_EQ(ws.front(), EncodableValue(EncodableMap{{"keys", EncodableList{"ctrl+shift+p"}},
                                                    {"command", "navigation.commands"},
                                                    {"hint", "Ctrl+Shift+P"},
                                                    {"repeatable", false},
                                                    {"menuAction", "commands"}}));
  for (const EncodableValue& e : ws) {
    // Aliases are never listed.
    EXPECT_NE(*e.find("keys"), EncodableValue(EncodableList{"ctrl+w"}));
    const CorvaneCommand* c = corvaneCommandById(*e.find("command")->asString());
    EXPECT_EQ(e.find("menuAction") != nullptr, c->menuAction.has_value());
  }
  EXPECT_TRUE(lists(entriesOf(s, "terminal"), "navigation.commands"));
  EXPECT_TRUE(lists(entriesOf(s, "picker"), "picker.cancel"));
}

TEST(NativeKeymapSnapshot, DaemonCommandsFollowTheSwitch) {
  AppKeymap keymap;
  EXPECT_FALSE(lists(entriesOf(nativeKeymapSnapshot(keymap), "workspace"), "app.daemon_talk"));
  daemonCommandsActive().setValue(true);
  EXPECT_TRUE(lists(entriesOf(nativeKeymapSnapshot(keymap), "workspace"), "app.daemon_talk"));
  EXPECT_TRUE(lists(entriesOf(nativeKeymapSnapshot(keymap), "project"), "app.daemon_talk"));
  daemonCommandsActive().setValue(false);
}

TEST(NativeKeymapSnapshot, InputOnlyKeys) {
  AppKeymap keymap;
  EncodableValue s = nativeKeymapSnapshot(keymap, std::set<std::string>{"swarm.close"});
  EXPECT_EQ(*s.find("input"), EncodableValue(EncodableList{"ctrl+shift+w"}));
}

}  // namespace
}  // namespace corvane
