#include "app/measurement/views/desktop_dialog_header.h"

#include <gtest/gtest.h>

#include "app/shared/text_measure.h"
#include "app/shortcuts/desktop_chrome.h"
#include "ui/testing/view_tester.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/text.h"

namespace corvane {
namespace {

using namespace ui;

constexpr char kTitle[] = "Rate task outcome";

struct HeaderShot {
  Rect header, title, close, action;
};

HeaderShot layOut(double textScale, bool withAction, bool withClose) {
  ViewTester t{{600, 400}};
  std::vector<ViewPtr> actions;
  if (withAction) actions.push_back(make<SizedBox>({.width = 40.0, .height = 32.0, .key = Key("action")}));
  t.mount(make<MediaScope>(
      {.data = {.size = {600, 400}, .textScaleFactor = textScale},
       .child = make<Align>({.alignment = Alignment::topLeft(),
                             .child = make<SizedBox>({.width = 600.0,
                                                      .child = make<DesktopDialogHeader>(
                                                          {.title = kTitle,
                                                           .onClose = withClose ? std::function<void()>([] {})
                                                                                : std::function<void()>(),
                                                           .actions = actions,
                                                           .key = Key("header")})})})}));
  t.pump();
  HeaderShot s;
  s.header = t.rectOf(t.one(t.byKey(Key("header"))));
  s.title = t.rectOf(t.one(t.byText(kTitle)));
  if (withClose) s.close = t.rectOf(t.one(t.byKey(Key("desktop-dialog-close"))));
  if (withAction) s.action = t.rectOf(t.one(t.byKey(Key("action"))));
  return s;
}

TEST(DesktopDialogHeader, TheTitleLineAndTheControlsStayCentredOnEachOther) {
  struct Case {
    double scale;
    bool action, close;
  } cases[] = {{1, false, true}, {1, true, true}, {1, false, false}, {3, false, true}, {3, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " action " << c.action << " close " << c.close);
    const double h = singleLineSize(kTitle, DesktopChrome::heading(), c.scale).height;
    HeaderShot s = layOut(c.scale, c.action, c.close);
    const double top = s.header.top + 24;
    const bool trailing = c.action || c.close;
    EXPECT_NEAR(s.title.top - top, trailing && h < 32 ? (32 - h) / 2 : 0, 0.01);
    const Rect control = c.close ? s.close : s.action;
    if (trailing) {
      EXPECT_NEAR(control.top - top, h > 32 ? (h - 32) / 2 : 0, 0.01);
      // Both centred on the title's first line.
      EXPECT_NEAR(control.center().dy, s.title.top + h / 2, 0.5);
    }
    if (c.close) {
      EXPECT_NEAR(s.close.width(), 32, 1e-9);
      EXPECT_NEAR(s.close.height(), 32, 1e-9);
      EXPECT_NEAR(s.close.right, s.header.right - 16, 0.01);
    }
    if (c.action && c.close) {
      EXPECT_NEAR(s.close.left - s.action.right, 4, 0.01);
    }
  }
}

TEST(DesktopDialogHeader, OffsetsStopAt99Pixels) {
  EXPECT_EQ(DesktopDialogHeader::trailingOffset(400), 99);
  EXPECT_EQ(DesktopDialogHeader::titleOffset(400, true), 0);
  EXPECT_EQ(DesktopDialogHeader::titleOffset(20, false), 0);
}

}  // namespace
}  // namespace corvane
