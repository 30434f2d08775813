#include <gtest/gtest.h>

#include "app/core/text_units.h"
#include "app/screens/app_menu.h"
#include "app/screens/swarm_menu_bus.h"
#include "ui/testing/view_tester.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/overlay.h"
#include "ui/widgets/text_field.h"

namespace corvane::menu_bar_test {

using namespace ui;
namespace json = boost::json;

struct MenuBarScene {
  ViewTester tester{Size(900, 700)};
  std::vector<std::string> actions;
  std::vector<std::string> calls;
  TextEditingController field{"hello world"};
  ValueNotifier<bool> fieldShown{true};

  explicit MenuBarScene(json::object update = {{"enabled", true}}, bool withField = false) {
    SwarmMenuState& s = swarmMenuBus().state();
    s.hints.clear();
    s.applyUpdate(update);
    swarmMenuBus().setHandler([this](const MenuCall& c) {
      calls.push_back(c.method);
      return Future<json::value>::ready(json::value(nullptr));
    });
    std::vector<ViewPtr> row{make<InWindowMenuBar>({.onAction = [this](const std::string& a) { actions.push_back(a); },
                                                    .compact = true})};
    if (withField) {
      row.push_back(make<ListenableBuilder>({.listenable = &fieldShown, .builder = [this](BuildContext&, const ViewPtr&) -> ViewPtr {
                                               if (!fieldShown.value()) return make<SizedBox>({.width = 200});
                                               return make<SizedBox>({.width = 200, .child = make<TextField>({.controller = &field, .key = Key("field")})});
                                             }}));
    }
    tester.mount(make<Overlay>({.child = make<Align>({.alignment = Alignment::topLeft(), .child = make<Row>({.children = row})})}));
    tester.pump();
  }
  ~MenuBarScene() {
    swarmMenuBus().setHandler(nullptr);
    swarmMenuBus().state().applyUpdate({});
    tester.mount(make<SizedBox>({}));
    tester.pump();
    field.dispose();
  }
  void toggle() {
    tester.tap(tester.one(tester.byKey(Key("app-menu-button"))));
    tester.pump();
  }
  void pick(const std::string& section) {
    tester.tap(tester.one(tester.byKey(Key("app-menu-section-" + section))));
    tester.pump();
  }
  bool has(const std::string& key) const { return !tester.byKey(Key(key)).empty(); }
  void choose(const std::string& key) {
    tester.tap(tester.one(tester.byKey(Key(key))));
    tester.pump();
  }
};

TEST(InWindowMenuBar, TheButtonTogglesTheMenu) {
  MenuBarScene s;
  s.toggle();
  EXPECT_TRUE(s.has("menu-bar-about"));
  s.toggle();
  EXPECT_FALSE(s.has("menu-bar-about"));
}

TEST(InWindowMenuBar, RowsReachTheScreenOrTheApplication) {
  struct Case {
    const char* section;
    const char* row;
    const char* screenCall;  // empty: an application action
    const char* appAction;
  } cases[] = {
      {"corvane", "menu-bar-about", "", "showAbout"},
      {"corvane", "menu-bar-settings", "settings", ""},
      {"file", "menu-bar-new-tab", "new", ""},
      {"view", "menu-bar-bigger-font", "", "increaseTerminalFontSize"},
      {"help", "menu-bar-welcome-tour", "", "welcomeTour"},
      {"help", "menu-bar-quick-start", "keymapCommand", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    MenuBarScene s;
    s.toggle();
    s.pick(c.section);
    s.choose(c.row);
    EXPECT_FALSE(s.has(c.row)) << "the menu closed";
    EXPECT_EQ(s.calls, std::string(c.screenCall).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.screenCall});
    EXPECT_EQ(s.actions, std::string(c.appAction).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.appAction});
  }
}

