#include "app/terminal/terminal_links.h"

#include <gtest/gtest.h>

#include "app/terminal/terminal_emulator.h"

namespace corvane {
namespace {

struct LinkCase {
  const char* name;
  int cols;
  std::string output;
  TerminalLinkCell cell;
  std::optional<std::string> link;
};

std::string repeated(char c, size_t n) { return std::string(n, c); }

// A URL of `rows` soft-wrapped rows of 10 cells.
std::string wrappedUrl(size_t rows) { return "https://a.org/" + repeated('x', rows * 10 - 14); }

// Ten rows of 20 cells: a URL cut at the box width, continued by single
// tokens as wide as the box.
std::string boxedUrl(int rows) {
  std::string out = "https://example.org/\r\n";
  for (int i = 1; i < rows; ++i) out += repeated(static_cast<char>('a' + i), 20) + "\r\n";
  return out;
}

TEST(TerminalLinks, LinkAtCell) {
  const LinkCase cases[] = {
      {"bare URL", 80, "see https://example.com/a ok", {.col = 10, .row = 0}, "https://example.com/a"},
      {"balanced parenthesis kept, the extra one and the period go", 80, "see https://e.com/a_(b)). next",
       {.col = 6, .row = 0}, "https://e.com/a_(b)"},
      {"period after the URL", 80, "visit https://x.org/p. ok", {.col = 21, .row = 0}, std::nullopt},
      {"Markdown label to a web address", 80, "[docs here](https://x.org/d)", {.col = 2, .row = 0}, "https://x.org/d"},
      {"Markdown destination", 80, "[docs here](https://x.org/d)", {.col = 15, .row = 0}, "https://x.org/d"},
      {"Markdown link to a text file decides alone", 80, "[see https://a.org/x](notes.txt)", {.col = 8, .row = 0},
       std::nullopt},
      {"Windows path in backticks", 80, "saved `C:\\Users\\me\\shot.png` now", {.col = 7, .row = 0},
       "C:\\Users\\me\\shot.png"},
      {"Windows path in backticks, last character", 80, "saved `C:\\Users\\me\\shot.png` now", {.col = 26, .row = 0},
       "C:\\Users\\me\\shot.png"},
      {"Windows path to a text file", 80, "saved `C:\\Users\\me\\notes.txt` now", {.col = 10, .row = 0},
       std::nullopt},
      {"relative path before a period", 80, "wrote ./out/demo.mp4.", {.col = 8, .row = 0}, "./out/demo.mp4"},
      {"the period after a relative path", 80, "wrote ./out/demo.mp4.", {.col = 20, .row = 0}, std::nullopt},
      {"upper-case extension", 80, "open REPORT.PDF", {.col = 6, .row = 0}, "REPORT.PDF"},
      {"absolute path with spaces", 80, "file /tmp/my shot.png here", {.col = 6, .row = 0}, "/tmp/my shot.png"},
      {"home path", 80, "see ~/pics/a.webp", {.col = 6, .row = 0}, "~/pics/a.webp"},
      {"file URI", 80, "see file:///tmp/a.html", {.col = 6, .row = 0}, "file:///tmp/a.html"},
      {"quoted media path", 80, "wrote \"out/a b.gif\"", {.col = 8, .row = 0}, "out/a b.gif"},
      {"quoted text that is no target", 80, "say 'hello there'", {.col = 6, .row = 0}, std::nullopt},
      {"angle-bracketed URL", 80, "<https://x.org/q>", {.col = 3, .row = 0}, "https://x.org/q"},
      {"empty host", 80, "at http:///x ok", {.col = 5, .row = 0}, std::nullopt},
      {"plain word", 80, "nothing here", {.col = 2, .row = 0}, std::nullopt},
      {"cell past the text", 80, "https://x.org/", {.col = 40, .row = 0}, std::nullopt},
      {"cell outside the buffer", 80, "https://x.org/", {.col = 2, .row = 400}, std::nullopt},
      {"OSC 8 web target", 80, "\x1b]8;;https://t.org/z\x1b\\click\x1b]8;;\x1b\\", {.col = 1, .row = 0},
       "https://t.org/z"},
      {"OSC 8 mail target is ignored, the text is read", 80,
       "\x1b]8;;mailto:a@b.c\x1b\\https://x.org/y\x1b]8;;\x1b\\", {.col = 3, .row = 0}, "https://x.org/y"},
      {"URL soft-wrapped over three rows, first row", 10, wrappedUrl(3) + "\r\n", {.col = 2, .row = 0},
       wrappedUrl(3)},
      {"URL soft-wrapped over three rows, middle row", 10, wrappedUrl(3) + "\r\n", {.col = 5, .row = 1},
       wrappedUrl(3)},
      {"URL soft-wrapped over three rows, last row", 10, wrappedUrl(3) + "\r\n", {.col = 9, .row = 2},
       wrappedUrl(3)},
      {"logical line of 17 rows", 10, wrappedUrl(17) + "\r\n", {.col = 3, .row = 16}, wrappedUrl(17)},
      {"logical line of 18 rows, first row", 10, wrappedUrl(18) + "\r\n", {.col = 3, .row = 0}, std::nullopt},
      {"logical line of 18 rows, last row", 10, wrappedUrl(18) + "\r\n", {.col = 3, .row = 17}, std::nullopt},
      {"URL cut at the box width, from its first row", 40, "see https://example.com/very/long/\r\npath/to/page.html",
       {.col = 8, .row = 0}, "https://example.com/very/long/path/to/page.html"},
      {"URL cut at the box width, from its continuation", 40,
       "see https://example.com/very/long/\r\npath/to/page.html", {.col = 3, .row = 1},
       "https://example.com/very/long/path/to/page.html"},
      {"continuation not as wide as the box", 40, "see https://example.com/a/\r\nmore words than the line above\r\n",
       {.col = 8, .row = 0}, "https://example.com/a/"},
      {"a list marker is not joined", 40, "https://example.com/very/long/path\r\n2. next item",
       {.col = 8, .row = 0}, "https://example.com/very/long/path"},
      {"a new scheme is not joined", 40, "https://example.com/very/long/path\r\nhttps://b.org/",
       {.col = 8, .row = 0}, "https://example.com/very/long/path"},
      {"coloured URL joined where its colour goes on", 60,
       "x \x1b[34mhttps://example.com/aa\x1b[0m\r\n  \x1b[34mbbb/c\x1b[0m and more words here", {.col = 8, .row = 0},
       "https://example.com/aabbb/c"},
      {"coloured URL not joined where the colour ends", 60,
       "x \x1b[34mhttps://example.com/aa\x1b[0m\r\n  bbb/c and more words here", {.col = 8, .row = 0},
       "https://example.com/aa"},
      {"media paths are not joined", 40, "see /tmp/very/long/\r\nshot.png", {.col = 2, .row = 1}, "shot.png"},
      {"eight lines joined", 20, boxedUrl(8), {.col = 2, .row = 0},
       "https://example.org/" + repeated('b', 20) + repeated('c', 20) + repeated('d', 20) + repeated('e', 20) +
           repeated('f', 20) + repeated('g', 20) + repeated('h', 20)},
      {"a ninth line makes no link", 20, boxedUrl(10), {.col = 2, .row = 0}, std::nullopt},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalEmulator term(c.cols, 24);
    term.write(c.output);
    EXPECT_EQ(terminalLinkAt(term.buffer(), c.cell), c.link);
  }
}

TEST(TerminalLinks, Spans) {
  struct Case {
    const char* name;
    int cols;
    std::string output;
    TerminalLinkCell cell;
    std::string link;
    std::vector<TerminalLinkSpan> spans;
  };
  const std::string url = "https://example.com/" + repeated('p', 20);  // 40 units
  const Case cases[] = {
      {"one row", 80, "go https://x.org/a now", {.col = 5, .row = 0}, "https://x.org/a",
       {{.end = 17, .row = 0, .start = 3}}},
      {"soft-wrapped over two rows", 30, "ab " + url + "\r\n", {.col = 5, .row = 0}, url,
       {{.end = 29, .row = 0, .start = 3}, {.end = 12, .row = 1, .start = 0}}},
      {"from the second row", 30, "ab " + url + "\r\n", {.col = 5, .row = 1}, url,
       {{.end = 29, .row = 0, .start = 3}, {.end = 12, .row = 1, .start = 0}}},
      {"OSC 8 cells", 80, "x \x1b]8;;https://t.org/z\x1b\\click\x1b]8;;\x1b\\ y", {.col = 3, .row = 0},
       "https://t.org/z", {{.end = 6, .row = 0, .start = 2}}},
      {"a cell off the link", 80, "go https://x.org/a now", {.col = 0, .row = 0}, "https://x.org/a", {}},
      {"a row outside the buffer", 80, "go https://x.org/a now", {.col = 0, .row = 99}, "https://x.org/a", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalEmulator term(c.cols, 24);
    term.write(c.output);
    EXPECT_EQ(terminalLinkSpans(term.buffer(), c.cell, c.link), c.spans);
  }
}

TEST(TerminalLinks, MediaPaths) {
  struct Case {
    const char* text;
    bool media;
  };
  const Case cases[] = {
      {"a.png", true},    {"a.JPEG", true}, {"a.jpg", true},  {"clip.mp4", true}, {"page.htm", true},
      {"doc.pdf", true},  {"x.tif", true},  {"a.png.txt", false}, {"png", false}, {"a.pngx", false},
      {"", false},        {"a.mpg", true},  {"a.3gp", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(isMediaPath(c.text), c.media);
  }
}

TEST(TerminalLinks, UriReferences) {
  struct Case {
    const char* text;
    bool parses;
    std::string scheme;
    std::string host;
    std::string path;
  };
  const Case cases[] = {
      {"https://Example.com:8080/a?b#c", true, "https", "Example.com", "/a"},
      {"HTTP://x.org", true, "http", "x.org", ""},
      {"http:///x", true, "http", "", "/x"},
      {"http://x.org:80a/", false, "", "", ""},
      {"http://[::1", false, "", "", ""},
      {"http://[::1]:9/p", true, "http", "[::1]", "/p"},
      {"http://[::1]x/p", false, "", "", ""},
      {"file://localhost/tmp/a.png", true, "file", "localhost", "/tmp/a.png"},
      {"C:\\Users\\a.png", true, "c", "", "\\Users\\a.png"},
      {"./out/a b.png", true, "", "", "./out/a b.png"},
      {"a/b:c.png", true, "", "", "a/b:c.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<TerminalUri> uri = parseTerminalUri(c.text);
    ASSERT_EQ(uri.has_value(), c.parses);
    if (!uri) continue;
    EXPECT_EQ(uri->scheme, c.scheme);
    EXPECT_EQ(uri->host, c.host);
    EXPECT_EQ(uri->path, c.path);
  }
}

// Spans are found through one shared cache; each span's cells must give the
// same link one by one without it.
TEST(TerminalLinks, SpansAgreeWithSingleLookups) {
  TerminalEmulator term(20, 24);
  const std::string url = "https://example.org/" + repeated('q', 30);
  term.write("x " + url + "\r\nplain words\r\n");
  const std::vector<TerminalLinkSpan> spans = terminalLinkSpans(term.buffer(), {.col = 4, .row = 1}, url);
  ASSERT_FALSE(spans.empty());
  for (const TerminalLinkSpan& s : spans) {
    for (int col = s.start; col <= s.end; ++col) {
      EXPECT_EQ(terminalLinkAt(term.buffer(), {.col = col, .row = s.row}), url) << s.row << ":" << col;
    }
  }
  EXPECT_EQ(spans.front().start, 2);
  EXPECT_EQ(spans.back().row, 2);
}

}  // namespace
}  // namespace corvane
