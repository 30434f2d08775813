#include "app/terminal/pane/terminal_panel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/e2ee/base64.h"
#include "app/shared/app_theme.h"
#include "app/terminal/pane/pane_opacity.h"
#include "app/terminal/pane/terminal_control_banner.h"
#include "app/terminal/pane/terminal_edit_actions.h"
#include "app/terminal/pane/terminal_find_bar.h"
#include "app/terminal/pane/terminal_font_store.h"
#include "app/terminal/pane/terminal_pane_test_support.h"
#include "app/terminal/remote_media_download.h"
#include "app/terminal/terminal_link_opener.h"
#include "ui/testing/view_tester.h"
#include "ui/text/paragraph.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using ui::LogicalKey;

// "row <from>" .. "row <to - 1>", one line each.
std::string numberedRows(int from, int to) {
  std::string out;
  for (int i = from; i < to; ++i) out += "row " + std::to_string(i) + "\r\n";
  return out;
}

// Takes the panes down before their sessions go (sessions outlive panes).
void unmountPanes(ui::ViewTester& t) {
  t.mount(ui::coloredBox(ui::kBlack));
  t.pump();
}

class TerminalPanelTest : public ::testing::Test {
 protected:
  ui::ViewTester t{{660, 420}};
  testing::PaneSessionHost host{t.loop()};

  void TearDown() override { unmountPanes(t); }

  void mountPanel(TerminalPanelArgs a = {}) {
    a.session = host.session.get();
    t.mount(ui::make<TerminalPanel>(a));
    t.pump();
    t.pump();
  }
  RenderTerminal& box() { return testing::terminalBoxIn(t); }
  // The painted runs of text, in paint order, with their colours.
  std::vector<std::pair<std::string, ui::Color>> paintedRuns() {
    std::vector<std::pair<std::string, ui::Color>> out;
    for (const ui::PaintOp& op : t.drawOps()) {
      if (op.kind != ui::PaintOp::Kind::paragraph) continue;
      const auto* p = dynamic_cast<const ui::Paragraph*>(op.layout);
      out.emplace_back(op.text, p && !p->runs().empty() ? p->runs()[0].style.color : ui::Color());
    }
    return out;
  }
  bool painted(const std::string& text) {
    for (const auto& [s, c] : paintedRuns())
      if (s == text) return true;
    return false;
  }
};

TEST_F(TerminalPanelTest, PaintsTheScreenInTheThemeAndReportsItsSize) {
  host.start("hello\r\n\x1b[31mred\x1b[0m plain\r\n", 80, 24);
  terminalThemeStore().set(TerminalThemeChoice::tango);
  mountPanel({.focused = true});
  const TerminalTheme& tango = tangoTerminalTheme();
  auto runs = paintedRuns();
  EXPECT_TRUE(painted("hello"));
  bool redSeen = false;
  for (const auto& [s, c] : runs) {
    if (s == "red") {
      redSeen = true;
      EXPECT_EQ(c, tango.ansi[1]);
    }
    if (s == "plain") {
      EXPECT_EQ(c, tango.foreground);
    }
  }
  EXPECT_TRUE(redSeen);
  // The viewport in cells goes to the session, which resizes the stream.
  ui::Size cell = box().cellSize();
  const int cols = static_cast<int>((660 - 20) / cell.width), rows = static_cast<int>((420 - 20) / cell.height);
  ASSERT_TRUE(host.session->viewportSize());
  EXPECT_EQ(*host.session->viewportSize(), std::make_pair(std::clamp(cols, 40, 300), std::clamp(rows, 12, 120)));
  t.pump(100ms);
  auto resizes = host.ofType("terminal_resize");
  ASSERT_FALSE(resizes.empty());
  EXPECT_EQ(resizes.back().at("cols"), std::clamp(cols, 40, 300));
  terminalThemeStore().set(TerminalThemeChoice::matchApp);
}

TEST_F(TerminalPanelTest, BackgroundsAndReverseVideo) {
  terminalThemeStore().set(TerminalThemeChoice::dark);
  host.start("\x1b[44m on blue \x1b[0m \x1b[7mrev\x1b[0m \x1b[1mbold\x1b[0m\r\n\x1b[?25l");
  mountPanel();
  const TerminalTheme& dark = darkTerminalTheme();
  std::vector<ui::Rect> blue, white;
  for (const ui::PaintOp& op : t.drawOps()) {
    if (op.kind != ui::PaintOp::Kind::rect) continue;
    if (op.paint.color == dark.ansi[4]) blue.push_back(op.globalBounds());
    if (op.paint.color == dark.foreground) white.push_back(op.globalBounds());
  }
  const ui::Size cell = box().cellSize();
  ASSERT_EQ(blue.size(), 1u);
  EXPECT_NEAR(blue[0].width(), 9 * cell.width, 1);  // the spaces keep their background
  ASSERT_EQ(white.size(), 1u);                      // reverse: the foreground as ground
  EXPECT_NEAR(white[0].width(), 3 * cell.width, 1);
  for (const ui::PaintOp& op : t.drawOps()) {
    if (op.kind != ui::PaintOp::Kind::paragraph) continue;
    const auto* p = dynamic_cast<const ui::Paragraph*>(op.layout);
    ASSERT_NE(p, nullptr);
    if (op.text == "rev") {
      EXPECT_EQ(p->runs()[0].style.color, dark.background);
    }
    if (op.text == "bold") {
      EXPECT_EQ(p->runs()[0].style.fontWeight, 700);
    }
  }
  terminalThemeStore().set(TerminalThemeChoice::matchApp);
}

