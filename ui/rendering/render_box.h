// The render tree: boxes that lay themselves out under box constraints,
// paint into a Canvas and describe themselves for accessibility.
//
// Layout goes down as constraints and comes back up as sizes: a parent calls
// child->layout(constraints), reads child->size() and sets the child's offset
// in its parent data. markNeedsLayout() dirties the path up to the nearest
// relayout boundary, a box last laid out under tight constraints (its size
// cannot change, so its parent need not know); the next frame lays out each
// dirty boundary again under its constraints (the root from the root), and
// clean boxes given equal constraints return at once. Render boxes are owned by the view tree (elements); a
// parent's child list only points at them.
//
// A custom render object derives from RenderBox and overrides performLayout,
// paint and, when it has children, the intrinsic sizes.
//
// Retained layers: a repaint boundary paints into a recording of its own
// (its layer), which its parent's recording holds by reference. A paint
// change (markNeedsPaint) or a layout of a box dirties only the layer of
// the nearest boundary above it, and a frame records again only dirty
// layers; clean ones are composed as they are. Parents paint children with
// paintChild() so that a boundary child is drawn from its layer. Within a
// layer, a box with many children keeps them recorded in runs: a frame in
// which one child changes records that child's run again and no other.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ui/painting/recording_canvas.h"
#include "ui/semantics/semantics_properties.h"

namespace corvane::ui {

class PipelineOwner;

struct BoxConstraints {
  double minWidth = 0, maxWidth = kInfinity, minHeight = 0, maxHeight = kInfinity;
  static BoxConstraints tight(Size s) { return {s.width, s.width, s.height, s.height}; }
  static BoxConstraints loose(Size s) { return {0, s.width, 0, s.height}; }
  // Tight in the given dimensions, unconstrained in the others.
  static BoxConstraints tightFor(std::optional<double> width, std::optional<double> height);
  static BoxConstraints expand() { return {kInfinity, kInfinity, kInfinity, kInfinity}; }
  bool hasBoundedWidth() const { return std::isfinite(maxWidth); }
  bool hasBoundedHeight() const { return std::isfinite(maxHeight); }
  bool isTight() const { return minWidth >= maxWidth && minHeight >= maxHeight; }
  Size biggest() const { return {constrainWidth(kInfinity), constrainHeight(kInfinity)}; }
  Size smallest() const { return {minWidth, minHeight}; }
  double constrainWidth(double w) const { return std::max(minWidth, std::min(maxWidth, w)); }
  double constrainHeight(double h) const { return std::max(minHeight, std::min(maxHeight, h)); }
  Size constrain(Size s) const { return {constrainWidth(s.width), constrainHeight(s.height)}; }
  BoxConstraints loosen() const { return {0, maxWidth, 0, maxHeight}; }
  BoxConstraints deflate(const EdgeInsets& e) const;
  // These constraints clamped into `outer`.
  BoxConstraints enforce(const BoxConstraints& outer) const;
  BoxConstraints tighten(std::optional<double> width, std::optional<double> height) const;
  bool operator==(const BoxConstraints&) const = default;
};

// Per-child data a parent keeps on its child (offset, flex, position).
struct ParentData {
  virtual ~ParentData() = default;
};

// One layout problem found while laying out (an overflow, an unbounded flex).
struct LayoutDiagnostic {
  std::string renderObject{};
  std::string message{};
  double overflow = 0;  // logical pixels, 0 when not an overflow
};

class RenderBox {
 public:
  RenderBox();
  RenderBox(const RenderBox&) = delete;
  RenderBox& operator=(const RenderBox&) = delete;
  virtual ~RenderBox();

  // Tree. Children are not owned; the parent keeps them in paint order.
  RenderBox* parent() const { return parent_; }
  const std::vector<RenderBox*>& children() const { return children_; }
  RenderBox* child() const { return children_.empty() ? nullptr : children_.front(); }
  void setChildren(std::vector<RenderBox*> children);
  void setChild(RenderBox* child);
  void removeChild(RenderBox* child);
  PipelineOwner* owner() const { return owner_; }
  void attach(PipelineOwner* owner);
  void detach();

  // Layout.
  void layout(const BoxConstraints& constraints);
  const BoxConstraints& constraints() const { return constraints_; }
  Size size() const { return size_; }
  bool hasSize() const { return hasSize_; }
  bool needsLayout() const { return needsLayout_; }
  // Laid out last under tight constraints: its layout stays its own.
  bool isRelayoutBoundary() const { return relayoutBoundary_; }
  void markNeedsLayout();
  void markNeedsPaint();
  void markNeedsSemanticsUpdate();

  // Intrinsic sizes (the default takes the single child's, or 0).
  double minIntrinsicWidth(double height) const { return computeMinIntrinsicWidth(height); }
  double maxIntrinsicWidth(double height) const { return computeMaxIntrinsicWidth(height); }
  double minIntrinsicHeight(double width) const { return computeMinIntrinsicHeight(width); }
  double maxIntrinsicHeight(double width) const { return computeMaxIntrinsicHeight(width); }

