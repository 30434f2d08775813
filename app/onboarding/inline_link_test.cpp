#include "app/onboarding/inline_link.h"

#include <gtest/gtest.h>

#include "ui/testing/view_tester.h"
#include "ui/widgets/basic.h"

namespace corvane {
namespace {

using namespace ui;

TEST(InlineLink, ATapFollowsItAndItShowsItIsALink) {
  ViewTester tester{Size(400, 200)};
  int taps = 0;
  tester.mount(make<Center>({.child = make<InlineLink>({.label = "See your phones", .onTap = [&] { ++taps; }})}));
  tester.pump();
  tester.tap(tester.one(tester.byText("See your phones")));
  EXPECT_EQ(taps, 1);
  const Offset at = tester.rectOf(tester.one(tester.byText("See your phones"))).center();
  tester.hover(at);
  EXPECT_EQ(tester.cursorAt(at), MouseCursor::click);
}

}  // namespace
}  // namespace corvane