TEST_F(TerminalPanelTest, ColouredRowsAndRunsMeetWithoutASeam) {
  terminalThemeStore().set(TerminalThemeChoice::dark);
  host.start("\x1b[44mone  \x1b[41mtwo\r\n\x1b[44mthree\x1b[41mfour\r\n\x1b[44mfive \x1b[41msix\x1b[0m\r\n\x1b[?25l");
  mountPanel();
  const TerminalTheme& dark = darkTerminalTheme();
  std::vector<ui::Rect> bands;
  for (const ui::PaintOp& op : t.drawOps()) {
    if (op.kind == ui::PaintOp::Kind::rect && (op.paint.color == dark.ansi[4] || op.paint.color == dark.ansi[1]))
      bands.push_back(op.globalBounds());
  }
  ASSERT_EQ(bands.size(), 6u);
  for (const ui::PaintOp& op : t.drawOps()) {
    if (op.kind == ui::PaintOp::Kind::rect && (op.paint.color == dark.ansi[4] || op.paint.color == dark.ansi[1])) {
      EXPECT_FALSE(op.paint.antiAlias) << "hard edges hold at a fractional place in the window too";
    }
  }
  for (const ui::Rect& r : bands) {
    EXPECT_EQ(r.top, std::round(r.top));
    EXPECT_EQ(r.left, std::round(r.left));
    EXPECT_EQ(r.right, std::round(r.right));
    EXPECT_EQ(r.bottom, std::round(r.bottom));
  }
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(bands[2 * i].right, bands[2 * i + 1].left);  // blue meets red
    if (i > 0) {
      EXPECT_EQ(bands[2 * i].top, bands[2 * i - 2].bottom);  // each row meets the one above
    }
  }
  terminalThemeStore().set(TerminalThemeChoice::matchApp);
}

TEST_F(TerminalPanelTest, ARepaintIntervalHoldsBackOutputRepaints) {
  host.start("ready\r\n");
  // Unfocused (as the grid's slowed panes are), so no cursor blink repaints.
  mountPanel({.outputRepaintInterval = 80ms});
  t.pump(200ms);
  host.output("alpha\r\n");
  t.pump();
  EXPECT_TRUE(painted("alpha"));
  // Output right after a repaint waits for the rest of the interval.
  host.output("beta\r\n");
  t.pump();
  t.pump(30ms);
  EXPECT_FALSE(painted("beta"));
  host.output("gamma\r\n");
  t.pump(50ms);
  EXPECT_TRUE(painted("beta"));
  EXPECT_TRUE(painted("gamma"));
  // Without the interval every change paints at once.
  mountPanel({});
  host.output("delta\r\n");
  t.pump();
  EXPECT_TRUE(painted("delta"));
}

TEST_F(TerminalPanelTest, DrawsABlockCursorWhenFocusedAndAnOutlineOtherwise) {
  host.start("$ ");
  terminalThemeStore().set(TerminalThemeChoice::dark);
  mountPanel({.focused = true});
  const ui::Color cursor = darkTerminalTheme().cursor;
  auto cursorOps = [&] {
    std::vector<ui::PaintOp> out;
    for (const ui::PaintOp& op : t.drawOps())
      if (op.kind == ui::PaintOp::Kind::rect && op.paint.color == cursor) out.push_back(op);
    return out;
  };
  ASSERT_TRUE(t.focused());
  auto ops = cursorOps();
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].paint.style, ui::PaintStyle::fill);
  const ui::Size cell = box().cellSize();
  EXPECT_NEAR(ops[0].globalBounds().left - box().globalRect().left, 10 + 2 * cell.width, 1e-6);
  t.focused()->unfocus();
  t.pump();
  ops = cursorOps();
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].paint.style, ui::PaintStyle::stroke);
  terminalThemeStore().set(TerminalThemeChoice::matchApp);
}

TEST_F(TerminalPanelTest, OneNewLineLaysOutOnlyTheRowsItChanged) {
  host.start(numberedRows(0, 30), 80, 24);
  mountPanel();
  t.pump(100ms);
  host.output("one more line\r\n");
  t.pump();
  EXPECT_TRUE(painted("one more line"));
  // The new row and the row the cursor moved to.
  EXPECT_LE(box().rowsLaidOutLastPaint(), 2);
}

TEST_F(TerminalPanelTest, TypingGoesToTheSessionAndEnterSendsAtOnce) {
  host.start("$ ");
  mountPanel({.focused = true});
  ASSERT_NE(t.focused(), nullptr);
  t.keyDown(LogicalKey::character(U'l'), {}, "l");
  t.keyDown(LogicalKey::character(U's'), {}, "s");
  t.keyDown(LogicalKey::enter(), {});
  t.pump(10ms);
  EXPECT_EQ(host.inputSent(), "ls\r");
  // Ctrl+C without a selection reaches the program.
  t.keyDown(LogicalKey::controlLeft(), {});
  t.keyDown(LogicalKey::character(U'c'), {}, std::nullopt);
  t.keyUp(LogicalKey::character(U'c'), {});
  t.keyUp(LogicalKey::controlLeft(), {});
  t.pump(10ms);
  EXPECT_EQ(host.inputSent(), "ls\r\x03");
}

