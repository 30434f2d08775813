#include "app/bootstrap/window_setup.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

// A window-control plug-in that records its calls. While `hold` is set,
// each call stays pending until the test completes it.
struct FakeWindowControl final : ui::WindowControl {
  std::vector<std::string> calls;
  ui::WindowOptions options;
  bool minimized = false;
  bool hold = false;
  std::string failing;  // the call that fails
  std::vector<Completer<void>> pending;

  Future<void> answer(const std::string& call) {
    calls.push_back(call);
    if (call == failing) return Future<void>::failed(std::runtime_error(call + " failed"));
    Completer<void> c;
    if (hold) {
      pending.push_back(c);
    } else {
      c.complete();
    }
    return c.future();
  }
  Future<void> ensureInitialized() override { return answer("initialize"); }
  Future<void> waitUntilReadyToShow(ui::WindowOptions o) override {
    options = o;
    return answer("options");
  }
  Future<void> show() override { return answer("show"); }
  Future<void> maximize() override {
    minimized = false;
    return answer("maximize");
  }
  Future<void> focus() override { return answer("focus"); }
  Future<bool> isMinimized() override {
    calls.push_back("isMinimized");
    if (failing == "isMinimized") return Future<bool>::failed(std::runtime_error("gone"));
    return Future<bool>::ready(minimized);
  }
  Future<void> restore() override {
    minimized = false;
    return answer("restore");
  }
};

struct WindowSetupTest : ::testing::Test {
  FakeLoop loop;
  FakeWindowControl control;
};

TEST_F(WindowSetupTest, ConfiguresSizesThenShowsMaximisesAndFocusesInOrder) {
  std::vector<std::string> marks;
  control.hold = true;
  Future<void> done = configureDesktopWindow(control, [&](const std::string& s) { marks.push_back(s); });
  // Each step waits for the one before it.
  for (size_t step = 1; step <= 5; ++step) {
    loop.runUntilIdle();
    ASSERT_EQ(control.calls.size(), step);
    EXPECT_FALSE(done.isComplete());
    control.pending.back().complete();
  }
  loop.runUntilIdle();
  EXPECT_TRUE(done.isComplete());
  EXPECT_FALSE(done.hasError());
  EXPECT_EQ(control.calls, (std::vector<std::string>{"initialize", "options", "show", "maximize", "focus"}));
  EXPECT_EQ(marks, (std::vector<std::string>{"window manager ready", "window ready to show", "window shown",
                                             "window maximized"}));
  const ui::WindowOptions& o = control.options;
  EXPECT_EQ(o.width, 1280);
  EXPECT_EQ(o.height, 800);
  EXPECT_EQ(o.minWidth, 880);
  EXPECT_EQ(o.minHeight, 560);
  EXPECT_TRUE(o.center);
  EXPECT_TRUE(o.hiddenTitleBar);
  EXPECT_EQ(o.title, "Corvane");
}

TEST_F(WindowSetupTest, AFailingStepFailsTheConfigurationAndStopsIt) {
  control.failing = "show";
  Future<void> done = configureDesktopWindow(control);
  loop.runUntilIdle();
  EXPECT_TRUE(done.hasError());
  EXPECT_EQ(control.calls, (std::vector<std::string>{"initialize", "options", "show"}));
}

TEST_F(WindowSetupTest, RevealRestoresAMinimisedWindowBeforeShowingAndFocusing) {
  struct Case {
    bool minimized;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {true, {"isMinimized", "restore", "show", "focus"}},
      {false, {"isMinimized", "show", "focus"}},
  };
  for (const Case& c : cases) {
    control.calls.clear();
    control.minimized = c.minimized;
    Future<void> done = revealWindow(control);
    loop.runUntilIdle();
    EXPECT_TRUE(done.isComplete());
    EXPECT_EQ(control.calls, c.calls) << "minimized " << c.minimized;
  }
}

TEST_F(WindowSetupTest, RevealSwallowsFailuresOfThePlugIn) {
  for (std::string failing : {"isMinimized", "show", "focus"}) {
    control.failing = failing;
    Future<void> done = revealWindow(control);
    loop.runUntilIdle();
    EXPECT_TRUE(done.isComplete()) << failing;
    EXPECT_FALSE(done.hasError()) << failing;
  }
}

TEST_F(WindowSetupTest, ARevealWhileAPickerIsOpenLeavesTheWindowAlone) {
  Completer<std::string> folder;
  Future<std::string> picked = whileNativePicker<std::string>([&] { return folder.future(); });
  Completer<void> second;
  Future<void> nested = whileNativePicker<void>([&] { return second.future(); });
  EXPECT_EQ(openNativePickers(), 2);
  revealWindow(control);
  loop.runUntilIdle();
  EXPECT_TRUE(control.calls.empty());
  folder.complete("/home/me/work");
  loop.runUntilIdle();
  EXPECT_EQ(picked.value(), "/home/me/work");
  // One picker is still open: still no reveal.
  EXPECT_EQ(openNativePickers(), 1);
  revealWindow(control);
  loop.runUntilIdle();
  EXPECT_TRUE(control.calls.empty());
  second.complete();
  loop.runUntilIdle();
  EXPECT_EQ(openNativePickers(), 0);
  revealWindow(control);
  loop.runUntilIdle();
  EXPECT_EQ(control.calls, (std::vector<std::string>{"isMinimized", "show", "focus"}));
}

TEST_F(WindowSetupTest, APickerWhoseActionFailsStillLowersTheCount) {
  Completer<int> failing;
  Future<int> f = whileNativePicker<int>([&] { return failing.future(); });
  EXPECT_EQ(openNativePickers(), 1);
  failing.fail(std::runtime_error("portal gone"));
  loop.runUntilIdle();
  EXPECT_TRUE(f.hasError());
  EXPECT_EQ(openNativePickers(), 0);
  // An action that throws at once counts too.
  Future<int> g = whileNativePicker<int>([]() -> Future<int> { throw std::runtime_error("no dialog"); });
  loop.runUntilIdle();
  EXPECT_TRUE(g.hasError());
  EXPECT_EQ(openNativePickers(), 0);
  revealWindow(control);
  loop.runUntilIdle();
  EXPECT_EQ(control.calls.size(), 3u);
}

}  // namespace
}  // namespace corvane
