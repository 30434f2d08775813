// The layout, painting and accessibility views screens are composed of.
//
//   make<Column>({.crossAxisAlignment = CrossAxisAlignment::start, .children = {
//       make<Padding>({.padding = EdgeInsets::all(8), .child = title}),
//       make<Expanded>({.child = body}),
//   }})
#pragma once

#include <functional>
#include <optional>

#include "ui/rendering/render_flex.h"
#include "ui/rendering/render_proxy.h"
#include "ui/rendering/render_stack.h"
#include "ui/widgets/framework.h"

namespace corvane::ui {

// A render-object view with at most one child.
class SingleChildView : public RenderObjectView {
 public:
  SingleChildView(ViewPtr child, Key key) : RenderObjectView(std::move(key)), child_(std::move(child)) {}
  std::vector<ViewPtr> childViews() const override { return child_ ? std::vector<ViewPtr>{child_} : std::vector<ViewPtr>{}; }
  const ViewPtr& child() const { return child_; }

 private:
  ViewPtr child_;
};

class MultiChildView : public RenderObjectView {
 public:
  MultiChildView(std::vector<ViewPtr> children, Key key) : RenderObjectView(std::move(key)), children_(std::move(children)) {}
  std::vector<ViewPtr> childViews() const override { return children_; }
  bool multiChild() const override { return true; }

 private:
  std::vector<ViewPtr> children_;
};

class Flex : public MultiChildView {
 public:
  struct Args {
    Axis direction = Axis::horizontal;
    MainAxisAlignment mainAxisAlignment = MainAxisAlignment::start;
    MainAxisSize mainAxisSize = MainAxisSize::max;
    CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::center;
    double spacing = 0;
    std::vector<ViewPtr> children{};
    Key key{};
  };
  explicit Flex(Args a) : MultiChildView(std::move(a.children), a.key), a_(a) {}
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderBox& box) const override;

 private:
  RenderFlex::Config config() const {
    return {a_.direction, a_.mainAxisAlignment, a_.mainAxisSize, a_.crossAxisAlignment, a_.spacing};
  }
  Args a_;
};

class Row final : public Flex {
 public:
  using Args = Flex::Args;
  explicit Row(Args a) : Flex(withDirection(std::move(a), Axis::horizontal)) {}
  static Args withDirection(Args a, Axis d) {
    a.direction = d;
    return a;
  }
};

class Column final : public Flex {
 public:
  using Args = Flex::Args;
  explicit Column(Args a) : Flex(Row::withDirection(std::move(a), Axis::vertical)) {}
};

// A child of a row or column that takes a share of the free room.
class Flexible : public ParentDataView {
 public:
  struct Args {
    int flex = 1;
    FlexFit fit = FlexFit::loose;
    ViewPtr child{};
    Key key{};
  };
  explicit Flexible(Args a) : ParentDataView(a.child, a.key), flex_(a.flex), fit_(a.fit) {}
  void applyParentData(RenderBox& box) const override;

 private:
  int flex_;
  FlexFit fit_;
};

// A flexible child that must fill its share.
class Expanded final : public Flexible {
 public:
  struct Args {
    int flex = 1;
    ViewPtr child{};
    Key key{};
  };
  explicit Expanded(Args a) : Flexible({a.flex, FlexFit::tight, std::move(a.child), a.key}) {}
};

// Empty room that takes a share in a row or column.
class Spacer final : public StatelessView {
 public:
  struct Args {
    int flex = 1;
    Key key{};
  };
  explicit Spacer(Args a) : StatelessView(a.key), flex_(a.flex) {}
  ViewPtr build(BuildContext&) const override;

 private:
  int flex_;
};

class Padding final : public SingleChildView {
 public:
  struct Args {
    EdgeInsets padding{};
    ViewPtr child{};
    Key key{};
  };
  explicit Padding(Args a) : SingleChildView(a.child, a.key), padding_(a.padding) {}
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override {
    return std::make_unique<RenderPadding>(padding_);
  }
  void updateRenderObject(BuildContext&, RenderBox& b) const override { static_cast<RenderPadding&>(b).setPadding(padding_); }