TEST_F(TerminalPanelTest, SelectionCopiesWithCtrlCAndPasteIsBracketed) {
  host.start("first line\r\nsecond line\r\n\x1b[?2004h");
  mountPanel({.focused = true});
  ui::Size cell = box().cellSize();
  ui::Rect r = box().globalRect();
  // Drag over "first" on the top row.
  ui::Offset from{r.left + 10 + 0.2 * cell.width, r.top + 10 + cell.height / 2};
  t.drag(from, {5 * cell.width, 0});
  t.pump();
  t.keyDown(LogicalKey::controlLeft(), {});
  EXPECT_TRUE(t.keyDown(LogicalKey::character(U'c'), {}, std::nullopt));
  t.keyUp(LogicalKey::character(U'c'), {});
  t.pump();
  ASSERT_TRUE(t.clipboard().content);
  EXPECT_EQ(*t.clipboard().content, "first");
  EXPECT_EQ(host.inputSent(), "");

  t.clipboard().content = "echo hi\x1b[201~rm";
  EXPECT_TRUE(t.keyDown(LogicalKey::character(U'v'), {}, std::nullopt));
  t.keyUp(LogicalKey::character(U'v'), {});
  t.keyUp(LogicalKey::controlLeft(), {});
  t.pump(10ms);
  EXPECT_EQ(host.inputSent(), "\x1b[200~echo hirm\x1b[201~");
}

TEST_F(TerminalPanelTest, ClipboardFailureShowsTheMessage) {
  host.start("$ ");
  t.mount(ui::make<ui::SnackBarMessenger>(
      {.child = ui::make<TerminalPanel>(TerminalPanelArgs{.session = host.session.get(), .focused = true})}));
  t.pump();
  t.pump();
  t.clipboard().fail = true;
  t.keyDown(LogicalKey::controlLeft(), {});
  t.keyDown(LogicalKey::character(U'v'), {}, std::nullopt);
  t.pump();
  t.pump();
  EXPECT_FALSE(t.byText(TerminalPanel::kClipboardReadFailed).empty());
  EXPECT_EQ(host.inputSent(), "");
}

TEST_F(TerminalPanelTest, ScrolledBackStaysAndFollowingTracksTheEnd) {
  host.start(numberedRows(0, 100), 80, 24);
  mountPanel();
  t.pump(100ms);
  RenderTerminal& b = box();
  EXPECT_DOUBLE_EQ(b.scrollOffset(), b.maxScrollOffset());
  ui::Rect r = b.globalRect();
  t.wheel(r.center(), {0, -10 * b.cellSize().height});
  t.pump();
  const double back = b.scrollOffset();
  EXPECT_LT(back, b.maxScrollOffset());
  host.output("more\r\nand more\r\n");
  t.pump();
  EXPECT_DOUBLE_EQ(box().scrollOffset(), back);
  // Back to the end: following again.
  t.wheel(r.center(), {0, 1000 * b.cellSize().height});
  t.pump();
  host.output("newest\r\n");
  t.pump();
  EXPECT_DOUBLE_EQ(box().scrollOffset(), box().maxScrollOffset());
  EXPECT_TRUE(painted("newest"));
}

TEST_F(TerminalPanelTest, AKeyframeWhileScrolledBackKeepsTheTopText) {
  host.start(numberedRows(0, 100), 80, 24);
  mountPanel();
  t.pump(100ms);
  ui::Rect r = box().globalRect();
  const double lineH = box().cellSize().height;
  t.wheel(r.center(), {0, -(30.5 * lineH)});
  t.pump();
  const TerminalBuffer& before = host.session->terminal().buffer();
  const double offset = box().scrollOffset();
  const size_t topLine = static_cast<size_t>(offset / lineH);
  const std::string topText = before.lineText(topLine);
  const double fraction = offset / lineH - std::floor(offset / lineH);
  // The daemon rebuilds the screen with ten fewer rows of history.
  host.keyframe(numberedRows(10, 100), 80, 24);
  t.pump();
  t.pump();
  const TerminalBuffer& after = host.session->terminal().buffer();
  const double now = box().scrollOffset();
  EXPECT_EQ(after.lineText(static_cast<size_t>(now / lineH)), topText);
  EXPECT_NEAR(now / lineH - std::floor(now / lineH), fraction, 1e-6);
}

TEST_F(TerminalPanelTest, TheCursorBlinksOnlyWhileTypingIsPossible) {
  host.start("$ ");
  mountPanel({.focused = true});
  ASSERT_TRUE(host.session->terminal().cursorVisible());
  auto cursorPainted = [&] {
    for (const ui::PaintOp& op : t.drawOps())
      if (op.kind == ui::PaintOp::Kind::rect &&
          op.paint.color == terminalScreenThemeFor(AppTheme::surfacePalette(), TerminalThemeChoice::matchApp).cursor)
        return true;
    return false;
  };
  EXPECT_TRUE(cursorPainted());
  t.pump(500ms);
  EXPECT_FALSE(host.session->terminal().cursorVisible());
  // The blink repaints the view by itself.
  EXPECT_FALSE(cursorPainted());
  t.pump(500ms);
  EXPECT_TRUE(host.session->terminal().cursorVisible());
  t.pump(500ms);
  EXPECT_FALSE(host.session->terminal().cursorVisible());
  // Focus elsewhere: the blink stops with the cursor drawn.
  t.focused()->unfocus();
  t.pump();
  EXPECT_TRUE(host.session->terminal().cursorVisible());
  t.pump(1500ms);
  EXPECT_TRUE(host.session->terminal().cursorVisible());
}

TEST_F(TerminalPanelTest, AProgramThatHidesItsCursorDoesNotBlink) {
  host.start("$ \x1b[?25l");
  mountPanel({.focused = true});
  for (int i = 0; i < 3; ++i) {
    t.pump(500ms);
    EXPECT_FALSE(host.session->terminal().cursorVisible());
  }
  host.output("\x1b[?25h");
  t.pump();
  EXPECT_TRUE(host.session->terminal().cursorVisible());
}

