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
#include "ui/widgets/render_box_view.h"

namespace corvane::ui {

struct FlexArgs {
  Axis direction = Axis::horizontal;
  MainAxisAlignment mainAxisAlignment = MainAxisAlignment::start;
  MainAxisSize mainAxisSize = MainAxisSize::max;
  CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::center;
  double spacing = 0;
  std::vector<ViewPtr> children{};
  Key key{};
};

class Flex : public RenderBoxView<FlexArgs, RenderFlex> {
 public:
  using RenderBoxView::RenderBoxView;
  void apply(const Args& a, RenderFlex& box) const override {
    box.setConfig({a.direction, a.mainAxisAlignment, a.mainAxisSize, a.crossAxisAlignment, a.spacing});
  }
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
  explicit Expanded(Args a) : Flexible({.flex = a.flex, .fit = FlexFit::tight, .child = std::move(a.child), .key = a.key}) {}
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

struct PaddingArgs {
  EdgeInsets padding{};
  ViewPtr child{};
  Key key{};
};

class Padding final : public RenderBoxView<PaddingArgs, RenderPadding> {
 public:
  using RenderBoxView::RenderBoxView;
  void apply(const Args& a, RenderPadding& box) const override { box.setPadding(a.padding); }
};

struct AlignArgs {
  Alignment alignment = Alignment::center();
  std::optional<double> widthFactor{}, heightFactor{};
  ViewPtr child{};
  Key key{};
};

class Align : public RenderBoxView<AlignArgs, RenderAlign> {
 public:
  using RenderBoxView::RenderBoxView;
  void apply(const Args& a, RenderAlign& box) const override { box.configure(a.alignment, a.widthFactor, a.heightFactor); }
};

class Center final : public Align {
 public:
  struct Args {
    std::optional<double> widthFactor{}, heightFactor{};
    ViewPtr child{};
    Key key{};
  };
  explicit Center(Args a)
      : Align({.widthFactor = a.widthFactor, .heightFactor = a.heightFactor, .child = std::move(a.child), .key = a.key}) {}
};

struct ConstrainedBoxArgs {
  BoxConstraints constraints{};
  ViewPtr child{};
  Key key{};
};

class ConstrainedBox : public RenderBoxView<ConstrainedBoxArgs, RenderConstrainedBox> {
 public:
  using RenderBoxView::RenderBoxView;
  void apply(const Args& a, RenderConstrainedBox& box) const override { box.setExtra(a.constraints); }
};

// A box of a fixed width and/or height (infinite: as large as allowed).
class SizedBox final : public ConstrainedBox {
 public:
  struct Args {
    std::optional<double> width{}, height{};
    ViewPtr child{};
    Key key{};
  };
  explicit SizedBox(Args a)
      : ConstrainedBox({.constraints = BoxConstraints::tightFor(a.width, a.height), .child = std::move(a.child), .key = a.key}) {}
  static ViewPtr shrink() { return make<SizedBox>({.width = 0.0, .height = 0.0}); }
};

struct FractionallySizedBoxArgs {
  std::optional<double> widthFactor{}, heightFactor{};
  Alignment alignment = Alignment::center();
  ViewPtr child{};
  Key key{};
};

class FractionallySizedBox final : public RenderBoxView<FractionallySizedBoxArgs, RenderFractionallySizedBox> {
 public:
  using RenderBoxView::RenderBoxView;
  void apply(const Args& a, RenderFractionallySizedBox& box) const override {
    box.configure(a.widthFactor, a.heightFactor, a.alignment);
  }
};

struct IntrinsicWidthArgs {
  ViewPtr child{};
  Key key{};
};

class IntrinsicWidth final : public RenderBoxView<IntrinsicWidthArgs, RenderIntrinsicWidth> {
 public:
  using RenderBoxView::RenderBoxView;
};

struct StackArgs {
  Alignment alignment = Alignment::topLeft();
  StackFit fit = StackFit::loose;
  bool clip = true;
  std::vector<ViewPtr> children{};
  Key key{};
};

class Stack final : public RenderBoxView<StackArgs, RenderStack> {
 public:
  using RenderBoxView::RenderBoxView;
  void apply(const Args& a, RenderStack& box) const override { box.configure(a.alignment, a.fit, a.clip); }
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
  static ViewPtr fill(ViewPtr child) {
    return make<Positioned>({.left = 0.0, .top = 0.0, .right = 0.0, .bottom = 0.0, .child = std::move(child)});
  }
  void applyParentData(RenderBox& box) const override;

