#include <gtest/gtest.h>

#include "ui/testing/view_tester.h"
#include "ui/widgets/view_test_support.h"

namespace corvane::ui {
namespace {

using corvane::ui::view_test::column;

ViewPtr button(const std::string& label, std::function<void()> onTap, ViewPtr child) {
  SemanticsProperties p;
  p.flags = bit(SemanticsFlag::isButton) | bit(SemanticsFlag::hasEnabledState) | bit(SemanticsFlag::isEnabled);
  if (!label.empty()) p.label = label;
  p.actions[bit(SemanticsAction::tap)] = std::move(onTap);
  return make<Semantics>({p, std::move(child)});
}

TEST(SemanticsTree, AnnotationsBecomeNodesAndTextsMergeUpward) {
  ViewTester t({400, 300});
  int taps = 0;
  t.mount(column({text("Title"), button("", [&] { ++taps; }, text("Retry")),
                  make<SizedBox>({100.0, 20.0, excludeSemantics(text("decor"))})}));
  SemanticsOwner& s = t.semantics();
  const SemanticsNode* root = s.rootNode();
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->children().size(), 2u);
  EXPECT_EQ(root->children()[0]->data().label, "Title");
  const SemanticsNode* retry = root->children()[1];
  EXPECT_EQ(retry->data().label, "Retry") << "the text merges into the button";
  EXPECT_TRUE(retry->hasFlag(SemanticsFlag::isButton));
  EXPECT_TRUE(retry->hasAction(SemanticsAction::tap));
  EXPECT_TRUE(s.performAction(retry->id(), SemanticsAction::tap));
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(retry->data().rect, Rect::fromLTWH(179, 16.8, 42, 16.8));
  EXPECT_TRUE(t.bySemanticsLabel("decor").empty());
}

TEST(SemanticsTree, BlockingHidesWhatWasPaintedBefore) {
  ViewTester t({400, 300});
  t.mount(make<Stack>({.children = {text("behind"), blockSemantics(text("dialog"))}}));
  EXPECT_TRUE(t.bySemanticsLabel("behind").empty());
  EXPECT_EQ(t.bySemanticsLabel("dialog").size(), 1u);
}

TEST(SemanticsTree, MergeLiveRegionsAndUpdates) {
  ViewTester t({400, 300});
  ValueNotifier<int> count(1);
  auto status = [&](int n) {
    SemanticsProperties p;
    p.liveRegion = true;
    p.container = true;
    p.value = std::to_string(n) + " unread";
    return make<Semantics>({p, text("Inbox")});
  };
  t.mount(column({mergeSemantics(column({text("A"), text("B")})),
                  make<ListenableBuilder>({&count, [&](BuildContext&, const ViewPtr&) { return status(count.value()); }})}));
  t.semantics();
  ASSERT_EQ(t.bySemanticsLabel("A\nB").size(), 1u);
  const SemanticsNode* live = t.bySemanticsLabel("Inbox").front();
  EXPECT_TRUE(live->hasFlag(SemanticsFlag::isLiveRegion));
  size_t before = t.semanticsUpdates().size();
  count.setValue(2);
  t.pump();
  ASSERT_EQ(t.semanticsUpdates().size(), before + 1);
  ASSERT_EQ(t.semanticsUpdates().back().nodes.size(), 1u) << "only the changed node is sent";
  EXPECT_EQ(t.semanticsUpdates().back().nodes[0].value, "2 unread");
  t.binding().announce("Copied");
  EXPECT_EQ(t.announcements(), std::vector<std::string>{"Copied"});
}

TEST(Tester, FindersAndChannelRecording) {
  ViewTester t({400, 300});
  SemanticsProperties tip;
  tip.tooltip = "Close";
  t.mount(column({make<Semantics>({tip, SizedBox::shrink(), "close"}), make<Text>({.data = "Hello world", .style = {.fontSize = 10}, .key = "greeting"})}));
  EXPECT_EQ(&t.one(t.byTooltip("Close")), &t.one(t.byKey("close")));
  EXPECT_EQ(t.byText("world", true).size(), 1u);
  EXPECT_EQ(t.byType<Text>().size(), 1u);
  EXPECT_EQ(t.rectOf(t.one(t.byText("Hello world"))), Rect::fromLTWH(167, 0, 66, 12));
  EXPECT_THROW(t.one(t.byText("missing")), std::runtime_error);

  t.messenger().reply("corvane/fonts", "list", EncodableList{"Mono"});
  t.messenger().replyError("corvane/notifications", "show", "denied");
  MethodChannel fonts("corvane/fonts");
  EXPECT_EQ(t.drive(fonts.invokeMethod("list")), EncodableValue(EncodableList{"Mono"}));
  EXPECT_THROW(t.drive(MethodChannel("corvane/notifications").invokeMethod("show", "hi")), PlatformException);
  EXPECT_THROW(t.drive(MethodChannel("corvane/clipboard_image").invokeMethod("read")), MissingPluginException);
  ASSERT_EQ(t.messenger().calls().size(), 3u);
  EXPECT_EQ(t.messenger().callsOn("corvane/notifications")[0].arguments, EncodableValue("hi"));

  MethodChannel menu("corvane/app_menu");
  menu.setMethodCallHandler([](const MethodCall& c) -> Future<EncodableValue> { co_return EncodableValue(c.method); });
  std::optional<MethodResult> r = t.drive(t.messenger().invokeFromPlatform("corvane/app_menu", "settings"));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->value, EncodableValue("settings"));
  EXPECT_FALSE(t.drive(t.messenger().invokeFromPlatform("corvane/other", "x")).has_value());
}

