#include "app/settings_screen/settings_screen.h"

#include <gtest/gtest.h>

#include "app/settings_screen/experimental_section.h"
#include "app/shared/app_switch.h"
#include "app/shared/sidebar_item.h"
#include "app/shortcuts/keymap_scope.h"
#include "app/state/app_state_provider.h"
#include "app/state/state_test_support.h"
#include "ui/testing/view_tester.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/snack_bar.h"
#include "ui/widgets/state_scope.h"

namespace corvane {
namespace {

using namespace ui;
using namespace state_test;
using S = SettingsSection;

// A navigator whose home page opens settings from a button.
struct SettingsFixture {
  ViewTester tester{Size(1200, 800)};
  StateFixture state{tester.loop()};
  AppNotifier& app = state.make();
  AppKeymap keymap;
  BuildContext* home = nullptr;
  int customized = 0;

  SettingsFixture() {
    ViewPtr page = make<Builder>({.builder = [this](BuildContext& c) -> ViewPtr {
      home = &c;
      return text("home");
    }});
    tester.mount(make<KeymapProvider>({.keymap = &keymap, .child = make<Navigator>({.home = page})}));
    tester.pump();
  }
  // A page still open is closed, so its opening ends before teardown.
  ~SettingsFixture() {
    if (home && tester.openRoutes().size() > 1) Navigator::of(*home).pop();
    tester.pump();
  }
  Future<void> open(std::optional<S> section) {
    auto shown = showSettingsScreen(*home, app, section, {.onCustomize = [this]() -> Future<void> {
                                      ++customized;
                                      return readyVoid();
                                    }});
    tester.pump();
    tester.pump();
    return shown;
  }
  bool showing() const { return !tester.byKey(Key("settings-screen")).empty(); }
  bool page(S s) const {
    return !tester.byKey(Key(std::string("settings-page-") + std::string(settingsSectionName(s)))).empty();
  }
  bool selected(S s) {
    std::vector<Element*> item = tester.byKey(Key(std::string("settings-nav-") + std::string(settingsSectionName(s))));
    if (item.empty()) return false;
    return static_cast<const SidebarItem&>(item.front()->view()).args().selected;
  }
};


TEST(SettingsScreen, OpensAtTheAskedSection) {
  struct Case {
    std::optional<S> asked;
    S page;
    std::optional<S> selected;  // none: no item is selected
  } cases[] = {
      {std::nullopt, S::account, S::account},
      {S::privacy, S::experimental, S::experimental},
      {S::debug, S::debug, std::nullopt},
      {S::shortcuts, S::shortcuts, S::shortcuts},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(settingsSectionName(c.page)));
    SettingsFixture f;
    auto shown = f.open(c.asked);
    EXPECT_TRUE(f.page(c.page));
    int selectedItems = 0;
    for (const SettingsGroup& g : settingsGroups()) {
      for (S s : g.sections) selectedItems += f.selected(s) ? 1 : 0;
    }
    EXPECT_EQ(selectedItems, c.selected ? 1 : 0);
    if (c.selected) {
      EXPECT_TRUE(f.selected(*c.selected));
    }
    EXPECT_NE(settingsPageOnTop().value(), nullptr);
    f.tester.tap(f.tester.one(f.tester.byKey(Key("settings-back-button"))));
    f.tester.pump();
    EXPECT_TRUE(shown.isComplete());
    EXPECT_EQ(settingsPageOnTop().value(), nullptr);
  }
}

TEST(SettingsScreen, AppearanceNeverOpensThePage) {
  SettingsFixture f;
  auto shown = f.open(S::customize);
  EXPECT_FALSE(f.showing());
  EXPECT_TRUE(shown.isComplete());
  EXPECT_EQ(f.customized, 1);
}

TEST(SettingsScreen, OnlyAPlainEscapeOrTheCloseTabKeyClosesIt) {
  const LogicalKey w = LogicalKey::character(U'w');
  struct Case {
    const char* name;
    std::vector<LogicalKey> held;
    LogicalKey key;
    bool closes;
  } cases[] = {
      {"escape", {}, LogicalKey::escape(), true},
      {"shift+escape", {LogicalKey::shiftLeft()}, LogicalKey::escape(), false},
      {"control+escape", {LogicalKey::controlLeft()}, LogicalKey::escape(), false},
      {"control+w", {LogicalKey::controlLeft()}, w, true},
      {"w alone", {}, w, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsFixture f;
    auto shown = f.open(S::about);
    std::chrono::microseconds at{1000};
    for (LogicalKey k : c.held) f.tester.keyDown(k, at);
    f.tester.keyDown(c.key, at, c.key == w ? std::optional<std::string>("w") : std::nullopt);
    f.tester.keyUp(c.key, at);
    for (LogicalKey k : c.held) f.tester.keyUp(k, at);
    f.tester.pump();
    EXPECT_EQ(shown.isComplete(), c.closes);
    EXPECT_EQ(f.showing(), !c.closes);
  }
}

TEST(SettingsScreen, EscapeWhileTheSearchComposesKeepsThePage) {
  SettingsFixture f;
  auto shown = f.open(S::about);
  f.tester.tap(f.tester.one(f.tester.byKey(Key("settings-search-field"))));
  f.tester.pump();
  f.tester.setComposingText("\u306b", 1);
  f.tester.pump();
  f.tester.pressKey(LogicalKey::escape());
  f.tester.pump();
  EXPECT_TRUE(f.showing());
  EXPECT_FALSE(shown.isComplete());
}

TEST(SettingsScreen, EnterTakesTheFirstMatchAndAQueryForAppearanceClosesIntoIt) {
  SettingsFixture f;
  auto shown = f.open(S::account);
  Element& field = f.tester.one(f.tester.byKey(Key("settings-search-field")));
  f.tester.enterText(field, "labs");
  f.tester.pump();
  EXPECT_TRUE(f.tester.byKey(Key("settings-nav-account")).empty());
  f.tester.pressKey(LogicalKey::enter());
  f.tester.pump();
  EXPECT_TRUE(f.page(S::tabInvites));

  f.tester.enterText(f.tester.one(f.tester.byKey(Key("settings-search-field"))), "debug");
  f.tester.pump();
  EXPECT_EQ(f.tester.byText("No settings match").size(), 1u);
  f.tester.pressKey(LogicalKey::enter());
  f.tester.pump();
  EXPECT_TRUE(f.page(S::tabInvites)) << "nothing matches: Enter does nothing";

  f.tester.enterText(f.tester.one(f.tester.byKey(Key("settings-search-field"))), "  THEME ");
  f.tester.pump();
  f.tester.pressKey(LogicalKey::enter());
  f.tester.pump();
  f.tester.pump();
  EXPECT_TRUE(shown.isComplete());
  EXPECT_FALSE(f.showing());
  EXPECT_EQ(f.customized, 1);
}

TEST(ExperimentalSection, SignedOutTheSwitchesAreOffAndDisabled) {
  SettingsFixture f;
  auto shown = f.open(S::experimental);
  EXPECT_EQ(f.tester.byText("Sign in to choose experiments for your account.").size(), 1u);
  for (ExperimentalFeature feature : listedExperimentalFeatures()) {
    const std::string key = "experimental-" + std::string(experimentalFeatureWireKey(feature));
    const auto& toggle = static_cast<const AppSwitch&>(f.tester.one(f.tester.byKey(Key(key))).view());
    EXPECT_FALSE(toggle.args().value);
    EXPECT_FALSE(toggle.enabled());
  }
  EXPECT_EQ(listedExperimentalFeatures().size(), 2u);
}

TEST(ProductUsagePreference, ReloadWorksWhileShownAndDoesNothingOnceGone) {
  ViewTester tester{Size(800, 600)};
  ValueNotifier<bool> shown{true};
  int reads = 0;
  ProductUsageRead read = [&](std::optional<bool>) {
    ++reads;
    return Future<boost::json::object>::failed(std::runtime_error("down"));
  };
  tester.mount(make<SnackBarMessenger>(
      {.child = make<ListenableBuilder>({.listenable = &shown, .builder = [&](BuildContext&, const ViewPtr&) -> ViewPtr {
         return shown.value() ? make<ProductUsagePreference>({.read = read}) : SizedBox::shrink();
       }})}));
  tester.pump();
  tester.pump();
  auto pressReload = [&] {
    static_cast<const SnackBarView&>(tester.one(tester.byKey(Key("product-usage-error"))).view()).pressAction();
    tester.pump();
    tester.pump();
  };
  ASSERT_EQ(reads, 1);
  pressReload();
  EXPECT_EQ(reads, 2);

  shown.setValue(false);
  tester.pump();
  pressReload();
  EXPECT_EQ(reads, 2);
}

}  // namespace
}  // namespace corvane