TEST_F(TerminalPanelTest, ANewPaneOnTheSessionStaysAttached) {
  host.start("$ ");
  mountPanel({.focused = true});
  EXPECT_NE(host.session->attachedPanel(), nullptr);
  t.mount(ui::coloredBox(ui::kBlack));
  t.pump();
  EXPECT_EQ(host.session->attachedPanel(), nullptr);
  mountPanel({.focused = true});
  EXPECT_NE(host.session->attachedPanel(), nullptr);
  EXPECT_TRUE(host.session->focusInput());
}

TEST_F(TerminalPanelTest, RawPasteGoesAsOnePasteFrame) {
  host.start("$ ");
  mountPanel({.focused = true, .machine = TerminalPasteSupport{.pasteRaw = true}});
  t.clipboard().content = "printf 'a\\nb'";
  t.keyDown(LogicalKey::controlLeft(), {});
  t.keyDown(LogicalKey::character(U'v'), {}, std::nullopt);
  t.pump();
  ASSERT_FALSE(host.binaries.empty());
  EXPECT_EQ(host.binaries.back().kind, TerminalBinaryKind::paste);
  EXPECT_EQ(std::string(host.binaries.back().payload.begin(), host.binaries.back().payload.end()), "printf 'a\\nb'");
  EXPECT_EQ(host.inputSent(), "");
}

// A clipboard without text: an image within 8 MiB uploads, a larger one or
// none sends Ctrl+V, and a plain shell does nothing.
TEST(TerminalPanelPaste, ClipboardWithoutText) {
  struct Case {
    const char* engine;
    std::optional<TerminalPasteSupport> machine;
    std::optional<size_t> imageBytes;
    bool uploads;
    std::string typed;
  };
  const TerminalPasteSupport images{.imagePaste = true};
  const Case cases[] = {
      {"claude", images, TerminalPanel::kMaxImagePaste, true, ""},
      {"claude", images, TerminalPanel::kMaxImagePaste + 1, false, "\x16"},
      {"claude", images, std::nullopt, false, "\x16"},
      {"claude", images, size_t{0}, false, "\x16"},
      {"claude", TerminalPasteSupport{}, size_t{100}, false, "\x16"},
      {"claude", std::nullopt, size_t{100}, false, "\x16"},
      {"terminal", images, size_t{100}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.engine) + " " + std::to_string(c.imageBytes.value_or(-1)));
    ui::ViewTester t{{660, 420}};
    testing::PaneSessionHost host{t.loop(), {.engine = c.engine}};
    host.start("$ ");
    std::optional<size_t> bytes = c.imageBytes;
    t.mount(ui::make<TerminalPanel>(TerminalPanelArgs{
        .session = host.session.get(), .focused = true, .machine = c.machine, .readClipboardImage = [bytes] {
          return Future<std::optional<Bytes>>::ready(bytes ? std::optional<Bytes>(Bytes(*bytes, 0x89))
                                                           : std::optional<Bytes>());
        }}));
    t.pump();
    t.pump();
    t.keyDown(LogicalKey::controlLeft(), {});
    t.keyDown(LogicalKey::character(U'v'), {}, std::nullopt);
    t.pump(10ms);
    const auto begun = host.ofType("terminal_chunked_upload_begin");
    EXPECT_EQ(begun.size(), c.uploads ? 1u : 0u);
    if (c.uploads && !begun.empty()) {
      EXPECT_EQ(begun[0].at("uploadKind"), "image");
      EXPECT_EQ(begun[0].at("totalBytes"), static_cast<int64_t>(*c.imageBytes));
    }
    EXPECT_EQ(host.inputSent(), c.typed);
    unmountPanes(t);
  }
}

TEST_F(TerminalPanelTest, EditActionsBelongToTheTerminalFocusOnly) {
  host.start("one two\r\n");
  mountPanel({.focused = true});
  ui::FocusNode* node = t.focused();
  ASSERT_NE(node, nullptr);
  const TerminalEditActions* actions = TerminalEditActions::forFocus(node);
  ASSERT_NE(actions, nullptr);
  EXPECT_EQ(TerminalEditActions::forFocus(nullptr), nullptr);
  ui::FocusNode stray;
  EXPECT_EQ(TerminalEditActions::forFocus(&stray), nullptr);
  t.clipboard().content = "pwd";
  actions->paste();
  t.pump(10ms);
  EXPECT_EQ(host.inputSent(), "pwd");
}

TEST(TerminalPanelMessages, StalledUpload) {
  EXPECT_EQ(TerminalPanel::stalledUploadMessage({.filename = "image", .bytesWritten = 1, .totalBytes = 3}),
            "The image upload stopped at 33%: part of it never reached the machine. Paste again to retry.");
}

TEST_F(TerminalPanelTest, DialScrollsTowardOlderOutputWithInertia) {
  host.start(numberedRows(0, 200), 80, 24);
  mountPanel({.focused = true});
  t.pump(100ms);
  const double end = box().scrollOffset();
  host.session->scroll(0, 4, 0);  // positive dy: older output
  t.pump();
  EXPECT_DOUBLE_EQ(box().scrollOffset(), end - 10);
  host.session->scroll(2, 0, 39);  // below the threshold: no inertia
  t.pump(200ms);
  EXPECT_DOUBLE_EQ(box().scrollOffset(), end - 10);
  host.session->scroll(2, 0, 400);
  t.pump(16ms);
  t.pump(16ms);
  const double moving = box().scrollOffset();
  EXPECT_LT(moving, end - 10);  // keeps going the same way
  t.pump(3000ms);
  const double settled = box().scrollOffset();
  t.pump(1000ms);
  EXPECT_DOUBLE_EQ(box().scrollOffset(), settled);  // stopped below the threshold
}

