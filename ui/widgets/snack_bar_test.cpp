#include <gtest/gtest.h>

#include "ui/testing/view_tester.h"
#include "ui/widgets/snack_bar.h"

namespace corvane::ui {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

struct MessengerFixture {
  ViewTester t{{400, 300}};
  BuildContext* page = nullptr;
  MessengerFixture() {
    t.mount(make<SnackBarMessenger>({.child = make<Builder>({.builder = [this](BuildContext& c) -> ViewPtr {
      page = &c;
      return SizedBox::shrink();
    }})}));
  }
  SnackBarMessengerState& messenger() { return SnackBarMessenger::of(*page); }
  void show(const std::string& message, Duration d = seconds(4), bool persistent = false) {
    messenger().showSnackBar({.content = text(message, {.fontSize = 10}), .duration = d, .persistent = persistent});
    t.pump();
  }
  std::vector<std::string> shown() {
    std::vector<std::string> out;
    for (const auto& s : t.visibleSnackBars()) out.push_back(s.text);
    return out;
  }
};

using Shown = std::vector<std::string>;

TEST(SnackBar, TellsOnceWhenItGoesWhateverTheReason) {
  struct Case {
    const char* name;
    std::function<void(MessengerFixture&)> end;
  };
  const Case cases[] = {
      {"its time", [](MessengerFixture& f) { f.t.pump(seconds(5)); }},
      {"hidden", [](MessengerFixture& f) { f.messenger().hideCurrentSnackBar(); }},
      {"another takes over", [](MessengerFixture& f) { f.show("next"); }},
  };
  for (const Case& c : cases) {
    MessengerFixture f;
    int closed = 0;
    f.messenger().showSnackBar({.content = text("Gone"), .onClosed = [&] { ++closed; }});
    f.t.pump();
    EXPECT_EQ(closed, 0) << c.name;
    c.end(f);
    f.t.pump(seconds(10));
    EXPECT_EQ(closed, 1) << c.name;
  }
}

TEST(SnackBar, ClosesAfterItsDurationCountedFromWhenItShows) {
  MessengerFixture f;
  f.show("Saved");
  EXPECT_EQ(f.shown(), Shown{"Saved"});
  f.t.pump(milliseconds(3900));
  EXPECT_EQ(f.shown(), Shown{"Saved"});
  f.t.pump(milliseconds(100));
  EXPECT_TRUE(f.shown().empty());
}

TEST(SnackBar, WaitsBehindAPersistentOneAndTakesOverFromATransientOne) {
  struct Case {
    const char* name;
    bool firstPersistent;
    // Right after the second is asked for (1 s after the first), then 5 s and 10 s after the first.
    Shown right, atFive, atTen;
  };
  std::vector<Case> cases = {
      {"behind a persistent one", true, {"first"}, {"first"}, {"second"}},
      {"after a transient one", false, {"second"}, {"second"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessengerFixture f;
    f.show("first", seconds(6), c.firstPersistent);
    f.t.pump(seconds(1));
    f.show("second", seconds(5));
    EXPECT_EQ(f.shown(), c.right);
    f.t.pump(seconds(4));
    EXPECT_EQ(f.shown(), c.atFive);
    f.t.pump(seconds(5));
    EXPECT_EQ(f.shown(), c.atTen);
  }
}

TEST(SnackBar, HideCurrentShowsTheNextInOrder) {
  MessengerFixture f;
  f.show("one", seconds(4), true);
  f.show("two", seconds(4), true);
  f.show("three", seconds(4), true);
  EXPECT_EQ(f.messenger().waiting(), 2u);
  f.messenger().hideCurrentSnackBar();
  f.t.pump();
  EXPECT_EQ(f.shown(), Shown{"two"});
  f.messenger().hideCurrentSnackBar();
  f.t.pump();
  EXPECT_EQ(f.shown(), Shown{"three"});
  f.messenger().hideCurrentSnackBar();
  f.messenger().hideCurrentSnackBar();  // nothing left: no effect
  f.t.pump();
  EXPECT_TRUE(f.shown().empty());
}

TEST(SnackBar, ActionRunsOnceAndClosesTheBar) {
  MessengerFixture f;
  int undone = 0;
  f.messenger().showSnackBar({.content = text("Marked 3 chats read", {.fontSize = 10}),
                              .action = SnackBarAction{"Undo", [&] { ++undone; }},
                              .duration = seconds(6),
                              .persistent = true,
                              .key = Key("super-mark-all-toast")});
  f.show("next");
  auto bars = f.t.visibleSnackBars();
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(bars[0].key, Key("super-mark-all-toast"));
  EXPECT_EQ(bars[0].text, "Marked 3 chats read");
  EXPECT_EQ(bars[0].actionLabel, "Undo");
  EXPECT_EQ(f.t.byKey(Key("super-mark-all-toast")).size(), 1u);
  f.t.tap(f.t.one(f.t.byText("Undo")));
  EXPECT_EQ(undone, 1);
  EXPECT_EQ(f.shown(), Shown{"next"});
  f.t.pump(seconds(10));
  EXPECT_EQ(undone, 1) << "its timer went with it";
  EXPECT_TRUE(f.shown().empty());
}

TEST(SnackBar, FullWidthOrFloatingAtItsWidth) {
  struct Case {
    const char* name;
    std::optional<double> width;
    double left, right;
  };
  for (const Case& c : {Case{"full width", std::nullopt, 0, 400}, Case{"floating", 200.0, 100, 300}}) {
    SCOPED_TRACE(c.name);
    MessengerFixture f;
    f.messenger().showSnackBar({.content = text("Copied", {.fontSize = 10}), .width = c.width, .key = Key("bar")});
    f.t.pump();
    Rect r = f.t.rectOf(f.t.one(f.t.byKey(Key("bar"))));
    EXPECT_EQ(r.left, c.left);
    EXPECT_EQ(r.right, c.right);
    EXPECT_LE(r.bottom, 300);
    EXPECT_TRUE(f.t.diagnostics().empty());
  }
}

TEST(SnackBar, MessengerIsFoundOnlyBelowIt) {
  ViewTester t({400, 300});
  BuildContext* ctx = nullptr;
  t.mount(make<Builder>({.builder = [&](BuildContext& c) -> ViewPtr {
    ctx = &c;
    return SizedBox::shrink();
  }}));
  EXPECT_EQ(SnackBarMessenger::maybeOf(*ctx), nullptr);
  EXPECT_THROW(SnackBarMessenger::of(*ctx), std::logic_error);
}

TEST(SnackBar, MessengerGoneWithABarShowingLeavesNoTimer) {
  ViewTester t({400, 300});
  ValueNotifier<bool> present{true};
  BuildContext* page = nullptr;
  t.mount(make<ListenableBuilder>({.listenable = &present, .builder = [&](BuildContext&, const ViewPtr&) -> ViewPtr {
    if (!present.value()) return SizedBox::shrink();
    return make<SnackBarMessenger>({.child = make<Builder>({.builder = [&](BuildContext& c) -> ViewPtr {
      page = &c;
      return SizedBox::shrink();
    }})});
  }}));
  SnackBarMessenger::of(*page).showSnackBar({.content = text("bye")});
  t.pump();
  present.setValue(false);
  t.pump();
  t.pump(seconds(5));
  EXPECT_TRUE(t.visibleSnackBars().empty());
}

}  // namespace
}  // namespace corvane::ui
