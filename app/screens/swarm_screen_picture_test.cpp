// The workspace painted by the Qt backend offscreen: two tabs, three panes
// of which two show a live shell, the status line of the focused one. The
// picture must not be blank and nothing may overflow. With
// CORVANE_SHOT_DIR set the pictures are kept there as swarm-screen.png,
// swarm-resize.png (keyboard resizing) and swarm-drag*.png (a pane drag).
#include <gtest/gtest.h>

#include "app/screens/screens_picture_test_support.h"
#include "app/screens/screens_test_support.h"
#include "app/screens/swarm_screen.h"
#include "app/state/session_close_test_support.h"
#include "app/terminal/pane/terminal_pane_test_support.h"
#include "ui/qt/qt_test_support.h"
#include "ui/qt/qt_text_shaper.h"
#include "ui/widgets/navigator.h"

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace corvane {
namespace {

using namespace ui;

// Two tabs, three panes in the first, of which two show a live shell.
struct LiveShellsScene {
  explicit LiveShellsScene(Size size) : scene(size) {
    scene.restore(
        R"([{"id":"t1","name":"Build","panes":[{"machineId":"m","agentId":"builder"},{"machineId":"m","agentId":"reviewer"},)"
        R"({"machineId":"m","agentId":"docs"}]},{"id":"t2","name":"Release notes","panes":[]}])",
        "t1");
    const char* shells[] = {"$ make -j8\r\n[ 50%] Building app\r\n[100%] Linking app\r\n$ ",
                            "$ git status --short\r\n M app/screens/pane_grid.cpp\r\n$ "};
    for (int i = 0; i < 2; ++i) {
      auto host = std::make_unique<corvane::testing::PaneSessionHost>(scene.tester.loop());
      host->start(shells[i], 80, 24);
      scene.workspace.activeSwarm().panes[i]->session =
          std::shared_ptr<TerminalSession>(host->session.get(), [](TerminalSession*) {});
      hosts.push_back(std::move(host));
    }
    scene.tester.mount(make<Navigator>({.home = make<SwarmScreen>({.workspace = &scene.workspace, .changes = &changes})}));
    scene.tester.pump();
    scene.tester.pump(std::chrono::milliseconds(100));
  }
  ~LiveShellsScene() {
    EXPECT_TRUE(scene.tester.diagnostics().empty());
    EXPECT_TRUE(scene.tester.buildFailures().empty());
    scene.tester.mount(make<SizedBox>({}));
    scene.tester.pump();
    // The hosts own the sessions and end before the workspace.
    for (const TerminalPanePtr& pane : scene.workspace.activeSwarm().panes) pane->session.reset();
  }
  Rect paneRect(int index) {
    return scene.tester.rectOf(
        scene.tester.one(scene.tester.byKey(Key("pane:" + std::to_string(scene.workspace.activeSwarm().panes[index]->id)))));
  }
  screens_test::WorkspaceScene scene;
  std::vector<std::unique_ptr<corvane::testing::PaneSessionHost>> hosts;
  ChangeNotifier changes;
};

TEST(SwarmScreenPicture, TwoLiveShellsAndAnEmptyPane) {
  ui::testing::qtTestApp();
  setTextShaper(std::make_shared<QtTextShaper>());
  const Size size{1280, 800};
  {
    LiveShellsScene live(size);
    screens_test::WorkspaceScene& scene = live.scene;
    // The pointer near the second pane's right edge shows its split button.
    const Rect second = live.paneRect(1);
    scene.tester.hover({second.right - 20, second.center().dy});
    scene.tester.pump();
    EXPECT_EQ(scene.tester.byKey(Key("pane-split-right")).size(), 1u);
    EXPECT_FALSE(screens_test::paintPicture(scene.tester, size, "swarm-screen.png"));
    // Keyboard resizing: the handle beside the focused pane and the help.
    scene.workspace.beginPaneResize();
    live.changes.notifyListeners();
    scene.tester.pump();
    scene.tester.loop().runUntilIdle();
    scene.tester.pump();
    EXPECT_EQ(scene.tester.byKey(Key("pane-resize-hint")).size(), 1u);
    EXPECT_FALSE(screens_test::paintPicture(scene.tester, size, "swarm-resize.png"));
  }
  setTextShaper(nullptr);
}

// A shell's pane dragged by its header over the other shell: the swap tint
// in the middle, the half it would take near an edge (swarm-drag.png,
// swarm-drag-side.png).
TEST(SwarmScreenPicture, APaneDraggedByItsHeader) {
  ui::testing::qtTestApp();
  setTextShaper(std::make_shared<QtTextShaper>());
  const Size size{1280, 800};
  {
    LiveShellsScene live(size);
    ViewTester& t = live.scene.tester;
    const Rect from = live.paneRect(0);
    const Rect over = live.paneRect(1);
    Offset at{from.left + 60, from.top + 12};
    t.sendPointer({.kind = PointerEventKind::down, .pointer = 5, .buttons = kPrimaryButton, .position = at});
    auto moveTo = [&](Offset to) {
      for (int i = 1; i <= 4; ++i) {
        t.pump(std::chrono::milliseconds(16));
        t.sendPointer({.kind = PointerEventKind::move, .pointer = 5, .buttons = kPrimaryButton,
                       .position = at + (to - at) * (i / 4.0)});
      }
      at = to;
      t.pump();
    };
    moveTo(over.center());
    EXPECT_EQ(t.byKey(Key("pane-swap-preview")).size(), 1u);
    EXPECT_EQ(t.byKey(Key("pane-ghost")).size(), 1u);
    EXPECT_FALSE(screens_test::paintPicture(t, size, "swarm-drag.png"));
    moveTo({over.center().dx, over.bottom - 20});
    EXPECT_EQ(t.byKey(Key("pane-drop-bottom")).size(), 1u);
    EXPECT_FALSE(screens_test::paintPicture(t, size, "swarm-drag-side.png"));
    t.sendPointer({.kind = PointerEventKind::cancel, .pointer = 5, .position = at});
    t.pump();
  }
  setTextShaper(nullptr);
}

// Closing the pane of a working agent: the close review over the workspace.
TEST(SwarmScreenPicture, TheCloseReviewOfABusySession) {
  ui::testing::qtTestApp();
  setTextShaper(std::make_shared<QtTextShaper>());
  const Size size{1280, 800};
  {
    screens_test::WorkspaceScene scene(size);
    scene.restore(R"([{"id":"t1","name":"Build","panes":[{"machineId":"m","agentId":"builder"},)"
                  R"({"machineId":"m","agentId":"reviewer"}]}])",
                  "t1");
    Agent agent;
    agent.id = "builder";
    agent.name = "builder";
    agent.sessionId = "s1";
    agent.createdAt = WallTime{} + std::chrono::seconds(1000);
    agent.closeSupported = true;
    agent.terminalAvailable = true;
    scene.rig.host.agents[{"m", "builder"}] = agent;
    scene.rig.host.machines.insert("m");
    session_close_test::FakeCloseHost daemon;
    daemon.state = std::make_shared<AgentMachineState>("m");
    daemon.state->setAgents({agent});
    daemon.answer = [] { return Future<boost::json::object>::ready(boost::json::object{{"activity", "working"}}); };
    scene.rig.host.sessionClose = &daemon;
    ChangeNotifier changes;
    scene.tester.mount(make<Navigator>({.home = make<SwarmScreen>({.workspace = &scene.workspace, .changes = &changes})}));
    scene.tester.pump();
    scene.workspace.requestClosePane(scene.workspace.paneOfAgent("m", "builder")->id).ignore();
    for (int i = 0; i < 3; ++i) {
      scene.tester.loop().runUntilIdle();
      scene.tester.pump();
    }
    scene.tester.pump(std::chrono::milliseconds(300));
    EXPECT_EQ(scene.tester.byKey(Key("session-close-prompt")).size(), 1u);
    EXPECT_FALSE(screens_test::paintPicture(scene.tester, size, "swarm-close-review.png"));
    EXPECT_TRUE(scene.tester.buildFailures().empty());
    scene.tester.mount(make<SizedBox>({}));
    scene.tester.pump();
  }
  setTextShaper(nullptr);
}

}  // namespace
}  // namespace corvane