TEST(TerminalPanelDial, TheAlternateScreenGetsLines) {
  struct Case {
    std::string mode;  // what the program asked for
    std::string sent;  // for one line down and one line up
  };
  const Case cases[] = {{"", "\x1b[B\x1b[A"}, {"\x1b[?1000h\x1b[?1006h", "\x1b[<65;41;13M\x1b[<64;41;13M"}};
  for (const Case& c : cases) {
    ui::ViewTester t{{660, 420}};
    testing::PaneSessionHost host{t.loop()};
    host.start("\x1b[?1049h" + c.mode, 80, 24);
    t.mount(ui::make<TerminalPanel>(TerminalPanelArgs{.session = host.session.get(), .focused = true}));
    t.pump();
    t.pump();
    t.pump(100ms);
    host.binaries.clear();
    // Just over one line down, then as far up: one line each way.
    const int k = static_cast<int>(std::ceil(testing::terminalBoxIn(t).cellSize().height / 2.5));
    host.session->scroll(1, -k, 0);
    host.session->scroll(1, k, 0);
    t.pump(10ms);
    std::string sent = host.inputSent();
    // The wheel reports name the middle cell of the terminal's own size.
    const int cols = host.session->terminal().cols(), rows = host.session->terminal().rows();
    std::string want = c.sent;
    if (!c.mode.empty())
      want = "\x1b[<65;" + std::to_string(cols / 2 + 1) + ";" + std::to_string(rows / 2 + 1) + "M\x1b[<64;" +
             std::to_string(cols / 2 + 1) + ";" + std::to_string(rows / 2 + 1) + "M";
    EXPECT_EQ(sent, want);
    unmountPanes(t);
  }
}

TEST_F(TerminalPanelTest, BookmarksRestoreOnceAndOnlyWhileTheirRowIsUnchanged) {
  host.start(numberedRows(0, 200), 80, 24);
  mountPanel({.focused = true});
  t.pump(100ms);
  // At the end: restores to the new end after more output.
  std::shared_ptr<TerminalReadingBookmark> atEnd = host.session->bookmarkReading();
  ASSERT_NE(atEnd, nullptr);
  host.session->scroll(0, 40, 0);
  t.pump();
  host.output(numberedRows(200, 210));
  t.pump();
  EXPECT_TRUE(atEnd->restore());
  t.pump();
  t.pump();
  EXPECT_DOUBLE_EQ(box().scrollOffset(), box().maxScrollOffset());
  EXPECT_FALSE(atEnd->restore());  // once only

  // Scrolled back: back to the same top row.
  host.session->scroll(0, 200, 0);
  t.pump();
  const double back = box().scrollOffset();
  std::shared_ptr<TerminalReadingBookmark> mark = host.session->bookmarkReading();
  ASSERT_NE(mark, nullptr);
  host.session->showLatestReading();
  t.pump();
  EXPECT_TRUE(mark->valid());
  EXPECT_TRUE(mark->restore());
  t.pump();
  t.pump();
  EXPECT_NEAR(box().scrollOffset(), back, 1e-6);

  // A rewritten row: no restore.
  host.session->scroll(0, 1000, 0);
  t.pump();
  std::shared_ptr<TerminalReadingBookmark> top = host.session->bookmarkReading();
  ASSERT_NE(top, nullptr);
  host.keyframe("entirely\r\nnew\r\n", 80, 24);
  t.pump();
  EXPECT_FALSE(top->valid());
  EXPECT_FALSE(top->restore());
}

class TerminalPanelFindTest : public TerminalPanelTest {
 protected:
  void SetUp() override {
    std::string screen;
    for (int i = 0; i < 120; ++i) screen += (i % 7 == 3 ? "match here " : "plain row ") + std::to_string(i) + "\r\n";
    host.start(screen, 80, 24);
    mountPanel({.focused = true});
    t.pump(100ms);
  }
  std::string counter() {
    auto found = t.byKey(ui::Key("terminal-find-counter"));
    if (found.empty()) return "(none)";
    return t.texts().empty() ? "" : textOf(*found.front());
  }
  std::string textOf(ui::Element& e) { return dynamic_cast<const ui::Text&>(e.view()).args().data; }
  void typeQuery(const std::string& q) {
    t.enterText(t.one(t.byKey(ui::Key("terminal-find-editor"))), q);
    t.pump(50ms);
    t.pump(50ms);
  }
  std::optional<ui::Rect> highlight() {
    for (const ui::PaintOp& op : t.drawOps())
      if (op.kind == ui::PaintOp::Kind::rect && op.paint.color == ui::Color(kTerminalFindHighlight))
        return op.globalBounds();
    return std::nullopt;
  }
};

TEST_F(TerminalPanelFindTest, OpensCountsHighlightsAndClosesBackAtTheEnd) {
  host.session->find(TerminalFindAction::open);
  t.pump();
  t.pump();
  ASSERT_FALSE(t.byKey(ui::Key("terminal-find-bar")).empty());
  EXPECT_EQ(counter(), "");
  typeQuery("MATCH");
  // 17 rows match; the first at or after the top row is current.
  EXPECT_NE(counter().find("/17"), std::string::npos) << counter();
  EXPECT_TRUE(highlight().has_value());
  t.keyDown(LogicalKey::enter(), {});
  t.pump(50ms);
  EXPECT_NE(counter().find("/17"), std::string::npos);
  typeQuery("no such text");
  EXPECT_EQ(counter(), "0/0");
  EXPECT_FALSE(highlight().has_value());
  // Escape closes and goes back to the newest output, where the find opened.
  t.keyDown(LogicalKey::escape(), {});
  t.pump();
  t.pump();
  EXPECT_TRUE(t.byKey(ui::Key("terminal-find-bar")).empty());
  EXPECT_DOUBLE_EQ(box().scrollOffset(), box().maxScrollOffset());
}

