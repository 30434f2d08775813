#include "app/shortcuts/desktop_chrome.h"

#include <gtest/gtest.h>

#include "app/shared/app_theme.h"
#include "ui/testing/view_tester.h"
#include "ui/widgets/basic.h"

namespace corvane {
namespace {

using namespace ui;

TEST(DesktopChrome, OfIsTrueOnlyInsideTheMarker) {
  ViewTester t({200, 100});
  std::vector<bool> seen;
  auto probe = [&seen] {
    return make<Builder>({.builder = [&seen](BuildContext& c) -> ViewPtr {
      seen.push_back(DesktopChrome::of(c));
      return make<SizedBox>({});
    }});
  };
  t.mount(make<Column>({.children = {probe(), make<DesktopChrome>({.child = probe()})}}));
  t.pump();
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
}

TEST(DesktopChrome, TextStylesTakeTheirDefaults) {
  struct Row {
    const char* name;
    TextStyle style;
    double size, height;
    int weight;
    Color color;
  };
  const Row rows[] = {
      {"text", DesktopChrome::text(), 14, 1.45, 400, AppPalette::textPrimary()},
      {"medium text", DesktopChrome::text({.size = 16, .height = 1.2, .medium = true}), 16, 1.2, 500,
       AppPalette::textPrimary()},
      {"metadata", DesktopChrome::metadata(), 12, 1.35, 400, AppPalette::textSecondary()},
      {"control", DesktopChrome::control(), 13, 1.25, 400, AppPalette::textPrimary()},
      {"medium control", DesktopChrome::control(kWhite, true), 13, 1.25, 500, kWhite},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.style.fontSize, r.size) << r.name;
    EXPECT_EQ(r.style.height, r.height) << r.name;
    EXPECT_EQ(r.style.fontWeight, r.weight) << r.name;
    EXPECT_EQ(r.style.color, r.color) << r.name;
  }
  EXPECT_EQ(DesktopChrome::heading().height, 1.3);
}

TEST(DesktopChrome, CustomizeTabsOverlayByState) {
  EXPECT_EQ(customizeTabBorder().width, 1.5);
  EXPECT_EQ(customizeTabBorder().color, kTransparent);
  EXPECT_EQ(customizeTabOverlay(true, true), AppPalette::textPrimary().withOpacity(0.12));
  EXPECT_EQ(customizeTabOverlay(false, true), AppPalette::textPrimary().withOpacity(0.05));
  EXPECT_EQ(customizeTabOverlay(false, false).alpha(), 0);
}

TEST(DesktopChrome, WorkspaceChromeScopeGivesNothingInsideOrOut) {
  ViewTester t({200, 100});
  int asked = 0;
  auto probe = [&asked] {
    return make<Builder>({.builder = [&asked](BuildContext& c) -> ViewPtr {
      EXPECT_EQ(WorkspaceChromeScope::maybeOf(c), nullptr);
      ++asked;
      return make<SizedBox>({});
    }});
  };
  t.mount(make<Column>({.children = {probe(), make<WorkspaceChromeScope>({.child = probe()})}}));
  t.pump();
  EXPECT_EQ(asked, 2);
}

TEST(DesktopChrome, APromptBodyWithoutAControllerScrollsWithItsOwn) {
  ViewTester t({300, 100});
  std::vector<ViewPtr> rows;
  for (int i = 0; i < 20; ++i) rows.push_back(make<SizedBox>({.height = 30, .key = Key("row" + std::to_string(i))}));
  t.mount(make<Align>({.alignment = Alignment::topLeft(),
                       .child = make<SizedBox>({.width = 300, .height = 100,
                                                .child = desktopPromptScrollBody(nullptr, std::move(rows))})}));
  t.pump();
  const double before = t.rectOf(t.one(t.byKey(Key("row0")))).top;
  PointerEvent wheel;
  wheel.kind = PointerEventKind::scroll;
  wheel.position = {150, 50};
  wheel.scrollDelta = {0, 60};
  t.sendPointer(wheel);
  t.pump();
  EXPECT_LT(t.rectOf(t.one(t.byKey(Key("row0")))).top, before);
  // The end keeps 12 px for the thumb.
  EXPECT_EQ(t.rectOf(t.one(t.byKey(Key("row0")))).width(), 288);
}

}  // namespace
}  // namespace corvane
