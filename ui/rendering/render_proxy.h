// Single-child render boxes: insets, alignment, size rules, and boxes that
// change how the child paints (offstage, opacity, transform, clip,
// decoration, custom painters) or what it says for accessibility.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "ui/painting/box_decoration.h"
#include "ui/painting/custom_painter.h"
#include "ui/rendering/render_box.h"

namespace corvane::ui {

class RenderPadding final : public RenderBox {
 public:
  explicit RenderPadding(EdgeInsets p = {}) : padding_(p) {}
  void setPadding(EdgeInsets p);
  std::string debugName() const override { return "Padding"; }

 protected:
  void performLayout() override;
  double computeMinIntrinsicWidth(double h) const override;
  double computeMaxIntrinsicWidth(double h) const override;
  double computeMinIntrinsicHeight(double w) const override;
  double computeMaxIntrinsicHeight(double w) const override;

 private:
  EdgeInsets padding_;
};

// Places its child by an alignment; shrink-wraps in unbounded dimensions or
// by a factor of the child's size.
class RenderAlign final : public RenderBox {
 public:
  explicit RenderAlign(Alignment a = Alignment::center(), std::optional<double> wf = {}, std::optional<double> hf = {})
      : alignment_(a), widthFactor_(wf), heightFactor_(hf) {}
  void configure(Alignment a, std::optional<double> wf, std::optional<double> hf);
  std::string debugName() const override { return "Align"; }

 protected:
  void performLayout() override;

 private:
  Alignment alignment_;
  std::optional<double> widthFactor_, heightFactor_;
};

// Adds constraints to the incoming ones (sized and constrained boxes).
class RenderConstrainedBox final : public RenderBox {
 public:
  explicit RenderConstrainedBox(BoxConstraints extra = {}) : extra_(extra) {}
  void setExtra(BoxConstraints c);
  std::string debugName() const override { return "ConstrainedBox"; }

 protected:
  void performLayout() override;
  double computeMinIntrinsicWidth(double h) const override;
  double computeMaxIntrinsicWidth(double h) const override;
  double computeMinIntrinsicHeight(double w) const override;
  double computeMaxIntrinsicHeight(double w) const override;

 private:
  BoxConstraints extra_;
};

// Sizes its child to a fraction of the room.
class RenderFractionallySizedBox final : public RenderBox {
 public:
  explicit RenderFractionallySizedBox(std::optional<double> wf = {}, std::optional<double> hf = {},
                                      Alignment a = Alignment::center())
      : wf_(wf), hf_(hf), alignment_(a) {}
  void configure(std::optional<double> wf, std::optional<double> hf, Alignment a);

 protected:
  void performLayout() override;

 private:
  std::optional<double> wf_, hf_;
  Alignment alignment_;
};

// Makes its child as wide as the child's maximum intrinsic width.
class RenderIntrinsicWidth final : public RenderBox {
 public:
  std::string debugName() const override { return "IntrinsicWidth"; }

 protected:
  void performLayout() override;
};

// Keeps its child laid out but takes no room, paints nothing and hides it
// from hit testing and accessibility.
class RenderOffstage final : public RenderBox {
 public:
  explicit RenderOffstage(bool offstage = false) : offstage_(offstage) {}
  void setOffstage(bool v);
  bool offstage() const { return offstage_; }
  void paint(Canvas& canvas, Offset offset) override;
  bool hitTest(std::vector<RenderBox*>& r, Offset p) override { return !offstage_ && RenderBox::hitTest(r, p); }
  bool excludesSemantics() const override { return offstage_; }

 protected:
  void performLayout() override;
  double computeMinIntrinsicWidth(double h) const override { return offstage_ ? 0 : RenderBox::computeMinIntrinsicWidth(h); }
  double computeMaxIntrinsicWidth(double h) const override { return offstage_ ? 0 : RenderBox::computeMaxIntrinsicWidth(h); }
  double computeMinIntrinsicHeight(double w) const override { return offstage_ ? 0 : RenderBox::computeMinIntrinsicHeight(w); }
  double computeMaxIntrinsicHeight(double w) const override { return offstage_ ? 0 : RenderBox::computeMaxIntrinsicHeight(w); }