  // Painting: `offset` is where this box's top left corner lies on `canvas`.
  virtual void paint(Canvas& canvas, Offset offset);
  void paintChildren(Canvas& canvas, Offset offset);
  // Paints `child` at `offset`: a repaint boundary as a reference to its
  // layer (recorded again first when dirty), any other box directly.
  void paintChild(RenderBox& child, Canvas& canvas, Offset offset);

  // A dirty relayout boundary laid out again under its last constraints.
  void layoutAgain();

  // Retained layers.
  bool isRepaintBoundary() const { return repaintBoundary_; }
  void setRepaintBoundary(bool v);
  // A boundary's recording (null until first painted).
  const std::shared_ptr<RecordingCanvas>& layer() const { return layer_; }
  bool needsRepaint() const { return needsRepaint_; }
  // Records this boundary's layer again (its children's clean layers by reference).
  void repaintLayer();
  // How a point in `child`'s coordinates maps into this box's.
  virtual void applyPaintTransform(const RenderBox& child, Transform2D& m) const;
  // From this box's coordinates to `ancestor`'s (null: the root's).
  Transform2D transformTo(const RenderBox* ancestor = nullptr) const;
  Rect globalRect() const { return transformTo().applyRect(Rect::fromOffsetSize({}, size_)); }

  // Hit testing: appends the boxes under `position` (local), deepest first.
  virtual bool hitTest(std::vector<RenderBox*>& result, Offset position);
  virtual bool hitTestSelf(Offset) const { return false; }
  virtual bool hitTestChildren(std::vector<RenderBox*>& result, Offset position);

  // Accessibility.
  virtual void describeSemantics(SemanticsProperties&) const {}
  virtual bool excludesSemantics() const { return false; }
  int32_t semanticsId();

  // What a parent keeps on this box beyond its offset (none until set).
  ParentData* parentData() const { return parentData_.get(); }
  template <class T>
  T& parentDataAs() {
    if (auto* p = dynamic_cast<T*>(parentData_.get())) return *p;
    auto fresh = std::make_unique<T>();
    T& ref = *fresh;
    parentData_ = std::move(fresh);
    return ref;
  }
  Offset offset() const { return offset_; }
  void setOffset(Offset o) {
    if (o == offset_) return;
    offset_ = o;
    movedInParent();
  }

  virtual std::string debugName() const { return "RenderBox"; }

 protected:
  virtual void performLayout();
  virtual double computeMinIntrinsicWidth(double height) const;
  virtual double computeMaxIntrinsicWidth(double height) const;
  virtual double computeMinIntrinsicHeight(double width) const;
  virtual double computeMaxIntrinsicHeight(double width) const;
  void setSize(Size s) {
    size_ = s;
    hasSize_ = true;
  }
  // Lays out `child` and returns its size (children of a parent laid out by it).
  static Size layoutChild(RenderBox& child, const BoxConstraints& c) {
    child.layout(c);
    return child.size();
  }
  void reportDiagnostic(std::string message, double overflow = 0);
  // The nearest repaint boundary at or above this box (null: none attached).
  RenderBox* paintBoundary();
  void markLayerDirty();
  // While one lives, boxes laid out are never relayout boundaries: a box
  // that sizes its child by the child's intrinsic sizes must hear of every
  // layout change below it.
  struct IntrinsicLayoutScope {
    IntrinsicLayoutScope();
    ~IntrinsicLayoutScope();
    IntrinsicLayoutScope(const IntrinsicLayoutScope&) = delete;
    IntrinsicLayoutScope& operator=(const IntrinsicLayoutScope&) = delete;
  };
  // Lays out even when clean under equal box constraints (slivers, whose
  // own constraints change while the box constraints stay).
  void relayout(const BoxConstraints& c) {
    needsLayout_ = true;
    layout(c);
  }

 private:
  // What a frame reads of every box first, kept together.
  RenderBox* parent_ = nullptr;
  PipelineOwner* owner_ = nullptr;
  bool hasSize_ = false;
  bool needsLayout_ = true;
  bool relayoutBoundary_ = false;
  bool repaintBoundary_ = false;
  bool needsRepaint_ = true;
  // Painted into the current layer since it or a box below it last changed.
  bool paintDirty_ = true;
  Offset offset_{};
  std::vector<RenderBox*> children_;
  std::unique_ptr<ParentData> parentData_;
  BoxConstraints constraints_;
  Size size_;
  // Where this box stands among its parent's children (set when the parent
  // starts keeping runs, which it drops when its children change).
  size_t slot_ = 0;
  std::shared_ptr<RecordingCanvas> layer_;
  // A box with many children records them in runs that it keeps while
  // none of their children changes (a recording per run, drawn by reference).
  struct ChildRuns;
  std::unique_ptr<ChildRuns> runs_;
  void movedInParent();
  void dropRuns();
  int32_t semanticsId_ = -1;
};

}  // namespace corvane::ui