 private:
  EdgeInsets padding_;
};

class Align : public SingleChildView {
 public:
  struct Args {
    Alignment alignment = Alignment::center();
    std::optional<double> widthFactor{}, heightFactor{};
    ViewPtr child{};
    Key key{};
  };
  explicit Align(Args a) : SingleChildView(a.child, a.key), a_(a) {}
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override {
    return std::make_unique<RenderAlign>(a_.alignment, a_.widthFactor, a_.heightFactor);
  }
  void updateRenderObject(BuildContext&, RenderBox& b) const override {
    static_cast<RenderAlign&>(b).configure(a_.alignment, a_.widthFactor, a_.heightFactor);
  }

 private:
  Args a_;
};

class Center final : public Align {
 public:
  struct Args {
    std::optional<double> widthFactor{}, heightFactor{};
    ViewPtr child{};
    Key key{};
  };
  explicit Center(Args a) : Align({Alignment::center(), a.widthFactor, a.heightFactor, a.child, a.key}) {}
};

class ConstrainedBox : public SingleChildView {
 public:
  struct Args {
    BoxConstraints constraints{};
    ViewPtr child{};
    Key key{};
  };
  explicit ConstrainedBox(Args a) : SingleChildView(a.child, a.key), c_(a.constraints) {}
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override {
    return std::make_unique<RenderConstrainedBox>(c_);
  }
  void updateRenderObject(BuildContext&, RenderBox& b) const override { static_cast<RenderConstrainedBox&>(b).setExtra(c_); }

 private:
  BoxConstraints c_;
};

// A box of a fixed width and/or height (infinite: as large as allowed).
class SizedBox final : public ConstrainedBox {
 public:
  struct Args {
    std::optional<double> width{}, height{};
    ViewPtr child{};
    Key key{};
  };
  explicit SizedBox(Args a) : ConstrainedBox({BoxConstraints::tightFor(a.width, a.height), a.child, a.key}) {}
  static ViewPtr shrink() { return make<SizedBox>({0.0, 0.0}); }
};

class FractionallySizedBox final : public SingleChildView {
 public:
  struct Args {
    std::optional<double> widthFactor{}, heightFactor{};
    Alignment alignment = Alignment::center();
    ViewPtr child{};
    Key key{};
  };
  explicit FractionallySizedBox(Args a) : SingleChildView(a.child, a.key), a_(a) {}
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override {
    return std::make_unique<RenderFractionallySizedBox>(a_.widthFactor, a_.heightFactor, a_.alignment);
  }
  void updateRenderObject(BuildContext&, RenderBox& b) const override {
    static_cast<RenderFractionallySizedBox&>(b).configure(a_.widthFactor, a_.heightFactor, a_.alignment);
  }

 private:
  Args a_;
};

class IntrinsicWidth final : public SingleChildView {
 public:
  struct Args {
    ViewPtr child{};
    Key key{};
  };
  explicit IntrinsicWidth(Args a) : SingleChildView(a.child, a.key) {}
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override {
    return std::make_unique<RenderIntrinsicWidth>();
  }
};

class Stack final : public MultiChildView {
 public:
  struct Args {
    Alignment alignment = Alignment::topLeft();
    StackFit fit = StackFit::loose;
    bool clip = true;
    std::vector<ViewPtr> children{};
    Key key{};
  };
  explicit Stack(Args a) : MultiChildView(std::move(a.children), a.key), alignment_(a.alignment), fit_(a.fit), clip_(a.clip) {}
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override {
    return std::make_unique<RenderStack>(alignment_, fit_, clip_);
  }
  void updateRenderObject(BuildContext&, RenderBox& b) const override {
    static_cast<RenderStack&>(b).configure(alignment_, fit_, clip_);
  }

 private:
  Alignment alignment_;
  StackFit fit_;
  bool clip_;
};