 private:
  Args a_;
};

struct WrapArgs {
  Axis direction = Axis::horizontal;
  double spacing = 0;
  double runSpacing = 0;
  WrapAlignment alignment = WrapAlignment::start;
  std::vector<ViewPtr> children{};
  Key key{};
};

class Wrap final : public RenderBoxView<WrapArgs, RenderWrap> {
 public:
  using RenderBoxView::RenderBoxView;
  void apply(const Args& a, RenderWrap& box) const override {
    box.setConfig({a.direction, a.spacing, a.runSpacing, a.alignment});
  }
};

struct LayoutBuilderArgs {
  std::function<ViewPtr(BuildContext&, const BoxConstraints&)> builder{};
  Key key{};
};

// Builds its child for the constraints it is laid out with (narrow/wide
// decisions); rebuilt when the constraints change.
class LayoutBuilder final : public RenderBoxView<LayoutBuilderArgs, RenderLayoutCallbackBox> {
 public:
  using Builder = decltype(LayoutBuilderArgs::builder);
  using RenderBoxView::RenderBoxView;
  std::unique_ptr<Element> createElement() const override;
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

struct OpacityArgs {
  double opacity = 1;
  ViewPtr child{};
  Key key{};
};

class Opacity final : public RenderBoxView<OpacityArgs, RenderOpacity> {
 public:
  using RenderBoxView::RenderBoxView;
  void apply(const Args& a, RenderOpacity& box) const override { box.setOpacity(a.opacity); }
};

struct TransformArgs {
  Transform2D transform{};
  Alignment origin = Alignment::topLeft();
  ViewPtr child{};
  Key key{};
};

class Transform final : public RenderBoxView<TransformArgs, RenderTransform> {
 public:
  using RenderBoxView::RenderBoxView;
  void apply(const Args& a, RenderTransform& box) const override { box.configure(a.transform, a.origin); }
};

struct ClipArgs {
  std::optional<BorderRadius> borderRadius{};
  ViewPtr child{};
  Key key{};
};

// Clips to its bounds; rounded when `borderRadius` is given.
class Clip final : public RenderBoxView<ClipArgs, RenderClip> {
 public:
  using RenderBoxView::RenderBoxView;
  void apply(const Args& a, RenderClip& box) const override { box.setRadius(a.borderRadius); }
};

struct DecoratedBoxArgs {
  BoxDecoration decoration{};
  bool foreground = false;
  ViewPtr child{};
  Key key{};
};

class DecoratedBox final : public RenderBoxView<DecoratedBoxArgs, RenderDecoratedBox> {
 public:
  using RenderBoxView::RenderBoxView;
  void apply(const Args& a, RenderDecoratedBox& box) const override { box.configure(a.decoration, a.foreground); }
};

// A box filled with one colour.
inline ViewPtr coloredBox(Color c, ViewPtr child = nullptr, Key key = {}) {
  BoxDecoration d;
  d.color = c;
  return make<DecoratedBox>({.decoration = d, .child = std::move(child), .key = std::move(key)});
}

struct CustomPaintArgs {
  std::shared_ptr<CustomPainter> painter{};
  std::shared_ptr<CustomPainter> foregroundPainter{};
  Size size{};  // preferred size without a child
  ViewPtr child{};
  Key key{};
};

class CustomPaint final : public RenderBoxView<CustomPaintArgs, RenderCustomPaint> {
 public:
  using RenderBoxView::RenderBoxView;
  void apply(const Args& a, RenderCustomPaint& box) const override {
    box.configure(a.painter, a.foregroundPainter, a.size);
  }
};

struct SemanticsArgs {
  SemanticsProperties properties{};
  ViewPtr child{};
  Key key{};
};

// What the child means for accessibility.
class Semantics : public RenderBoxView<SemanticsArgs, RenderSemanticsAnnotations> {
 public:
  using RenderBoxView::RenderBoxView;
  const SemanticsProperties& properties() const { return args().properties; }
  void apply(const Args& a, RenderSemanticsAnnotations& box) const override { box.configure(a.properties, false); }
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
