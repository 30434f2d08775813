#include "app/shared/quiet_link.h"

#include <gtest/gtest.h>

#include "app/shared/app_theme.h"
#include "ui/semantics/semantics_update.h"
#include "ui/testing/view_tester.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/focus_manager.h"
#include "ui/widgets/text.h"

namespace corvane {
namespace {

using namespace ui;

struct LinkScene {
  ViewTester t{{300, 80}};
  int presses = 0;
  void mount(bool enabled) {
    t.mount(make<Center>({.child = make<QuietLink>({.label = "Use another account",
                                                    .onPressed = enabled ? std::function<void()>([this] { ++presses; })
                                                                         : std::function<void()>(),
                                                    .key = Key("link")})}));
    t.pump();
  }
  Color ink() {
    const auto& text = static_cast<const Text&>(t.one(t.byType<Text>()).view());
    return *text.args().style.color;
  }
  bool underlined() {
    for (Element* e : t.byType<DecoratedBox>())
      if (static_cast<const DecoratedBox&>(e->view()).args().decoration.border) return true;
    return false;
  }
  Offset centre() { return t.rectOf(*t.byKey(Key("link")).front()).center(); }
};

TEST(QuietLink, HoverEmphasisesAndFocusUnderlinesOnlyWhenEnabled) {
  LinkScene s;
  s.mount(true);
  EXPECT_EQ(s.ink(), AppPalette::textSecondary());
  s.t.hover(s.centre());
  s.t.pump();
  EXPECT_EQ(s.ink(), AppPalette::textPrimary());
  EXPECT_EQ(s.t.cursorAt(s.centre()), MouseCursor::click);
  EXPECT_FALSE(s.underlined());
  FocusManager::instance().rootScope().nextFocus();
  s.t.pump();
  ASSERT_NE(s.t.focused(), nullptr);
  EXPECT_TRUE(s.underlined());
  s.t.tapAt(s.centre());
  EXPECT_EQ(s.presses, 1);
}

TEST(QuietLink, WithoutAnActionItStaysQuietAndIsADisabledButton) {
  LinkScene s;
  s.mount(false);
  s.t.hover(s.centre());
  s.t.pump();
  EXPECT_EQ(s.ink(), AppPalette::textSecondary());
  EXPECT_EQ(s.t.cursorAt(s.centre()), MouseCursor::basic);
  s.t.semantics();
  s.t.pump();
  bool disabledButton = false;
  for (const SemanticsUpdate& u : s.t.semanticsUpdates())
    for (const SemanticsNodeUpdate& n : u.nodes) {
      const auto flag = [&](SemanticsFlag f) { return (n.flags & static_cast<uint64_t>(f)) != 0; };
      if (n.label == "Use another account")
        disabledButton = flag(SemanticsFlag::isButton) && flag(SemanticsFlag::hasEnabledState) &&
                         !flag(SemanticsFlag::isEnabled);
    }
  EXPECT_TRUE(disabledButton);
}

}  // namespace
}  // namespace corvane
