#include "app/terminal/terminal_passage_desk.h"

#include <gtest/gtest.h>

#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

namespace json = boost::json;

std::string errorOf(const json::object& reply) {
  if (reply.at("ok").as_bool()) return "";
  return std::string(reply.at("error").as_string());
}

// A pane of 20 by 10 cells of 10 px, scrolled to its bottom, as the desk's host.
struct DeskPane {
  FakeLoop loop;
  TerminalEmulator terminal{20, 10, 200};
  bool open = true, free = true, laidOut = true;
  std::string stream = "s1";
  double offset = 0;
  int changes = 0, findClosed = 0;
  TerminalPassageDesk desk{TerminalPassageHost{
      .open = [this] { return open; },
      .free = [this] { return free; },
      .terminal = [this] { return &terminal; },
      .streamId = [this] { return stream; },
      .viewport = [this]() -> std::optional<PassageViewport> {
        if (!laidOut) return std::nullopt;
        double max = double(terminal.buffer().lineCount() - 10) * 10;
        return PassageViewport{offset, 100, 10, max};
      },
      .closeFind = [this] { ++findClosed; },
      .stopInertia = [] {},
      .scrollTo = [this](double to) { offset = to; },
      .changed = [this] { ++changes; },
  }};
  int64_t revision = 0;

  explicit DeskPane(const std::string& output = "") {
    terminal.write(output);
    offset = double(terminal.buffer().lineCount() - 10) * 10;
  }
  json::object send(json::object request) {
    request.emplace("selectionId", "sel");
    request.emplace("revision", revision);
    return desk.selectPassage(request);
  }
  json::object begin() {
    revision = 1;
    return send({{"op", "begin"}});
  }
  json::object next(json::object request) {
    ++revision;
    return send(std::move(request));
  }
  json::object find(json::object request) {
    request.emplace("selectionId", "sel");
    request.emplace("revision", revision + 1);
    Future<json::object> f = desk.searchPassage(request);
    for (int i = 0; i < 50 && !f.isComplete(); ++i) loop.advance(std::chrono::milliseconds(20));
    EXPECT_TRUE(f.isComplete());
    json::object reply = f.value();
    // Refusals before the search starts leave the revision unused.
    if (reply.at("ok").as_bool() || errorOf(reply) == TerminalPassage::kTooLong) ++revision;
    return reply;
  }
};

std::string excerptOf(const json::object& reply) { return std::string(reply.at("excerpt").as_string()); }