// A child of a stack placed by its edges and/or size.
class Positioned final : public ParentDataView {
 public:
  struct Args {
    std::optional<double> left{}, top{}, right{}, bottom{}, width{}, height{};
    ViewPtr child{};
    Key key{};
  };
  explicit Positioned(Args a) : ParentDataView(a.child, a.key), a_(a) {}
  static ViewPtr fill(ViewPtr child) { return make<Positioned>({0.0, 0.0, 0.0, 0.0, {}, {}, std::move(child)}); }
  void applyParentData(RenderBox& box) const override;

 private:
  Args a_;
};

class Wrap final : public MultiChildView {
 public:
  struct Args {
    Axis direction = Axis::horizontal;
    double spacing = 0;
    double runSpacing = 0;
    WrapAlignment alignment = WrapAlignment::start;
    std::vector<ViewPtr> children{};
    Key key{};
  };
  explicit Wrap(Args a)
      : MultiChildView(std::move(a.children), a.key), c_{a.direction, a.spacing, a.runSpacing, a.alignment} {}
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override { return std::make_unique<RenderWrap>(c_); }
  void updateRenderObject(BuildContext&, RenderBox& b) const override { static_cast<RenderWrap&>(b).setConfig(c_); }

 private:
  RenderWrap::Config c_;
};

// Builds its child for the constraints it is laid out with (narrow/wide
// decisions); rebuilt when the constraints change.
class LayoutBuilder final : public RenderObjectView {
 public:
  using Builder = std::function<ViewPtr(BuildContext&, const BoxConstraints&)>;
  struct Args {
    Builder builder{};
    Key key{};
  };
  explicit LayoutBuilder(Args a) : RenderObjectView(a.key), builder_(std::move(a.builder)) {}
  const Builder& builder() const { return builder_; }
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override;
  std::unique_ptr<Element> createElement() const override;

 private:
  Builder builder_;
};

// Switches animation tickers of its subtree on or off (off wins over an
// enclosing on).
class TickerMode final : public StatelessView {
 public:
  struct Args {
    bool enabled = true;
    ViewPtr child{};
    Key key{};
  };
  explicit TickerMode(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  ViewPtr build(BuildContext& context) const override;
  // Whether tickers may run here; the context rebuilds when that changes.
  static bool of(BuildContext& context);

 private:
  Args a_;
};

// Keeps its child built and laid out but not painted, hit, read out or ticking.
class Offstage final : public StatelessView {
 public:
  struct Args {
    bool offstage = true;
    ViewPtr child{};
    Key key{};
  };
  explicit Offstage(Args a) : StatelessView(a.key), a_(a) {}
  ViewPtr build(BuildContext&) const override;

 private:
  Args a_;
};

class Opacity final : public SingleChildView {
 public:
  struct Args {
    double opacity = 1;
    ViewPtr child{};
    Key key{};
  };
  explicit Opacity(Args a) : SingleChildView(a.child, a.key), opacity_(a.opacity) {}
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override { return std::make_unique<RenderOpacity>(opacity_); }
  void updateRenderObject(BuildContext&, RenderBox& b) const override { static_cast<RenderOpacity&>(b).setOpacity(opacity_); }

 private:
  double opacity_;
};

class Transform final : public SingleChildView {
 public:
  struct Args {
    Transform2D transform{};
    Alignment origin = Alignment::topLeft();
    ViewPtr child{};
    Key key{};
  };
  explicit Transform(Args a) : SingleChildView(a.child, a.key), m_(a.transform), origin_(a.origin) {}
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override {
    return std::make_unique<RenderTransform>(m_, origin_);
  }
  void updateRenderObject(BuildContext&, RenderBox& b) const override { static_cast<RenderTransform&>(b).configure(m_, origin_); }

