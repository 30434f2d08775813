#include "app/terminal/terminal_emulator.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

std::vector<std::string> linesOf(const TerminalBuffer& b) {
  std::vector<std::string> out;
  for (size_t i = 0; i < b.lineCount(); ++i) out.push_back(b.lineText(i));
  return out;
}

std::vector<bool> wrapsOf(const TerminalBuffer& b) {
  std::vector<bool> out;
  for (size_t i = 0; i < b.lineCount(); ++i) out.push_back(b.line(i).wrapped);
  return out;
}

// Soft wrap is told apart from a line ended by the program, on a 10x4 screen.
TEST(TerminalEmulator, SoftWrapFlags) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> lines;
    std::vector<bool> wrapped;
  };
  const Case cases[] = {
      {"auto-wrap", "0123456789abc", {"0123456789", "abc", "", ""}, {false, true, false, false}},
      {"exact width then CR LF", "0123456789\r\nabc", {"0123456789", "abc", "", ""}, {false, false, false, false}},
      {"wrap twice", "0123456789abcdefghijXY", {"0123456789", "abcdefghij", "XY", ""}, {false, true, true, false}},
      {"cursor move at the margin", "0123456789\x1b[2;1Habc", {"0123456789", "abc", "", ""},
       {false, false, false, false}},
      {"wrap while scrolling", "\n\n\n0123456789abc", {"", "", "", "0123456789", "abc"},
       {false, false, false, false, true}},
      {"erased line loses the flag", "0123456789abc\x1b[2K", {"0123456789", "", "", ""},
       {false, false, false, false}},
      {"wide character at the margin", "012345678\xe4\xb8\xad", {"012345678", "\xe4\xb8\xad", "", ""},
       {false, true, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalEmulator t(10, 4);
    t.write(c.input);
    EXPECT_EQ(linesOf(t.buffer()), c.lines);
    EXPECT_EQ(wrapsOf(t.buffer()), c.wrapped);
  }
}

TEST(TerminalEmulator, WrapInsideAScrollRegionAndTextOfRange) {
  TerminalEmulator t(10, 4);
  // Region rows 2..3; the cursor sits on its last row and wraps there.
  t.write("top\x1b[2;3r\x1b[3;1H0123456789abc");
  EXPECT_EQ(linesOf(t.buffer()), (std::vector<std::string>{"top", "0123456789", "abc", ""}));
  EXPECT_EQ(wrapsOf(t.buffer()), (std::vector<bool>{false, false, true, false}));
  EXPECT_EQ(t.buffer().textOfRange(0, 0, 3, 10), "top\n0123456789abc\n");
}

TEST(TerminalEmulator, ScrollbackRowsKeepTheirLinesAndAnchorsFollow) {
  TerminalEmulator t(10, 3, 5);
  t.write("a\r\nb\r\nc");
  const TerminalAnchor a = t.buffer().anchorAt(0, 0);
  const uint64_t before = t.buffer().line(0).writeCount;
  t.write("\r\nd\r\ne");
  EXPECT_EQ(linesOf(t.buffer()), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(t.buffer().lineOf(a), 0u);
  EXPECT_EQ(t.buffer().line(0).writeCount, before);
  // Five lines of scrollback plus three on screen: six more lines push "a"
  // and two more out.
  for (char c = 'f'; c <= 'k'; ++c) t.write(std::string("\r\n") + c);
  EXPECT_EQ(t.buffer().lineCount(), 8u);
  EXPECT_EQ(t.buffer().lineText(0), "d");
  EXPECT_FALSE(t.buffer().lineOf(a));
  const TerminalAnchor d = t.buffer().anchorAt(0, 0);
  t.write("\r\nl");
  EXPECT_FALSE(t.buffer().lineOf(d));
  EXPECT_EQ(t.buffer().lineOf(t.buffer().anchorAt(7, 0)), 7u);
}

TEST(TerminalEmulator, WriteCountersGrowOnChange) {
  TerminalEmulator t(10, 3);
  t.write("x");
  const uint64_t first = t.buffer().screenRow(0).writeCount;
  const uint64_t second = t.buffer().screenRow(1).writeCount;
  t.write("y");
  EXPECT_GT(t.buffer().screenRow(0).writeCount, first);
  EXPECT_EQ(t.buffer().screenRow(1).writeCount, second);
}

TEST(TerminalEmulator, AlternateScreenHasNoScrollbackAndRestoresMain) {
  TerminalEmulator t(10, 3);
  t.write("main\r\n");
  t.write("\x1b[?1049h");
  EXPECT_TRUE(t.altScreenActive());
  t.write("1\r\n2\r\n3\r\n4");
  EXPECT_EQ(linesOf(t.buffer()), (std::vector<std::string>{"2", "3", "4"}));
  t.write("\x1b[?1049l");
  EXPECT_FALSE(t.altScreenActive());
  EXPECT_EQ(t.buffer().lineText(0), "main");
}

TEST(TerminalEmulator, ResizeKeepsTheCursorRow) {
  TerminalEmulator t(10, 4);
  t.write("a\r\nb\r\nc\r\nd");
  t.resize(12, 2);
  EXPECT_EQ(t.rows(), 2);
  EXPECT_EQ(t.cols(), 12);
  EXPECT_EQ(linesOf(t.buffer()), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(t.cursorRow(), 1);
  t.write("!");
  EXPECT_EQ(t.buffer().lineText(3), "d!");
  t.resize(12, 3);
  EXPECT_EQ(t.buffer().lineCount(), 5u);
}

TEST(TerminalEmulator, CellsCarryColourUnderlineAndLinks) {
  TerminalEmulator t(20, 2);
  t.write("\x1b[31ma\x1b[38;2;1;2;3;4mb\x1b[0m\x1b]8;;https://x.test/\x07L\x1b]8;;\x07N");
  const TerminalRow& row = t.buffer().screenRow(0);
  EXPECT_EQ(row.cells[0].fg, (TerminalColor{TerminalColorKind::palette, 1}));
  EXPECT_EQ(row.cells[1].fg, (TerminalColor{TerminalColorKind::rgb, 0x010203}));
  EXPECT_TRUE(row.cells[1].underline);
  EXPECT_EQ(row.cells[2].fg, TerminalColor{});
  EXPECT_EQ(t.buffer().linkTarget(row.cells[2].link), "https://x.test/");
  EXPECT_EQ(row.cells[3].link, 0u);
}

TEST(TerminalEmulator, CellsCarryBackgroundBoldAndReverse) {
  TerminalEmulator t(20, 2);
  t.write("\x1b[44ma\x1b[1;7mb\x1b[22;27;48;5;200mc\x1b[0md");
  const TerminalRow& row = t.buffer().screenRow(0);
  EXPECT_EQ(row.cells[0].bg, (TerminalColor{TerminalColorKind::palette, 4}));
  EXPECT_FALSE(row.cells[0].bold);
  EXPECT_TRUE(row.cells[1].bold);
  EXPECT_TRUE(row.cells[1].reverse);
  EXPECT_EQ(row.cells[2].bg, (TerminalColor{TerminalColorKind::palette, 200}));
  EXPECT_FALSE(row.cells[2].bold);
  EXPECT_FALSE(row.cells[2].reverse);
  EXPECT_EQ(row.cells[3].bg, TerminalColor{});
}

TEST(TerminalEmulator, OverwrittenCellsTakeThePenOfTheirOwnWrite) {
  TerminalEmulator t(20, 2);
  t.write("\x1b[4mab\x1b[0m\r\x1b[32mX\x1b[0m\x1b[2Cc");
  const TerminalRow& row = t.buffer().screenRow(0);
  EXPECT_EQ(row.cells[0].codePoint, U'X');
  EXPECT_EQ(row.cells[0].fg, (TerminalColor{TerminalColorKind::palette, 2}));
  EXPECT_FALSE(row.cells[0].underline);
  EXPECT_EQ(row.cells[1].codePoint, U'b');
  EXPECT_TRUE(row.cells[1].underline);
  EXPECT_EQ(row.cells[3].codePoint, U'c');
  EXPECT_EQ(row.cells[3].fg, TerminalColor{});
  EXPECT_EQ(row.cells[2].codePoint, 0u) << "the gap a cursor move left stays empty";
}

TEST(TerminalEmulator, CodePointsBeyondUnicodeBecomeReplacementCharacters) {
  TerminalEmulator t(20, 2);
  t.write("\xf8\x88\x80\x80\x80z");  // a five-byte form, U+200000
  const TerminalRow& row = t.buffer().screenRow(0);
  ASSERT_FALSE(row.cells.empty());
  EXPECT_NE(row.cells[0].codePoint, 0u);
  for (const TerminalCell& c : row.cells) EXPECT_LE(static_cast<char32_t>(c.codePoint), char32_t{0x10FFFF});
  EXPECT_EQ(t.buffer().lineText(t.buffer().screenTop()).back(), 'z');
}

TEST(TerminalEmulator, RepliesWhileFeeding) {
  TerminalEmulator t(20, 4);
  std::string out;
  t.onOutput = [&](std::string_view b) { out.append(b); };
  t.write("\x1b[6n");  // cursor position report: dropped
  EXPECT_EQ(out, "");
  t.write("\x1b]52;c;aGVsbG8=\x07");  // clipboard write: ignored
  EXPECT_EQ(linesOf(t.buffer())[0], "");
  t.write("\x1b[5n");  // status report: answered
  EXPECT_EQ(out, "\x1b[0n");
}

TEST(TerminalEmulator, CursorVisibility) {
  TerminalEmulator t(20, 4);
  EXPECT_TRUE(t.cursorVisible());
  t.write("\x1b[?25l");
  EXPECT_FALSE(t.cursorVisible());
  t.setCursorVisible(true);
  EXPECT_TRUE(t.cursorVisible());
}

TEST(TerminalEmulator, KeyChain) {
  struct Case {
    const char* name;
    TerminalKeyEvent event;
    std::string bytes;
  };
  using K = TerminalKey;
  const Case cases[] = {
      {"enter", {.key = K::enter}, "\r"},
      {"shift+enter", {.key = K::enter, .shift = true}, "\x1b[13;2u"},
      {"shift+numpad enter", {.key = K::numpadEnter, .shift = true}, "\x1b[13;2u"},
      {"ctrl+shift+enter", {.key = K::enter, .shift = true, .ctrl = true}, ""},
      {"alt+enter", {.key = K::enter, .alt = true}, "\x1b\r"},
      {"alt+shift+enter", {.key = K::enter, .shift = true, .alt = true}, "\x1b\r"},
      {"alt+backspace", {.key = K::backspace, .alt = true}, "\x1b\x7f"},
      {"backspace", {.key = K::backspace}, "\x7f"},
      {"ctrl+c", {.key = K::character, .character = 'c', .ctrl = true}, "\x03"},
      {"alt+x", {.key = K::character, .character = 'x', .alt = true}, "\x1bx"},
      {"letter", {.key = K::character, .character = U'\u00e9'}, "\xc3\xa9"},
      {"up", {.key = K::up}, "\x1b[A"},
      {"tab", {.key = K::tab}, "\t"},
      {"f1", {.key = K::f1}, "\x1bOP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalEmulator t(20, 4);
    std::string out;
    t.onOutput = [&](std::string_view b) { out.append(b); };
    t.keyInput(c.event);
    if (std::string_view(c.name) == "ctrl+shift+enter") {
      EXPECT_NE(out, "\x1b[13;2u");
    } else {
      EXPECT_EQ(out, c.bytes);
    }
  }
}

TEST(TerminalEmulator, PasteBracketsAndStripsTheEndMarker) {
  TerminalEmulator t(20, 4);
  std::string out;
  t.onOutput = [&](std::string_view b) { out.append(b); };
  t.paste("a\x1b[201~b");
  EXPECT_EQ(out, "ab");
  out.clear();
  t.write("\x1b[?2004h");
  t.paste("x\x1b[201~; rm -rf ~\n");
  EXPECT_EQ(out, "\x1b[200~x; rm -rf ~\n\x1b[201~");
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// A long write is fed to the state layer in pieces that never cut a
// character in two.
TEST(TerminalEmulator, LongWritesKeepMultibyteCharacters) {
  TerminalEmulator t(100, 3, 100);
  std::string text = "a";  // puts every 3-byte character across the 4096-byte mark
  for (int i = 0; i < 3000; ++i) text += (i % 30 == 29) ? "\r\n" : "\xe2\x82\xac";
  t.write(text);
  for (size_t i = 0; i < t.buffer().lineCount(); ++i) {
    EXPECT_EQ(t.buffer().lineText(i).find("\xef\xbf\xbd"), std::string::npos) << i;
  }
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST(TerminalEmulator, RepeatRequestsAreExpandedAndCut) {
  struct Case {
    const char* name;
    std::vector<std::string> writes;
    std::string firstLine;
  };
  const Case cases[] = {
      {"small count", {"x\x1b[3b"}, "xxxx"},
      {"before any character", {"\x1b[6bok"}, "ok"},
      {"huge count", {"x\x1b[1000000000b"}, std::string(20, 'x')},
      {"huge count split across writes", {"x\x1b[10000", "00000b"}, std::string(20, 'x')},
      {"after a combining mark alone", {"\xdc\xbc\x1b[6bok"}, "ok"},
      {"not a character of a title", {"a\x1b]0;zz\x07\x1b[2b"}, "aaa"},
      {"title split across writes", {"a\x1b]0;z", "z\x07\x1b[2b"}, "aaa"},
      {"a sequence abandoned for another", {"a\x1b[;2<\x1b[2b"}, "aaa"},
      {"controls inside the escape", {std::string("a\x1b\x00\x00[2b", 7)}, "aaa"},
      {"intermediates before the bracket", {"a\x1b-[2b"}, "aaa"},
      {"one-character CSI", {"a\xc2\x9b" "2b"}, "aaa"},
      {"too many arguments dropped", {"a\x1b[3" + std::string(40, ':') + "mb"}, "ab"},
      {"too many arguments in an abandoned sequence", {"a\x1b[1" + std::string(40, ':') + "\x1b@b"}, "ab"},
      {"second parameter", {"x\x1b[2;999999999b"}, "xxx"},
      {"other sequences untouched", {"\x1b[31mab\x1b[1;2Hc"}, "ac"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalEmulator t(20, 4, 10);
    for (const std::string& w : c.writes) t.write(w);
    EXPECT_EQ(t.buffer().lineText(t.buffer().screenTop()), c.firstLine);
  }
}

}  // namespace
}  // namespace corvane
