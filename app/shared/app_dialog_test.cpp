#include "app/shared/app_dialog.h"

#include <gtest/gtest.h>

#include "ui/testing/view_tester.h"

namespace corvane {
namespace {

using namespace ui;

struct DialogFixture {
  std::vector<std::string> reports;  // outlives the tester, which reports on teardown
  ViewTester t{{400, 300}};
  BuildContext* home = nullptr;

  DialogFixture() {
    t.mount(make<Navigator>({.home = make<Builder>({.builder = [this](BuildContext& c) -> ViewPtr {
                               home = &c;
                               return SizedBox::shrink();
                             }})}));
  }
  Future<std::any> show(AppDialogOptions o, bool refusePop = false, std::string name = "first") {
    if (!o.onCurrentChanged) {
      o.onCurrentChanged = [this, name](bool on) { reports.push_back(name + (on ? " on" : " off")); };
    }
    auto f = showAppDialog(
        *home,
        [refusePop, name](BuildContext&) -> ViewPtr {
          ViewPtr body = make<SizedBox>({.width = 100.0, .height = 50.0, .child = text(name)});
          return refusePop ? make<PopScope>({.canPop = false, .child = body}) : body;
        },
        o);
    t.pump();
    t.pump();
    return f;
  }
  size_t routes() { return t.openRoutes().size(); }
};

TEST(AppDialog, VeilAndEscapeDismissUnlessForbiddenOrRefused) {
  struct Case {
    bool dismissible;
    bool refuses;
    std::optional<Color> tint;
    bool closes;
    const char* what;
  };
  const std::vector<Case> cases = {
      {true, false, std::nullopt, true, "dismissible"},
      {true, false, kTransparent, true, "a transparent veil still takes clicks"},
      {false, false, std::nullopt, false, "not dismissible"},
      {true, true, std::nullopt, false, "the route refuses to pop"},
  };
  for (const Case& c : cases) {
    for (bool escape : {false, true}) {
      DialogFixture f;
      Future<std::any> r = f.show({.barrierDismissible = c.dismissible, .veilTint = c.tint}, c.refuses);
      ASSERT_EQ(f.routes(), 2u);
      if (escape) {
        f.t.pressKey(LogicalKey::escape());
      } else {
        f.t.tapAt({5, 5});
      }
      f.t.pump();
      EXPECT_EQ(f.routes(), c.closes ? 1u : 2u) << c.what << (escape ? " (Escape)" : " (click)");
      if (c.closes) {
        ASSERT_TRUE(r.isComplete());
        EXPECT_FALSE(r.value().has_value()) << "dismissed: no result";
      }
    }
  }
}

TEST(AppDialog, ClickOnTheDialogItselfKeepsItOpen) {
  DialogFixture f;
  f.show({});
  EXPECT_EQ(f.t.bySemanticsLabel("Dismiss").size(), 1u) << "the route's own barrier";
  f.t.tap(f.t.one(f.t.byText("first")));
  f.t.pump();
  EXPECT_EQ(f.routes(), 2u);
}

TEST(AppDialog, VeilTintFollowsBrightness) {
  for (Brightness b : {Brightness::dark, Brightness::light}) {
    AppTheme::brightness().setValue(b);
    DialogFixture f;
    f.show({});
    bool found = false;
    for (const PaintOp& op : f.t.drawOps()) found = found || op.paint.color == (b == Brightness::dark ? Color(0xF2000000) : Color(0xF2FFFFFF));
    EXPECT_TRUE(found);
  }
  AppTheme::brightness().setValue(Brightness::dark);
}

TEST(AppDialog, ReportsWhetherItIsTheTopRoute) {
  DialogFixture f;
  f.show({}, false, "first");
  f.show({}, false, "second");
  f.t.pressKey(LogicalKey::escape());
  f.t.pump();
  f.t.pump();
  f.t.pressKey(LogicalKey::escape());
  f.t.pump();
  f.t.pump();
  EXPECT_EQ(f.reports,
            (std::vector<std::string>{"first on", "first off", "second on", "second off", "first on", "first off"}));
}

}  // namespace
}  // namespace corvane
