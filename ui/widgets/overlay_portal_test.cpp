#include <gtest/gtest.h>

#include "ui/testing/view_tester.h"
#include "ui/widgets/overlay_portal.h"
#include "ui/widgets/scroll_view.h"

namespace corvane::ui {
namespace {

// A scope the overlay child can only see through the portal.
class Shade final : public InheritedView {
 public:
  Shade(std::string name, ViewPtr child) : InheritedView(std::move(child)), name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  bool updateShouldNotify(const InheritedView& old) const override { return static_cast<const Shade&>(old).name_ != name_; }

 private:
  std::string name_;
};

ViewPtr shadeText(BuildContext& c) {
  const Shade* s = c.dependOn<Shade>();
  return text(s ? "shade " + s->name() : "no shade", {.fontSize = 10});
}

TEST(OverlayPortal, OverlayChildSeesThePortalsScopesAndFollowsTheirChanges) {
  ViewTester t({400, 300});
  OverlayPortalController portal;
  ValueNotifier<std::string> shade{"blue"};
  Route* portalRoute = nullptr;
  Route* childRoute = nullptr;
  t.mount(make<Navigator>({.home = make<ListenableBuilder>({.listenable = &shade, .builder = [&](BuildContext&, const ViewPtr&) -> ViewPtr {
    return std::make_shared<Shade>(shade.value(), make<Builder>({.builder = [&](BuildContext& c) -> ViewPtr {
      portalRoute = Route::of(c);
      return make<OverlayPortal>({.controller = &portal,
                                  .overlayChildBuilder = [&](BuildContext& oc) -> ViewPtr {
                                    childRoute = Route::of(oc);
                                    return make<PortalFollower>({.child = make<Builder>({.builder = shadeText})});
                                  },
                                  .child = make<Align>({.alignment = Alignment::topLeft(), .child = text("anchor", {.fontSize = 10})})});
    }}));
  }})}));
  EXPECT_TRUE(t.byText("shade blue").empty());
  portal.show();
  t.pump();
  EXPECT_TRUE(portal.isShowing());
  ASSERT_EQ(t.byText("shade blue").size(), 1u);
  EXPECT_NE(portalRoute, nullptr);
  EXPECT_EQ(childRoute, portalRoute);
  // Not a child of the portal's box: the overlay lays it out in its own stack.
  RenderBox* overlayText = t.one(t.byText("shade blue")).findRenderObject();
  RenderBox* anchorText = t.one(t.byText("anchor")).findRenderObject();
  bool underAnchorParent = false;
  for (RenderBox* b = overlayText; b; b = b->parent())
    if (b == anchorText->parent()) underAnchorParent = true;
  EXPECT_FALSE(underAnchorParent);
  shade.setValue("red");
  t.pump();
  EXPECT_EQ(t.byText("shade red").size(), 1u) << "the overlay child depends on the portal's scope";
  portal.toggle();
  t.pump();
  EXPECT_FALSE(portal.isShowing());
  EXPECT_TRUE(t.byText("shade red").empty());
  EXPECT_TRUE(t.buildFailures().empty());
}

TEST(OverlayPortal, ShownBeforeItIsBuiltAndGoneWithItsPortal) {
  ViewTester t({400, 300});
  OverlayPortalController portal;
  portal.show();
  ValueNotifier<bool> present{true};
  t.mount(make<Overlay>({.child = make<ListenableBuilder>({.listenable = &present, .builder = [&](BuildContext&, const ViewPtr&) -> ViewPtr {
    if (!present.value()) return SizedBox::shrink();
    return make<OverlayPortal>({.controller = &portal,
                                .overlayChildBuilder = [](BuildContext&) { return make<Center>({.child = text("hint", {.fontSize = 10})}); },
                                .child = SizedBox::shrink()});
  }})}));
  EXPECT_EQ(t.byText("hint").size(), 1u);
  present.setValue(false);
  t.pump();
  t.pump();
  EXPECT_TRUE(t.byText("hint").empty()) << "the entry leaves with the portal";
  present.setValue(true);
  t.pump();
  t.pump();
  EXPECT_EQ(t.byText("hint").size(), 1u) << "the controller still says shown";
}

TEST(OverlayPortal, ShowingWithoutAnOverlayIsAnError) {
  ViewTester t({400, 300});
  OverlayPortalController portal;
  t.mount(make<OverlayPortal>({.controller = &portal, .overlayChildBuilder = [](BuildContext&) { return text("x"); }, .child = text("here")}));
  EXPECT_THROW(portal.show(), std::logic_error);
  EXPECT_FALSE(portal.isShowing());
  EXPECT_EQ(t.byText("here").size(), 1u);
}

TEST(PortalFollower, FollowsThePortalsBoxWhenItScrolls) {
  ViewTester t({400, 300});
  OverlayPortalController portal;
  ScrollController scroll;
  auto below = [](const Rect& a, Size, Size) { return Offset{a.left, a.bottom}; };
  t.mount(make<Overlay>({.child = make<SingleChildScrollView>({.scroll = {.controller = &scroll}, .child = make<Column>({.children = {
      make<SizedBox>({.height = 100}),
      make<OverlayPortal>({.controller = &portal,
                           .overlayChildBuilder = [&](BuildContext&) {
                             return make<PortalFollower>({.position = below, .child = make<SizedBox>({50, 10, text("tip", {.fontSize = 10})})});
                           },
                           .child = make<SizedBox>({.height = 20, .child = text("anchor", {.fontSize = 10})})}),
      make<SizedBox>({.height = 1000}),
  }})})}));
  portal.show();
  t.pump();
  EXPECT_EQ(t.rectOf(t.one(t.byText("tip"))).top, 120);
  scroll.jumpTo(40);
  t.pump();
  EXPECT_EQ(t.rectOf(t.one(t.byText("tip"))).top, 80);
  EXPECT_TRUE(t.diagnostics().empty());
}

}  // namespace
}  // namespace corvane::ui
