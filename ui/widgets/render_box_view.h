// The base of views that configure one render box. Such a view is its
// argument record and one apply() that writes the record onto the box: on
// the new box when the view is mounted, and on the same box whenever a view
// of the same type and key replaces it. The child views are the record's
// `child` or `children`.
//
//   struct OpacityArgs {
//     double opacity = 1;
//     ViewPtr child{};
//     Key key{};
//   };
//   class Opacity final : public RenderBoxView<OpacityArgs, RenderOpacity> {
//    public:
//     using RenderBoxView::RenderBoxView;
//     void apply(const Args& a, RenderOpacity& box) const override { box.setOpacity(a.opacity); }
//   };
//
// R must be default-constructible: apply() alone configures it.
#pragma once

#include "ui/widgets/framework.h"

namespace corvane::ui {

template <class A, class R>
class RenderBoxView : public RenderObjectView {
 public:
  using Args = A;
  using Box = R;
  explicit RenderBoxView(Args a) : RenderObjectView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }

  std::unique_ptr<RenderBox> createRenderObject(BuildContext& context) const final {
    auto box = std::make_unique<R>();
    applyIn(context, a_, *box);
    return box;
  }
  void updateRenderObject(BuildContext& context, RenderBox& box) const final { applyIn(context, a_, static_cast<R&>(box)); }
  std::vector<ViewPtr> childViews() const override {
    if constexpr (requires(const A& x) { x.children; }) {
      return a_.children;
    } else if constexpr (requires(const A& x) { x.child; }) {
      return a_.child ? std::vector<ViewPtr>{a_.child} : std::vector<ViewPtr>{};
    } else {
      return {};
    }
  }
  std::optional<std::span<const ViewPtr>> heldChildViews() const override {
    if constexpr (requires(const A& x) { x.children; }) {
      return std::span<const ViewPtr>(a_.children);
    } else if constexpr (requires(const A& x) { x.child; }) {
      return a_.child ? std::span<const ViewPtr>(&a_.child, 1) : std::span<const ViewPtr>();
    } else {
      return std::nullopt;
    }
  }
  bool multiChild() const override { return requires(const A& x) { x.children; }; }

 protected:
  // Writes `a` onto `box` (nothing by default: a box without settings).
  virtual void apply(const Args& /*a*/, R& /*box*/) const {}
  // apply() for a view that also reads its place in the tree.
  virtual void applyIn(BuildContext& /*context*/, const Args& a, R& box) const { apply(a, box); }

 private:
  Args a_;
};

// The element of a RenderBoxView V that needs its own element: V's record
// and V's box, typed.
template <class V>
class RenderBoxElement : public RenderObjectElement {
 public:
  using RenderObjectElement::RenderObjectElement;

 protected:
  const typename V::Args& args() const { return static_cast<const V&>(*view_).args(); }
  typename V::Box& box() const { return static_cast<typename V::Box&>(*renderObject()); }
};

}  // namespace corvane::ui
