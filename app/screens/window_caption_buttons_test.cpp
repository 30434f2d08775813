#include "app/screens/window_caption_buttons.h"

#include <gtest/gtest.h>

#include "ui/testing/view_tester.h"
#include "ui/widgets/basic.h"

namespace corvane {
namespace {

using namespace ui;

struct FakeWindow final : WindowControl {
  std::vector<std::string> calls;
  bool maximized = false;
  ChangeNotifier changes;
  Future<void> note(const char* call) {
    calls.push_back(call);
    return readyVoid();
  }
  Future<void> ensureInitialized() override { return note("initialize"); }
  Future<void> waitUntilReadyToShow(WindowOptions) override { return note("options"); }
  Future<void> show() override { return note("show"); }
  Future<void> maximize() override { return note("maximize"); }
  Future<void> focus() override { return note("focus"); }
  Future<bool> isMinimized() override { return Future<bool>::ready(false); }
  Future<void> restore() override { return note("restore"); }
  Future<void> minimize() override { return note("minimize"); }
  Future<void> unmaximize() override { return note("unmaximize"); }
  Future<void> close() override { return note("close"); }
  Future<bool> isMaximized() override { return Future<bool>::ready(maximized); }
  Future<void> startDragging() override { return note("drag"); }
  Listenable* stateChanges() override { return &changes; }
};

TEST(WindowCaptionButtons, TheMiddleButtonFollowsTheWindowAndEachButtonActs) {
  ViewTester t({400, 100});
  FakeWindow window;
  t.mount(make<Align>({.alignment = Alignment::topRight(),
                       .child = make<WindowCaptionButtons>({.height = 40, .window = &window})}));
  t.loop().runUntilIdle();
  t.pump();
  EXPECT_EQ(t.bySemanticsLabel("Maximize").size(), 1u);
  t.tap(t.one(t.byKey(Key("windows-window-maximize"))));
  // The system maximised the window: the button turns into Restore.
  window.maximized = true;
  window.changes.notifyListeners();
  t.loop().runUntilIdle();
  t.pump();
  EXPECT_EQ(t.bySemanticsLabel("Restore").size(), 1u);
  t.tap(t.one(t.byKey(Key("windows-window-maximize"))));
  t.tap(t.one(t.byKey(Key("windows-window-minimize"))));
  t.tap(t.one(t.byKey(Key("windows-window-close"))));
  EXPECT_EQ(window.calls, (std::vector<std::string>{"maximize", "unmaximize", "minimize", "close"}));
  EXPECT_EQ(t.rectOf(t.one(t.byKey(Key("windows-window-close")))).width(), 46);
  t.mount(make<SizedBox>({}));
  t.pump();
}

TEST(WindowCaptionDragArea, PressAndMoveDragsTheWindowAndADoublePressMaximises) {
  ViewTester t({400, 100});
  FakeWindow window;
  t.mount(make<WindowCaptionDragArea>({.window = &window, .child = make<SizedBox>({})}));
  t.pump();
  t.drag({200, 20}, {60, 0});
  t.tapAt({100, 20});
  t.tapAt({100, 20});
  t.loop().runUntilIdle();
  t.pump();
  EXPECT_EQ(window.calls, (std::vector<std::string>{"drag", "maximize"}));
  t.mount(make<SizedBox>({}));
  t.pump();
}

}  // namespace
}  // namespace corvane
