#include "app/screens/workspace_tab_menu.h"

#include <gtest/gtest.h>

#include "app/screens/workspace_tab_chip.h"
#include "ui/testing/view_tester.h"
#include "ui/widgets/overlay.h"

namespace corvane {
namespace {

using namespace ui;

std::string partsOf(const std::vector<TabMenuRow>& rows) {
  std::string out;
  for (const TabMenuRow& r : rows) out += (out.empty() ? "" : " ") + r.part;
  return out;
}

TEST(WorkspaceTabMenu, RowsFollowTheActionsGiven) {
  auto act = [] {};
  struct Row {
    const char* name;
    TabMenuActions actions;
    bool hasMenu;
    const char* parts;
  };
  const Row rows[] = {
      {"none", {}, false, ""},
      {"rename alone", {.onRename = act}, false, ""},
      {"pause and rename", {.onRename = act, .onTogglePause = act}, true, "rename pause"},
      {"pause without rename", {.onTogglePause = act}, true, "pause"},
      {"all", {.onRename = act, .onTogglePause = act, .onInvite = act, .onShowMessages = act, .onStopSharing = act,
               .onMoveHere = act, .onLeave = act},
       true, "rename pause invite messages stop move leave"},
      {"leave only", {.onLeave = act}, true, "leave"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(tabHasMenu(r.actions), r.hasMenu) << r.name;
    EXPECT_EQ(partsOf(tabMenuRows(r.actions)), r.parts) << r.name;
  }
}

TEST(WorkspaceTabMenu, PauseRowNamesWhatItWillDo) {
  auto rows = tabMenuRows({.paused = true, .onTogglePause = [] {}});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text, "Resume new work");
  EXPECT_EQ(tabMenuRows({.onTogglePause = [] {}})[0].text, "Pause new work");
}

TEST(WorkspaceTabMenu, RightClickOnTheChipOpensItsMenuAndARowRunsItsAction) {
  ViewTester t({600, 400});
  int left = 0;
  int selected = 0;
  auto mountChip = [&](bool enabled) {
    std::function<void()> onSelect;
    if (enabled) onSelect = [&] { ++selected; };
    t.mount(make<Overlay>({.child = make<Align>({.alignment = Alignment::topLeft(),
                                                 .child = make<SizedBox>(
                                                     {.width = 200,
                                                      .height = 36,
                                                      .child = make<DesktopWorkspaceTab>(
                                                          {.tabId = "t1",
                                                           .label = "Build",
                                                           .onSelect = onSelect,
                                                           .menu = {.onInvite = [] {}, .onLeave = [&] { ++left; }}})})})}));
    t.pump();
  };
  mountChip(false);
  t.secondaryTap(t.one(t.byType<DesktopWorkspaceTab>()));
  t.pump();
  EXPECT_TRUE(t.byKey(Key("tab-menu:leave:t1")).empty()) << "a disabled chip has no menu";

  mountChip(true);
  t.secondaryTap(t.one(t.byType<DesktopWorkspaceTab>()));
  t.pump();
  ASSERT_EQ(t.byKey(Key("tab-menu:invite:t1")).size(), 1u);
  t.tap(t.one(t.byKey(Key("tab-menu:leave:t1"))));
  t.pump();
  EXPECT_EQ(left, 1);
  EXPECT_EQ(selected, 0);
  EXPECT_TRUE(t.byKey(Key("tab-menu:leave:t1")).empty());
}

}  // namespace
}  // namespace corvane
