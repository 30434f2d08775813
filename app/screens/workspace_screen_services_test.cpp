#include "app/screens/workspace_screen_services.h"

#include <gtest/gtest.h>

#include "app/shared/app_theme.h"
#include "app/state/agent_messages_controller.h"
#include "app/state/state_test_support.h"
#include "app/state/workspace_test_support.h"

namespace corvane {
namespace {

using state_test::MemoryStore;
using workspace_test::WorkspaceRig;

struct ScreenServicesTest : ::testing::Test {
  FakeLoop loop;
  MemoryStore document;
  WorkspaceRig rig{loop, document};
  WorkspaceState& w = rig.workspace;
  CorvanePalette before = AppTheme::palette().value();

  ~ScreenServicesTest() override { AppTheme::palette().setValue(before); }

  void switchPalette() {
    AppTheme::palette().setValue(before == CorvanePalette::midnight ? CorvanePalette::graphite
                                                                    : CorvanePalette::midnight);
    loop.runUntilIdle();
  }
};

TEST_F(ScreenServicesTest, APaletteChangeTellsEveryConnectedMachineItsColoursUntilDisposed) {
  rig.host.connected = {"m1", "m2"};
  WorkspaceScreenServices services({.workspace = &w});
  switchPalette();
  ASSERT_EQ(rig.host.daemonRequests.size(), 2u);
  EXPECT_EQ(rig.host.daemonRequests[1].type, "theme_set");
  EXPECT_EQ(rig.host.daemonRequests[1].payload, terminalThemeColours(currentTerminalColours()));

  services.dispose();
  switchPalette();
  w.announceTerminalThemeEverywhere();  // no colours once the screen is gone
  loop.runUntilIdle();
  EXPECT_EQ(rig.host.daemonRequests.size(), 2u);
}

TEST_F(ScreenServicesTest, TheCompanionsTabFollowsTheCreatureSwitch) {
  bool shown = true;
  WorkspaceScreenServices services({.workspace = &w, .companionShown = [&] { return shown; }});
  w.openCompanions();
  services.syncCompanionWorkspace();
  loop.runUntilIdle();
  const Swarm& tab = w.activeSwarm();
  ASSERT_EQ(tab.panes.size(), 2u);
  EXPECT_EQ(tab.panes[0]->kind, PaneKind::companion);
  EXPECT_FALSE(tab.panes[1]->agentId);

  shown = false;
  services.syncCompanionWorkspace();
  loop.runUntilIdle();
  EXPECT_TRUE(w.activeSwarm().panes.empty());
  services.dispose();
}

TEST_F(ScreenServicesTest, TheFirstFrameStartsTheRemoteMessageWatchOnce) {
  AgentMessagesController messages(AgentMessagesBindings{});
  ValueNotifier<bool> front{true};
  AgentMessagesRemoteWatch watch(messages, front, [] { return std::vector<RemoteMessageTab>{}; });
  WorkspaceScreenServices services({.workspace = &w, .remoteWatch = &watch});
  EXPECT_FALSE(watch.started());
  services.firstFrame();
  services.firstFrame();
  loop.runUntilIdle();
  EXPECT_TRUE(watch.started());
  services.dispose();
  watch.dispose();
  messages.dispose();
}

}  // namespace
}  // namespace corvane