TEST(TerminalPassageDesk, BeginPicksTheNearestLineWithText) {
  struct Case {
    const char* name;
    std::string output;
    std::string excerpt;
  };
  // Ten rows of 10 px in a 100 px view: the centre row is (50 - 10) / 10 = 4.
  const Case cases[] = {
      {"the centre row", "r0\r\nr1\r\nr2\r\nr3\r\nr4\r\nr5\r\nr6\r\nr7\r\nr8\r\nr9", "r4"},
      {"above before below at equal distance", "r0\r\nr1\r\nr2\r\nr3\r\n\r\nr5\r\nr6\r\nr7\r\nr8\r\nr9", "r3"},
      {"below when above is blank", "r0\r\nr1\r\nr2\r\n\r\n\r\nr5\r\nr6\r\nr7\r\nr8\r\nr9", "r5"},
      {"farther away", "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nr8\r\nr9", "r8"},
      {"a blank screen keeps the centre", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeskPane pane(c.output);
    json::object reply = pane.begin();
    EXPECT_EQ(errorOf(reply), "");
    EXPECT_EQ(excerptOf(reply), c.excerpt);
    EXPECT_EQ(reply.at("rows").as_int64(), 1);
    EXPECT_EQ(pane.findClosed, 1);
    EXPECT_EQ(pane.desk.hintText(), "Device: choose a line");
  }
}

TEST(TerminalPassageDesk, Refusals) {
  struct Case {
    const char* name;
    std::function<void(DeskPane&)> arrange;
    json::object request;
    std::string sentence;
  };
  const Case cases[] = {
      {"no selection id", [](DeskPane&) {}, {{"op", "begin"}, {"selectionId", 3}}, "Invalid selection."},
      {"a fractional revision", [](DeskPane&) {}, {{"op", "begin"}, {"revision", 1.5}}, "Invalid selection."},
      {"pane not open", [](DeskPane& p) { p.open = false; }, {{"op", "begin"}}, "Open the live terminal pane first."},
      {"keyboard held elsewhere", [](DeskPane& p) { p.free = false; }, {{"op", "begin"}},
       "Close the picker and return to the terminal."},
      {"view not laid out", [](DeskPane& p) { p.laidOut = false; }, {{"op", "begin"}}, "Wait for the pane to appear."},
      {"step without a selection", [](DeskPane&) {}, {{"op", "step"}, {"delta", 1}}, "That selection expired. Choose the text again."},
      {"unknown op without a selection", [](DeskPane&) {}, {{"op", "wave"}}, "That selection expired. Choose the text again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeskPane pane("hello");
    c.arrange(pane);
    json::object request = c.request;
    request.emplace("revision", 1);
    request.emplace("selectionId", "sel");
    EXPECT_EQ(errorOf(pane.desk.selectPassage(request)), c.sentence);
  }
}

TEST(TerminalPassageDesk, RevisionsMustFollowOneAnother) {
  DeskPane pane("a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni\r\nj");
  pane.begin();
  EXPECT_EQ(errorOf(pane.next({{"op", "step"}, {"delta", -1}})), "");
  // The same revision again.
  EXPECT_EQ(errorOf(pane.send({{"op", "step"}, {"delta", -1}})), "That selection expired. Choose the text again.");
  // A bad step uses its revision up.
  EXPECT_EQ(errorOf(pane.next({{"op", "step"}, {"delta", 9}})), "Invalid movement.");
  EXPECT_EQ(errorOf(pane.next({{"op", "step"}, {"delta", 0}})), "Invalid movement.");
  EXPECT_EQ(errorOf(pane.next({{"op", "extend"}, {"extend", 1}})), "Invalid range.");
  EXPECT_EQ(errorOf(pane.next({{"op", "wave"}})), "Invalid selection action.");
  json::object moved = pane.next({{"op", "step"}, {"delta", -2}});
  EXPECT_EQ(excerptOf(moved), "b");
  // A new stream ends the selection.
  pane.stream = "s2";
  EXPECT_EQ(errorOf(pane.next({{"op", "lines"}})), "That selection expired. Choose the text again.");
}

TEST(TerminalPassageDesk, ExtendPinAndHide) {
  DeskPane pane("a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni\r\nj");
  pane.begin();
  json::object on = pane.next({{"op", "extend"}, {"extend", true}});
  EXPECT_TRUE(on.at("extending").as_bool());
  EXPECT_EQ(pane.desk.hintText(), "Device: extend selection");
  json::object grown = pane.next({{"op", "step"}, {"delta", -2}});
  EXPECT_EQ(excerptOf(grown), "c d e");
  EXPECT_EQ(grown.at("rows").as_int64(), 3);
  json::object pinned = pane.next({{"op", "pin"}});
  EXPECT_EQ(pinned.at("text").as_string(), "c\nd\ne");
  EXPECT_EQ(pane.desk.hintText(), "3 lines attached to voice");
  EXPECT_EQ(pane.desk.hintAction(), "Hide");
  // Scrolled out of the buffer, it keeps its rows and loses its highlight.
  pane.terminal.write(std::string(300, '\n'));
  EXPECT_TRUE(pane.desk.outputChanged());
  pane.desk.paint();
  EXPECT_FALSE(pane.desk.highlight());
  json::object after = pane.next({{"op", "lines"}});
  EXPECT_EQ(errorOf(after), "");
  EXPECT_EQ(after.at("rows").as_int64(), 3);
  EXPECT_FALSE(after.contains("text"));
}

TEST(TerminalPassageDesk, RewrittenOutputEndsThePassage) {
  DeskPane pane("a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni\r\nj");
  pane.begin();
  ASSERT_EQ(pane.desk.highlight(), (std::pair<size_t, size_t>{4, 4}));
  pane.terminal.write("\r\nk");  // scrolls only
  EXPECT_FALSE(pane.desk.outputChanged());
  EXPECT_EQ(pane.desk.highlight(), (std::pair<size_t, size_t>{4, 4}));
  pane.terminal.write("\x1b[4;1Hzz");  // the passage's row, now the fourth of the screen
  EXPECT_TRUE(pane.desk.outputChanged());
  EXPECT_EQ(pane.desk.hintText(), TerminalPassage::kChanged);
  EXPECT_EQ(errorOf(pane.next({{"op", "step"}, {"delta", 1}})), TerminalPassage::kChanged);
}

TEST(TerminalPassageDesk, CancelOnlyClosesItsOwnSelection) {
  DeskPane pane("hello");
  pane.begin();
  json::object other{{"op", "cancel"}, {"selectionId", "another"}, {"revision", 9}};
  EXPECT_EQ(errorOf(pane.desk.selectPassage(other)), "Selection closed.");
  EXPECT_TRUE(pane.desk.selectionOpen());
  EXPECT_EQ(errorOf(pane.next({{"op", "cancel"}})), "Selection closed.");
  EXPECT_FALSE(pane.desk.selectionOpen());
  EXPECT_EQ(errorOf(pane.next({{"op", "lines"}})), "That selection expired. Choose the text again.");
}

TEST(TerminalPassageDesk, RevealKeepsTwoRowsAbove) {
  const PassageViewport view{.scrollOffset = 200, .viewportHeight = 100, .cellHeight = 10, .maxScroll = 400};
  EXPECT_EQ(passageRevealOffset(25, 26, view), std::nullopt);
  EXPECT_EQ(passageRevealOffset(20, 20, view), 190.0);  // 210 - 20
  EXPECT_EQ(passageRevealOffset(30, 32, view), 240.0);  // 340 - 100
  EXPECT_EQ(passageRevealOffset(0, 0, view), 0.0);
  EXPECT_EQ(passageRevealOffset(60, 60, view), 400.0);
}

TEST(TerminalPassageDesk, Searches) {
  DeskPane pane("alpha\r\nbeta error\r\ngamma\r\nerror delta\r\nend");
  pane.begin();
  EXPECT_EQ(errorOf(pane.find({{"op", "match"}, {"delta", 1}})), "Say what to find first.");
  EXPECT_EQ(errorOf(pane.find({{"op", "search"}, {"query", std::string(121, 'a')}})), "Say a short phrase to find.");
  EXPECT_EQ(errorOf(pane.find({{"op", "search"}, {"query", "a\tb"}})), "Say a short phrase to find.");
  EXPECT_EQ(errorOf(pane.find({{"op", "search"}, {"query", "a\xc2\x85" "b"}})), "Say a short phrase to find.");
  EXPECT_EQ(errorOf(pane.find({{"op", "search"}, {"query", "  "}})), "Say a short phrase to find.");
  EXPECT_EQ(errorOf(pane.find({{"op", "look"}})), "Invalid search action.");
  json::object found = pane.find({{"op", "search"}, {"query", "ERROR"}});
  ASSERT_EQ(errorOf(found), "");
  EXPECT_EQ(found.at("query").as_string(), "ERROR");
  EXPECT_EQ(found.at("matches").as_int64(), 2);
  EXPECT_GE(found.at("match").as_int64(), 1);
  EXPECT_EQ(found.at("rows").as_int64(), 1);
  EXPECT_FALSE(found.at("extending").as_bool());
  const std::string first = excerptOf(found);
  EXPECT_TRUE(first == "beta error" || first == "error delta") << first;
  json::object stepped = pane.find({{"op", "match"}, {"delta", 1}});
  EXPECT_NE(excerptOf(stepped), first);
  EXPECT_TRUE(pane.desk.hintText().starts_with("Find \"ERROR\" \xc2\xb7 ")) << pane.desk.hintText();
  // A step after a search keeps the search keys; pinning drops them.
  json::object moved = pane.next({{"op", "step"}, {"delta", 1}});
  EXPECT_TRUE(moved.contains("matches"));
  json::object pinned = pane.next({{"op", "pin"}});
  EXPECT_FALSE(pinned.contains("matches"));
  EXPECT_EQ(errorOf(pane.find({{"op", "search"}, {"query", "x"}})), "Choose that terminal passage again.");
}

TEST(TerminalPassageDesk, SearchesThatFindNothingOrTooMuch) {
  DeskPane pane;
  pane.terminal.resize(5, 10);
  pane.terminal.write(std::string(85, 'x'));
  pane.begin();
  json::object none = pane.find({{"op", "search"}, {"query", "zzz"}});
  EXPECT_EQ(errorOf(none), "");
  EXPECT_EQ(excerptOf(none), "");
  EXPECT_EQ(none.at("rows").as_int64(), 0);
  EXPECT_EQ(none.at("match").as_int64(), 0);
  EXPECT_EQ(errorOf(pane.find({{"op", "search"}, {"query", std::string(81, 'x')}})), TerminalPassage::kTooLong);
}

TEST(TerminalPassageDesk, SearchAnsweredAfterThePaneMovedOn) {
  DeskPane pane("alpha error");
  pane.begin();
  json::object request{{"op", "search"}, {"query", "error"}, {"selectionId", "sel"}, {"revision", ++pane.revision}};
  Future<json::object> f = pane.desk.searchPassage(request);
  pane.desk.close();
  pane.begin();
  pane.loop.advance(std::chrono::seconds(2));
  ASSERT_TRUE(f.isComplete());
  EXPECT_EQ(errorOf(f.value()), "The pane changed. Search again.");
}

}  // namespace
}  // namespace corvane
