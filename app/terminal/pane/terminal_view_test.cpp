#include "app/terminal/pane/terminal_view.h"

#include <gtest/gtest.h>

#include "app/terminal/pane/terminal_pane_test_support.h"
#include "app/terminal/pane/terminal_panel.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// A pane too short for the stream's twelve-row minimum.
TEST(TerminalViewShortPane, FollowingShowsTheOutputNotTheBlankRowsUnderIt) {
  struct Case {
    const char* name;
    std::string screen;
    std::vector<std::string> seen, unseen;
  };
  std::string numbered;
  for (int i = 0; i < 11; ++i) numbered += "line " + std::to_string(i) + "\r\n";
  const Case cases[] = {
      {"a short output at the top", "$ make test\r\n[ ok ] 214 tests\r\n$ ", {"$ make test", "[ ok ] 214 tests"}, {}},
      {"the cursor below the rows that fit", numbered + "$ ", {"line 10", "$"}, {"line 0"}},
      {"a program drawing on the last row", "top\x1b[12;1Hstatus line\x1b[1;4H", {"status line"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::ViewTester t{{1200, 170}};
    testing::PaneSessionHost host{t.loop()};
    host.start(c.screen, 80, 24);
    t.mount(ui::make<TerminalPanel>(TerminalPanelArgs{.session = host.session.get(), .focused = true}));
    t.pump();
    t.pump(100ms);
    ASSERT_EQ(host.session->terminal().rows(), TerminalSession::kMinRows);
    std::vector<std::string> painted;
    for (const ui::PaintOp& op : t.drawOps())
      if (op.kind == ui::PaintOp::Kind::paragraph) painted.push_back(op.text);
    for (const std::string& s : c.seen) EXPECT_NE(std::find(painted.begin(), painted.end(), s), painted.end()) << s;
    for (const std::string& s : c.unseen) EXPECT_EQ(std::find(painted.begin(), painted.end(), s), painted.end()) << s;
    t.mount(ui::coloredBox(ui::kBlack));
    t.pump();
  }
}

}  // namespace
}  // namespace corvane