 private:
  bool offstage_;
};

class RenderOpacity final : public RenderBox {
 public:
  explicit RenderOpacity(double opacity = 1) : opacity_(opacity) {}
  void setOpacity(double o);
  double opacity() const { return opacity_; }
  void paint(Canvas& canvas, Offset offset) override;
  // Fully transparent content is not read out either.
  bool excludesSemantics() const override { return opacity_ <= 0; }

 private:
  double opacity_;
};

class RenderTransform final : public RenderBox {
 public:
  explicit RenderTransform(Transform2D m = {}, Alignment origin = Alignment::topLeft()) : m_(m), origin_(origin) {}
  void configure(Transform2D m, Alignment origin);
  void paint(Canvas& canvas, Offset offset) override;
  void applyPaintTransform(const RenderBox& child, Transform2D& m) const override;
  bool hitTestChildren(std::vector<RenderBox*>& result, Offset position) override;

 private:
  Transform2D effective() const;
  Transform2D m_;
  Alignment origin_;
};

// Clips its child to its bounds, rounded by `radius` when given.
class RenderClip final : public RenderBox {
 public:
  explicit RenderClip(std::optional<BorderRadius> radius = {}) : radius_(radius) {}
  void setRadius(std::optional<BorderRadius> r);
  void paint(Canvas& canvas, Offset offset) override;

 private:
  std::optional<BorderRadius> radius_;
};

class RenderDecoratedBox final : public RenderBox {
 public:
  explicit RenderDecoratedBox(BoxDecoration d = {}, bool foreground = false) : d_(std::move(d)), foreground_(foreground) {}
  void configure(const BoxDecoration& d, bool foreground);
  void paint(Canvas& canvas, Offset offset) override;
  bool hitTestSelf(Offset) const override { return true; }

 private:
  BoxDecoration d_;
  bool foreground_;
};

class RenderCustomPaint final : public RenderBox {
 public:
  explicit RenderCustomPaint(std::shared_ptr<CustomPainter> painter = nullptr, std::shared_ptr<CustomPainter> foreground = nullptr,
                             Size preferred = {});
  ~RenderCustomPaint() override;
  void configure(std::shared_ptr<CustomPainter> painter, std::shared_ptr<CustomPainter> foreground, Size preferred);
  void paint(Canvas& canvas, Offset offset) override;

 protected:
  void performLayout() override;

 private:
  void listen();
  void unlisten();
  std::shared_ptr<CustomPainter> painter_, foreground_;
  Size preferred_;
  std::vector<std::pair<Listenable*, ListenerId>> subscriptions_;
};

// Adds what a view says for accessibility.
class RenderSemanticsAnnotations final : public RenderBox {
 public:
  explicit RenderSemanticsAnnotations(SemanticsProperties p = {}, bool exclude = false)
      : p_(std::move(p)), exclude_(exclude) {}
  void configure(SemanticsProperties p, bool exclude);
  void describeSemantics(SemanticsProperties& out) const override { out = p_; }
  bool excludesSemantics() const override { return exclude_; }
  const SemanticsProperties& properties() const { return p_; }
  std::string debugName() const override { return "Semantics"; }

 private:
  SemanticsProperties p_;
  bool exclude_;
};

// Calls back during its own layout with its constraints, so the view layer
// can build the child for the room it gets.
class RenderLayoutCallbackBox final : public RenderBox {
 public:
  std::function<void(const BoxConstraints&)> callback;
  // Asks for the callback to run again at the next layout.
  void markNeedsCallback() {
    needsCallback_ = true;
    markNeedsLayout();
  }

 protected:
  void performLayout() override;

 private:
  bool needsCallback_ = true;
  BoxConstraints last_;
};

}  // namespace corvane::ui
