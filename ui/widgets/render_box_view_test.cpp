#include "ui/widgets/render_box_view.h"

#include <gtest/gtest.h>

#include "ui/testing/view_tester.h"

namespace corvane::ui {
namespace {

class RenderProbe final : public RenderBox {
 public:
  int value = 0;
  int applied = 0;
};

struct ProbeArgs {
  int value = 0;
  ViewPtr child{};
  Key key{};
};

class Probe final : public RenderBoxView<ProbeArgs, RenderProbe> {
 public:
  using RenderBoxView::RenderBoxView;
  void apply(const Args& a, RenderProbe& box) const override {
    box.value = a.value;
    ++box.applied;
  }
};

struct ProbesArgs {
  std::vector<ViewPtr> children{};
  Key key{};
};

class Probes final : public RenderBoxView<ProbesArgs, RenderProbe> {
 public:
  using RenderBoxView::RenderBoxView;
};

RenderProbe& probeBox(const ViewTester& t) {
  auto* box = dynamic_cast<RenderProbe*>(t.one(t.byType<Probe>()).findRenderObject());
  if (!box) throw std::runtime_error("no probe box");
  return *box;
}

TEST(RenderBoxView, AnUpdateAppliesTheNewArgsToTheSameBox) {
  ViewTester t;
  t.mount(make<Probe>({.value = 1, .child = text("a")}));
  RenderProbe* first = &probeBox(t);
  EXPECT_EQ(first->value, 1);
  EXPECT_EQ(first->applied, 1);
  EXPECT_EQ(t.texts(), std::vector<std::string>{"a"});

  t.mount(make<Probe>({.value = 2, .child = text("b")}));
  EXPECT_EQ(&probeBox(t), first);
  EXPECT_EQ(first->value, 2);
  EXPECT_EQ(first->applied, 2);
  EXPECT_EQ(t.texts(), std::vector<std::string>{"b"});
}

TEST(RenderBoxView, TheChildViewsAreTheArgsChildOrChildren) {
  struct Case {
    const char* name;
    ViewPtr view;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"no child", make<Probe>({}), {}},
      {"one child", make<Probe>({.child = text("a")}), {"a"}},
      {"children", make<Probes>({.children = {text("a"), text("b"), text("c")}}), {"a", "b", "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewTester t;
    t.mount(c.view);
    EXPECT_EQ(t.texts(), c.texts);
  }
}

}  // namespace
}  // namespace corvane::ui