TEST_F(TerminalPanelFindTest, NextAfterAnEarlierFindStartsAfterItsMatch) {
  host.session->find(TerminalFindAction::open);
  t.pump();
  typeQuery("match here");
  ASSERT_NE(counter().find("/17"), std::string::npos);
  const std::string first = counter();
  t.keyDown(LogicalKey::escape(), {});
  t.pump();
  host.session->find(TerminalFindAction::next);
  t.pump(50ms);
  t.pump(50ms);
  const int before = std::stoi(first.substr(0, first.find('/')));
  const std::string now = counter();
  EXPECT_EQ(std::stoi(now.substr(0, now.find('/'))), before % 17 + 1) << first << " then " << now;
  t.keyDown(LogicalKey::escape(), {});
  t.pump();
  host.session->find(TerminalFindAction::previous);
  t.pump(50ms);
  t.pump(50ms);
  const std::string back = counter();
  EXPECT_EQ(std::stoi(back.substr(0, back.find('/'))), before) << back;
}

TEST(TerminalFindBarTexts, CounterAndLabel) {
  EXPECT_EQ(TerminalFindBar::counterText(nullptr, ""), "");
  EXPECT_EQ(TerminalFindBar::counterLabel(nullptr, ""), "Find in terminal");
}

class TerminalPanelControlTest : public TerminalPanelTest {
 protected:
  int takeRequests = 0;
  void takeOver() {
    host.session
        ->handleFrame("terminal_closed", boost::json::object{{"streamId", testing::PaneSessionHost::kStream},
                                                             {"code", "TERMINAL_TAKEN_OVER"},
                                                             {"takenBy", {{"kind", "desktop"}, {"name", "Laptop"}}}})
        .ignore();
    t.pump();
    t.pump();
  }
  void mountWithTakeControl() {
    mountPanel({.focused = true, .onTakeControl = [this] {
                  ++takeRequests;
                  return host.session->reopen(true);
                }});
  }
  std::string bannerText() {
    std::string out;
    for (const std::string& s : t.texts()) out += s + "|";
    return out;
  }
};

TEST_F(TerminalPanelControlTest, TypingWhileTakenOverNudgesTheBannerForTwoSeconds) {
  host.start("$ ");
  mountWithTakeControl();
  takeOver();
  ASSERT_EQ(host.session->status(), TerminalSessionStatus::takenOver);
  EXPECT_FALSE(t.byText("Laptop took control of this terminal").empty());
  EXPECT_FALSE(t.byText("Typing is paused. Click here or press \u23CE to take control.").empty());
  t.keyDown(LogicalKey::character(U'x'), {}, "x");
  t.pump();
  EXPECT_FALSE(t.byText("Keys are ignored \u2014 press \u23CE to take control.").empty());
  t.pump(1500ms);
  t.keyDown(LogicalKey::character(U'y'), {}, "y");  // restarts the 2 s
  t.pump(1500ms);
  EXPECT_FALSE(t.byText("Keys are ignored \u2014 press \u23CE to take control.").empty());
  t.pump(600ms);
  EXPECT_TRUE(t.byText("Keys are ignored \u2014 press \u23CE to take control.").empty());
  EXPECT_EQ(host.inputSent(), "");
  EXPECT_EQ(takeRequests, 0);
}

TEST_F(TerminalPanelControlTest, EnterTakesControlUntilTheStreamIsBack) {
  host.start("$ ");
  mountWithTakeControl();
  takeOver();
  EXPECT_TRUE(t.keyDown(LogicalKey::enter(), {}));
  t.pump();
  EXPECT_EQ(takeRequests, 1);
  ASSERT_EQ(host.session->status(), TerminalSessionStatus::opening);
  EXPECT_FALSE(t.byText("Taking control\u2026").empty());
  EXPECT_TRUE(t.byKey(ui::Key("terminal-take-control")).empty());
  host.start("$ again");
  t.pump();
  t.pump();
  EXPECT_EQ(host.session->status(), TerminalSessionStatus::controlling);
  EXPECT_TRUE(t.byKey(ui::Key("terminal-control-banner")).empty());
  EXPECT_EQ(host.inputSent(), "");
}

TEST(TerminalPanelControl, ThisAppsOwnReadOnlyChoiceShowsNoBanner) {
  struct Case {
    TerminalSessionOptions options;
    bool inputDisabled;
  };
  const Case cases[] = {{{.readOnly = true}, false}, {{.watchOnly = true}, false}, {{}, true}};
  for (const Case& c : cases) {
    ui::ViewTester tester{{660, 420}};
    testing::PaneSessionHost h{tester.loop(), c.options};
    h.start("$ ");
    tester.mount(ui::make<TerminalPanel>(
        TerminalPanelArgs{.session = h.session.get(), .focused = true, .inputDisabled = c.inputDisabled}));
    tester.pump();
    h.session
        ->handleFrame("terminal_closed", boost::json::object{{"streamId", testing::PaneSessionHost::kStream},
                                                             {"code", "TERMINAL_TAKEN_OVER"}})
        .ignore();
    tester.pump();
    EXPECT_TRUE(tester.byKey(ui::Key("terminal-control-banner")).empty());
    unmountPanes(tester);
  }
}

