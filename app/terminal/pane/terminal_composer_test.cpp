#include "app/terminal/pane/terminal_composer.h"

#include <gtest/gtest.h>

#include "app/terminal/pane/terminal_pane_test_support.h"
#include "app/terminal/pane/terminal_panel.h"
#include "ui/testing/view_tester.h"
#include "ui/widgets/overlay.h"
#include "ui/widgets/snack_bar.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using ui::LogicalKey;

// A remote agent's pane with the composer switched on.
class TerminalComposerTest : public ::testing::Test {
 protected:
  ui::ViewTester t{{800, 420}};
  testing::PaneSessionHost host{t.loop()};
  int sent = 0, toggles = 0;

  void TearDown() override {
    t.mount(ui::coloredBox(ui::kBlack));
    t.pump();
  }
  TerminalPanelArgs args() {
    TerminalPanelArgs a{.session = host.session.get(), .focused = true, .showComposer = true};
    a.header.machine = TerminalHeaderMachine{.name = "Studio"};
    a.onComposerSent = [this] { ++sent; };
    a.onToggleComposer = [this] { ++toggles; };
    return a;
  }
  void mount(TerminalPanelArgs a) {
    t.mount(ui::make<ui::SnackBarMessenger>({.child = ui::make<ui::Overlay>({.child = ui::make<TerminalPanel>(a)})}));
    t.pump();
    t.pump();
  }
  ui::Element& field() { return t.one(t.byKey(ui::Key("terminal-composer-field"))); }
  std::string fieldText() { return t.editingValueOf(field()).text; }
  void type(const std::string& s) {
    t.tap(field());
    t.pump();
    t.typeText(s);
    t.pump();
  }
  void chord(LogicalKey modifier, LogicalKey key, std::optional<std::string> ch = {}) {
    t.keyDown(modifier, {});
    t.keyDown(key, {}, ch);
    t.keyUp(key, {});
    t.keyUp(modifier, {});
    t.pump();
  }
  std::vector<std::string> messages() {
    std::vector<std::string> out;
    for (const auto& m : host.ofType("message")) out.emplace_back(m.at("content").as_string());
    return out;
  }
};

TEST_F(TerminalComposerTest, EnterSendsTheMessageAndEmptiesTheField) {
  host.start("$ ");
  mount(args());
  type("fix the login test  ");
  EXPECT_EQ(t.focused(), &t.editableTextOf(field()).focusNode());
  t.pressKey(LogicalKey::enter());
  t.pump();
  EXPECT_EQ(messages(), std::vector<std::string>{"fix the login test"});
  EXPECT_EQ(fieldText(), "");
  EXPECT_EQ(sent, 1);
  EXPECT_EQ(host.inputSent(), "");  // not typed into the terminal
}

TEST_F(TerminalComposerTest, BlankTextStaysAndSendsNothing) {
  host.start("$ ");
  mount(args());
  type("   ");
  t.pressKey(LogicalKey::enter());
  t.pump();
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(fieldText(), "   ");
  EXPECT_EQ(sent, 0);
}

TEST_F(TerminalComposerTest, ShiftOrAltEnterBreaksTheLine) {
  host.start("$ ");
  for (LogicalKey modifier : {LogicalKey::shiftLeft(), LogicalKey::altLeft()}) {
    mount(args());
    type("one");
    chord(modifier, LogicalKey::enter());
    t.typeText("two");
    t.pump();
    EXPECT_EQ(fieldText(), "one\ntwo");
    EXPECT_TRUE(messages().empty());
    t.mount(ui::coloredBox(ui::kBlack));
    t.pump();
  }
}

TEST_F(TerminalComposerTest, CtrlWAndCtrlUDeleteBack) {
  host.start("$ ");
  mount(args());
  type("first line");
  chord(LogicalKey::altLeft(), LogicalKey::enter());
  t.typeText("second word");
  t.pump();
  chord(LogicalKey::controlLeft(), LogicalKey::character(U'w'));
  EXPECT_EQ(fieldText(), "first line\nsecond ");
  chord(LogicalKey::controlLeft(), LogicalKey::character(U'u'));
  EXPECT_EQ(fieldText(), "first line\n");
}

TEST_F(TerminalComposerTest, PasteTakesTextOrLeavesTheClipboardToThePane) {
  host.start("$ ");
  mount(args());
  type("see ");
  t.clipboard().content = "the log";
  chord(LogicalKey::controlLeft(), LogicalKey::character(U'v'));
  EXPECT_EQ(fieldText(), "see the log");
  // No text (an image, say): the pane's paste, which sends Ctrl+V to the agent.
  t.clipboard().content.reset();
  chord(LogicalKey::controlLeft(), LogicalKey::character(U'v'));
  t.pump(50ms);
  EXPECT_EQ(fieldText(), "see the log");
  EXPECT_EQ(host.inputSent(), "\x16");
  // An unreadable clipboard says so.
  t.clipboard().fail = true;
  chord(LogicalKey::controlLeft(), LogicalKey::character(U'v'));
  ASSERT_EQ(t.visibleSnackBars().size(), 1u);
}

TEST_F(TerminalComposerTest, InactiveComposerWaitsForTheTerminal) {
  host.session->open().ignore();  // opening: no input yet
  t.loop().runUntilIdle();
  mount(args());
  EXPECT_FALSE(t.byText("Connecting to terminal\u2026").empty());
  TerminalPanelArgs disabled = args();
  disabled.inputDisabled = true;
  host.start("$ ");
  mount(disabled);
  EXPECT_FALSE(t.byText("Connecting to terminal\u2026").empty());
  mount(args());
  EXPECT_FALSE(t.byText("Message corvane\u2026  \u00B7  \u21B5 send").empty());
}

TEST_F(TerminalComposerTest, ThisComputerShowsItOnlyWithPendingInput) {
  host.start("$ ");
  TerminalPanelArgs a = args();
  a.header.machine->local = true;
  mount(a);
  EXPECT_TRUE(t.byKey(ui::Key("terminal-composer")).empty());
  EXPECT_TRUE(t.byKey(ui::Key("composer-grip")).empty());
  a.pendingInput = "review the diff";
  mount(a);
  ASSERT_FALSE(t.byKey(ui::Key("terminal-composer")).empty());
  EXPECT_EQ(fieldText(), "review the diff");
  EXPECT_FALSE(t.byKey(ui::Key("composer-grip")).empty());
}

TEST_F(TerminalComposerTest, NewSessionEmptiesTheField) {
  host.start("$ ");
  mount(args());
  type("half a thought");
  testing::PaneSessionHost other{t.loop()};
  other.start("$ ");
  TerminalPanelArgs a = args();
  a.session = other.session.get();
  mount(a);
  EXPECT_EQ(fieldText(), "");
  t.mount(ui::coloredBox(ui::kBlack));
  t.pump();
}

TEST_F(TerminalComposerTest, GripTogglesAndSaysWhat) {
  host.start("$ ");
  mount(args());
  ASSERT_FALSE(t.byKey(ui::Key("composer-grip")).empty());
  t.tap(t.one(t.byKey(ui::Key("composer-grip-pill"))));
  t.pump();
  EXPECT_EQ(toggles, 1);
  EXPECT_EQ(ComposerGrip::tooltip(true), "Hide the send box");
  TerminalPanelArgs grid = args();
  grid.hideComposerGrip = true;
  mount(grid);
  EXPECT_TRUE(t.byKey(ui::Key("composer-grip")).empty());
}

}  // namespace
}  // namespace corvane