TEST(InWindowMenuBar, WithoutTheScreenOnlyApplicationRowsShowAndSettingsStillWork) {
  MenuBarScene s({{"enabled", false}});
  s.toggle();
  EXPECT_FALSE(s.has("app-menu-section-file")) << "every File row is hidden";
  EXPECT_FALSE(s.has("app-menu-section-history")) << "only headings would be left";
  EXPECT_TRUE(s.has("app-menu-section-edit")) << "edit rows count for their group";
  EXPECT_FALSE(s.has("menu-bar-customize"));
  s.choose("menu-bar-settings");
  EXPECT_EQ(s.actions, std::vector<std::string>{"settings"});
  EXPECT_TRUE(s.calls.empty());
}

TEST(InWindowMenuBar, HistoryHeadingsShowOnlyWithEntries) {
  json::object update{{"enabled", true}, {"canGoBack", true}};
  update["history"] = json::array{json::object{{"id", "v1"}, {"title", "Tab one"}, {"current", true}}};
  MenuBarScene s(update);
  s.toggle();
  s.pick("history");
  EXPECT_TRUE(s.has("menu-bar-visited-v1"));
  EXPECT_EQ(s.tester.byText("Recently Visited").size(), 1u);
  EXPECT_TRUE(s.tester.byText("Recently Closed").empty());
  s.choose("menu-bar-visited-v1");
  EXPECT_EQ(s.calls, std::vector<std::string>{"historyDestination"});
}

TEST(InWindowMenuBar, TheEditRowsFollowTheLastFocusedTextField) {
  MenuBarScene s({{"enabled", true}}, true);
  s.toggle();
  s.pick("edit");
  EXPECT_FALSE(s.has("menu-bar-copy")) << "nothing focused: no edit rows";
  s.toggle();
  s.tester.tap(s.tester.one(s.tester.byKey(Key("field"))));
  s.tester.pump();
  ASSERT_NE(s.tester.focused(), nullptr);
  EXPECT_EQ(editMenuTargetOf(s.tester.focused()), EditMenuTarget::textField);
  s.field.setValue(TextEditingValue{.text = "hello world", .selection = TextSelection{0, 5}});
  s.toggle();
  s.pick("edit");
  for (const char* row : {"menu-bar-cut", "menu-bar-copy", "menu-bar-paste", "menu-bar-select-all"}) {
    EXPECT_TRUE(s.has(row)) << row;
  }
  EXPECT_EQ(s.tester.byText("Ctrl+A").size(), 1u);
  s.choose("menu-bar-select-all");
  EXPECT_EQ(s.field.selection().start(), 0);
  EXPECT_EQ(s.field.selection().end(), 11);
}

TEST(InWindowMenuBar, AFieldRemovedWhileTheMenuIsOpenTakesItsEditRowsAlong) {
  MenuBarScene s({{"enabled", true}}, true);
  s.tester.tap(s.tester.one(s.tester.byKey(Key("field"))));
  s.tester.pump();
  s.toggle();
  s.pick("edit");
  ASSERT_TRUE(s.has("menu-bar-copy"));
  s.fieldShown.setValue(false);
  s.tester.pump();
  ASSERT_TRUE(s.tester.byKey(Key("field")).empty());
  s.pick("edit");
  EXPECT_FALSE(s.has("menu-bar-copy"));
  EXPECT_FALSE(s.has("menu-bar-select-all"));
}

TEST(InWindowMenuBar, HistoryTitlesAreShortenedPastSeventySixUnits) {
  const std::string exact(76, 'a');
  EXPECT_EQ(menuEntryTitle(exact), exact);
  const std::string longer = std::string(48, 'h') + std::string(5, 'm') + std::string(24, 't');
  EXPECT_EQ(menuEntryTitle(longer), std::string(48, 'h') + "\u2026" + std::string(24, 't'));
  EXPECT_EQ(utf16Length(menuEntryTitle(longer)), 73u);
}

TEST(InWindowMenuBar, TheNonCompactFormDrawsNothing) {
  ViewTester tester;
  tester.mount(make<InWindowMenuBar>({}));
  tester.pump();
  EXPECT_TRUE(tester.byKey(Key("app-menu-button")).empty());
}

}  // namespace corvane::menu_bar_test