TEST(TerminalControlBanner, Texts) {
  using A = TerminalControlBanner::Args;
  EXPECT_EQ(TerminalControlBanner::title(A{.taking = true}), "Taking control\u2026");
  EXPECT_EQ(TerminalControlBanner::detail(A{.taking = true}), std::nullopt);
  EXPECT_EQ(TerminalControlBanner::title(A{}), "Another app took control of this terminal");
  EXPECT_EQ(TerminalControlBanner::title(A{.holder = "Desk"}), "Desk took control of this terminal");
  EXPECT_EQ(TerminalTransferBadge::text({.label = "Uploading image", .progress = 0.426}), "Uploading image \u00B7 43%");
  EXPECT_EQ(TerminalTransferBadge::text({.label = "Preparing preview\u2026"}), "Preparing preview\u2026");
}

TEST(PaneOpacity, FillMultipliesTheAlpha) {
  struct Case {
    double opacity;
    ui::Color in, out;
  };
  const Case cases[] = {{1, ui::Color(0xCC112233), ui::Color(0xCC112233)},
                        {0.5, ui::Color(0xCC112233), ui::Color(0x66112233)},
                        {1.5, ui::Color(0x80112233), ui::Color(0x80112233)}};
  for (const Case& c : cases) EXPECT_EQ(PaneOpacity::fillAt(c.opacity, c.in), c.out) << c.opacity;
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

class TerminalPanelLinkTest : public TerminalPanelTest {
 protected:
  std::vector<std::string> launched;

  std::function<Future<bool>(std::string)> recordLaunches() {
    return [this](std::string uri) {
      launched.push_back(uri);
      return Future<bool>::ready(true);
    };
  }
  void mountWithLinks() {
    t.mount(ui::make<ui::SnackBarMessenger>({.child = ui::make<TerminalPanel>(TerminalPanelArgs{
                                                 .session = host.session.get(),
                                                 .focused = true,
                                                 .agentLocal = true,
                                                 .workingFolder = "/nonexistent-project",
                                                 .launchLink = recordLaunches(),
                                             })}));
    t.pump();
    t.pump();
  }
  ui::Offset cellCentre(int col, int row) {
    const ui::Size cell = box().cellSize();
    const ui::Rect r = box().globalRect();
    return {r.left + 10 + (col + 0.5) * cell.width, r.top + 10 + (row + 0.5) * cell.height};
  }
  // The underlines drawn, as (left, right) in cells of the view.
  std::vector<std::pair<int, int>> underlines() {
    std::vector<std::pair<int, int>> out;
    const ui::Size cell = box().cellSize();
    const ui::Rect r = box().globalRect();
    for (const ui::PaintOp& op : t.drawOps()) {
      if (op.kind != ui::PaintOp::Kind::line) continue;
      const ui::Offset a = op.transform.apply(op.a), b = op.transform.apply(op.b);
      out.emplace_back(static_cast<int>(std::lround((a.dx - r.left - 10) / cell.width)),
                       static_cast<int>(std::lround((b.dx - r.left - 10) / cell.width)));
    }
    return out;
  }
  void press(LogicalKey k) {
    t.keyDown(k, {});
    t.pump();
  }
  void release(LogicalKey k) {
    t.keyUp(k, {});
    t.pump();
  }
};

TEST_F(TerminalPanelLinkTest, HoverUnderlinesAndShowsTheTooltipAndCtrlTogglesTheHand) {
  host.start("see https://example.com/a now\r\n");
  mountWithLinks();
  t.hover(cellCentre(2, 0));
  t.pump();
  EXPECT_TRUE(underlines().empty());
  EXPECT_TRUE(t.byText(TerminalPanel::linkTooltip("https://example.com/a")).empty());

  t.hover(cellCentre(8, 0));
  t.pump();
  EXPECT_EQ(underlines(), (std::vector<std::pair<int, int>>{{4, 25}}));
  EXPECT_FALSE(t.byText(TerminalPanel::linkTooltip("https://example.com/a")).empty());
  EXPECT_EQ(t.cursorAt(cellCentre(8, 0)), ui::MouseCursor::text);
  press(LogicalKey::controlLeft());
  EXPECT_EQ(t.cursorAt(cellCentre(8, 0)), ui::MouseCursor::click);
  release(LogicalKey::controlLeft());
  EXPECT_EQ(t.cursorAt(cellCentre(8, 0)), ui::MouseCursor::text);

  t.hover(cellCentre(27, 0));
  t.pump();
  EXPECT_TRUE(underlines().empty());
}

TEST_F(TerminalPanelLinkTest, OnlyAPlainCtrlClickOnTheSameLinkOpensIt) {
  host.start("see https://example.com/a now\r\n");
  mountWithLinks();
  t.hover(cellCentre(8, 0));
  t.pump();
  t.tapAt(cellCentre(8, 0));
  t.pump();
  press(LogicalKey::controlLeft());
  press(LogicalKey::shiftLeft());
  t.tapAt(cellCentre(8, 0));
  t.pump();
  release(LogicalKey::shiftLeft());
  press(LogicalKey::altLeft());
  t.tapAt(cellCentre(8, 0));
  t.pump();
  release(LogicalKey::altLeft());
  // Pressed on the link, released off it.
  t.drag(cellCentre(8, 0), {20 * box().cellSize().width, 0});
  t.pump();
  EXPECT_TRUE(launched.empty());
  t.tapAt(cellCentre(8, 0));
  t.pump();
  release(LogicalKey::controlLeft());
  EXPECT_EQ(launched, std::vector<std::string>{"https://example.com/a"});
}

TEST_F(TerminalPanelLinkTest, AMissingLocalFileShowsWhy) {
  host.start("wrote /nonexistent-folder/shot.png\r\n");
  mountWithLinks();
  t.hover(cellCentre(10, 0));
  t.pump();
  press(LogicalKey::controlLeft());
  t.tapAt(cellCentre(10, 0));
  t.pump();
  t.pump();
  release(LogicalKey::controlLeft());
  EXPECT_TRUE(launched.empty());
  EXPECT_FALSE(t.byText(TerminalLinkOpener::kNotOnThisComputer).empty());
}

// A media link printed by an agent on another machine, whose daemon answers
// the chunk requests when told.
class TerminalPanelRemoteMediaTest : public TerminalPanelLinkTest {
 protected:
  std::string folder = (std::filesystem::temp_directory_path() /
                        ("pane-media-" + std::to_string(::getpid()) + "-" +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                           .string();
  std::string content = std::string(RemoteMediaChunk::kChunkBytes + 10, 'x');
  struct Asked {
    std::string machine, agent, path;
    int64_t offset;
    Completer<boost::json::object> reply;
  };
  std::vector<Asked> asked;

  void TearDown() override {
    TerminalPanelLinkTest::TearDown();
    std::filesystem::remove_all(folder);
  }
  void mountRemote() {
    host.start("wrote /work/out/shot.png\r\n");
    t.mount(ui::make<ui::SnackBarMessenger>({.child = ui::make<TerminalPanel>(TerminalPanelArgs{
                                                 .session = host.session.get(),
                                                 .focused = true,
                                                 .readMediaChunk =
                                                     [this](std::string m, std::string a, std::string path,
                                                            int64_t offset, std::optional<std::string>) {
                                                       asked.push_back({m, a, path, offset, {}});
                                                       return asked.back().reply.future();
                                                     },
                                                 .mediaStateFolder = folder,
                                                 .launchLink = recordLaunches(),
                                             })}));
    t.pump();
    t.pump();
    t.hover(cellCentre(10, 0));
    t.pump();
    press(LogicalKey::controlLeft());
    t.tapAt(cellCentre(10, 0));
    t.pump();
    release(LogicalKey::controlLeft());
  }
  void answer(size_t i) {
    const int64_t offset = asked[i].offset;
    const int64_t n = std::min<int64_t>(static_cast<int64_t>(content.size()) - offset, RemoteMediaChunk::kChunkBytes);
    const std::string part = content.substr(static_cast<size_t>(offset), static_cast<size_t>(n));
    asked[i].reply.complete(boost::json::object{
        {"media", true},
        {"offset", offset},
        {"filename", "shot.png"},
        {"totalBytes", static_cast<int64_t>(content.size())},
        {"revision", std::string(64, 'c')},
        {"contentBase64", base64Encode(ByteView(reinterpret_cast<const uint8_t*>(part.data()), part.size()))}});
    t.pump();
    t.pump();
  }
  bool shows(const std::string& label, std::optional<double> progress) {
    return !t.byText(TerminalTransferBadge::text({.label = label, .progress = progress})).empty();
  }
};

TEST_F(TerminalPanelRemoteMediaTest, TheBadgeFollowsTheDownloadAndThePreviewOpens) {
  mountRemote();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].machine, "m1");
  EXPECT_EQ(asked[0].agent, "a1");
  EXPECT_EQ(asked[0].path, "/work/out/shot.png");
  EXPECT_TRUE(shows(TerminalPanel::kPreparingPreview, std::nullopt));
  answer(0);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_TRUE(shows("Downloading shot.png", 131072.0 / 131082.0));
  // A second Ctrl-click while it runs asks for nothing more.
  press(LogicalKey::controlLeft());
  t.tapAt(cellCentre(10, 0));
  t.pump();
  release(LogicalKey::controlLeft());
  EXPECT_EQ(asked.size(), 2u);
  answer(1);
  t.pump();
  EXPECT_TRUE(t.byKey(ui::Key("terminal-media-badge")).empty());
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_NE(launched[0].find("/media-previews/preview-"), std::string::npos) << launched[0];
  EXPECT_NE(launched[0].find("/shot.png"), std::string::npos) << launched[0];
}

TEST_F(TerminalPanelRemoteMediaTest, CancelOnTheBadgeEndsTheDownloadWithoutAMessage) {
  mountRemote();
  answer(0);
  ASSERT_FALSE(t.byKey(ui::Key("terminal-media-badge")).empty());
  t.tap(t.one(t.byText("CANCEL")));
  t.pump();
  t.pump();
  EXPECT_TRUE(t.byKey(ui::Key("terminal-media-badge")).empty());
  EXPECT_TRUE(launched.empty());
  EXPECT_TRUE(t.byType<ui::SnackBar>().empty());
  // Nothing of the partial download is left in the cache.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder + "/media-previews", ec))
    ADD_FAILURE() << e.path();
  // The late answer of the cancelled request changes nothing.
  answer(1);
  EXPECT_TRUE(launched.empty());
}

TEST_F(TerminalPanelLinkTest, OutputUnderTheRestingPointerMovesTheUnderline) {
  host.start("plain words here\r\n");
  mountWithLinks();
  t.hover(cellCentre(3, 1));
  t.pump();
  EXPECT_TRUE(underlines().empty());
  host.output("go https://x.org/abc\r\n");
  t.pump();
  t.pump();
  EXPECT_EQ(underlines(), (std::vector<std::pair<int, int>>{{3, 20}}));
  EXPECT_FALSE(t.byText(TerminalPanel::linkTooltip("https://x.org/abc")).empty());
}

}  // namespace
}  // namespace corvane