TEST(Tester, PostFrameCallbacksAndSettling) {
  ViewTester t({400, 300});
  t.mount(text("x"));
  std::vector<int> order;
  t.binding().addPostFrameCallback([&] { order.push_back(1); });
  Future<void> after = t.binding().endOfFrame();
  t.binding().addPostFrameCallback([&] { order.push_back(2); });
  EXPECT_FALSE(after.isComplete());
  t.pump();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_TRUE(after.isComplete());
  EXPECT_TRUE(t.binding().firstFrameRasterized().isComplete());
  // A view that asks for a frame a few times settles.
  int left = 3;
  t.binding().addPostFrameCallback([&] {});
  std::function<void()> again = [&] {
    if (--left > 0) {
      t.binding().addPostFrameCallback(again);
      t.binding().scheduleFrame();
    }
  };
  t.binding().addPostFrameCallback(again);
  t.binding().scheduleFrame();
  EXPECT_EQ(t.pumpAndSettle(), 3);
}

TEST(Painting, OpacityTransformAndCustomPainters) {
  struct Dot final : CustomPainter {
    explicit Dot(Color c) : color(c) {}
    void paint(Canvas& c, Size s) override { c.drawCircle({s.width / 2, s.height / 2}, 4, Paint::fill(color)); }
    bool shouldRepaint(const CustomPainter& old) const override { return static_cast<const Dot&>(old).color != color; }
    Color color;
  };
  ViewTester t({400, 300});
  t.mount(make<Align>({Alignment::topLeft(), {}, {},
                       make<Opacity>({0.5, make<Transform>({Transform2D::translation(10, 20), Alignment::topLeft(),
                                                            make<CustomPaint>({std::make_shared<Dot>(kWhite), nullptr, {20, 20}})})})}));
  std::vector<PaintOp> ops = t.drawOps();
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].kind, PaintOp::Kind::circle);
  EXPECT_EQ(ops[0].globalBounds(), (Rect{16, 26, 24, 34}));
  EXPECT_NEAR(ops[0].opacity, 128 / 255.0, 1e-9);
}

}  // namespace
}  // namespace corvane::ui
