#include <gtest/gtest.h>

#include "ui/testing/view_tester.h"
#include "ui/widgets/basic.h"

namespace corvane::ui {
namespace {

// Builds an empty box until told, then a sized one of another kind.
class Swapper final : public StatefulView {
 public:
  explicit Swapper(bool* grown) : grown_(grown) {}
  std::unique_ptr<State> createState() const override;
  bool* grown_;
};

class SwapperState final : public ViewState<Swapper> {
 public:
  ViewPtr build(BuildContext&) override {
    if (!*view().grown_) return make<SizedBox>({});
    return make<Padding>({.padding = EdgeInsets::all(0), .child = make<SizedBox>({.width = 40, .height = 20, .key = Key("grown")})});
  }
  void grow() { setState([] {}); }
};

std::unique_ptr<State> Swapper::createState() const { return std::make_unique<SwapperState>(); }

TEST(RenderChildSwap, AParentLaysOutAgainWhenItsChildBoxIsReplaced) {
  struct Case {
    const char* name;
    std::function<ViewPtr(ViewPtr)> around;
  };
  const Case rows[] = {
      {"center", [](ViewPtr c) { return make<Center>({.child = c}); }},
      {"row", [](ViewPtr c) { return make<Row>({.mainAxisSize = MainAxisSize::min, .children = {c}}); }},
  };
  for (const Case& r : rows) {
    ViewTester t({300, 200});
    bool grown = false;
    t.mount(r.around(std::make_shared<Swapper>(&grown)));
    t.pump();
    grown = true;
    t.stateOf<SwapperState>(t.one(t.byType<Swapper>())).grow();
    t.pump();
    const Rect box = t.rectOf(t.one(t.byKey(Key("grown"))));
    EXPECT_EQ(box.width(), 40) << r.name;
    EXPECT_EQ(box.height(), 20) << r.name;
  }
}

}  // namespace
}  // namespace corvane::ui