 private:
  Transform2D m_;
  Alignment origin_;
};

// Clips to its bounds; rounded when `borderRadius` is given.
class Clip final : public SingleChildView {
 public:
  struct Args {
    std::optional<BorderRadius> borderRadius{};
    ViewPtr child{};
    Key key{};
  };
  explicit Clip(Args a) : SingleChildView(a.child, a.key), r_(a.borderRadius) {}
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override { return std::make_unique<RenderClip>(r_); }
  void updateRenderObject(BuildContext&, RenderBox& b) const override { static_cast<RenderClip&>(b).setRadius(r_); }

 private:
  std::optional<BorderRadius> r_;
};

class DecoratedBox final : public SingleChildView {
 public:
  struct Args {
    BoxDecoration decoration{};
    bool foreground = false;
    ViewPtr child{};
    Key key{};
  };
  explicit DecoratedBox(Args a) : SingleChildView(a.child, a.key), d_(std::move(a.decoration)), fg_(a.foreground) {}
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override {
    return std::make_unique<RenderDecoratedBox>(d_, fg_);
  }
  void updateRenderObject(BuildContext&, RenderBox& b) const override { static_cast<RenderDecoratedBox&>(b).configure(d_, fg_); }

 private:
  BoxDecoration d_;
  bool fg_;
};

// A box filled with one colour.
inline ViewPtr coloredBox(Color c, ViewPtr child = nullptr, Key key = {}) {
  BoxDecoration d;
  d.color = c;
  return make<DecoratedBox>({d, false, std::move(child), std::move(key)});
}

class CustomPaint final : public SingleChildView {
 public:
  struct Args {
    std::shared_ptr<CustomPainter> painter{};
    std::shared_ptr<CustomPainter> foregroundPainter{};
    Size size{};  // preferred size without a child
    ViewPtr child{};
    Key key{};
  };
  explicit CustomPaint(Args a) : SingleChildView(a.child, a.key), a_(std::move(a)) {}
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override {
    return std::make_unique<RenderCustomPaint>(a_.painter, a_.foregroundPainter, a_.size);
  }
  void updateRenderObject(BuildContext&, RenderBox& b) const override {
    static_cast<RenderCustomPaint&>(b).configure(a_.painter, a_.foregroundPainter, a_.size);
  }

 private:
  Args a_;
};

// What the child means for accessibility.
class Semantics : public SingleChildView {
 public:
  struct Args {
    SemanticsProperties properties{};
    ViewPtr child{};
    Key key{};
  };
  explicit Semantics(Args a) : SingleChildView(a.child, a.key), p_(std::move(a.properties)) {}
  const SemanticsProperties& properties() const { return p_; }
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override {
    return std::make_unique<RenderSemanticsAnnotations>(p_, false);
  }
  void updateRenderObject(BuildContext&, RenderBox& b) const override {
    static_cast<RenderSemanticsAnnotations&>(b).configure(p_, false);
  }

 private:
  SemanticsProperties p_;
};

// One accessibility node for the whole subtree.
ViewPtr mergeSemantics(ViewPtr child);
// Hides the subtree from accessibility while `excluding`.
ViewPtr excludeSemantics(ViewPtr child, bool excluding = true);
// Hides what was painted before this subtree (under an overlay).
ViewPtr blockSemantics(ViewPtr child, bool blocking = true);

// Builds from a callback (a context below its parent).
class Builder final : public StatelessView {
 public:
  struct Args {
    std::function<ViewPtr(BuildContext&)> builder;
    Key key{};
  };
  explicit Builder(Args a) : StatelessView(a.key), builder_(std::move(a.builder)) {}
  ViewPtr build(BuildContext& c) const override { return builder_(c); }

 private:
  std::function<ViewPtr(BuildContext&)> builder_;
};

// Rebuilds whenever `listenable` notifies (it must outlive the view).
class ListenableBuilder final : public StatefulView {
 public:
  struct Args {
    Listenable* listenable = nullptr;
    std::function<ViewPtr(BuildContext&, const ViewPtr& child)> builder;
    ViewPtr child{};  // built once, handed to every call of builder
    Key key{};
  };
  explicit ListenableBuilder(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<State> createState() const override;

 private:
  Args a_;
};

}  // namespace corvane::ui
