#include "ui/rendering/render_box.h"

#include <algorithm>

#include "ui/rendering/pipeline_owner.h"

namespace corvane::ui {

BoxConstraints BoxConstraints::tightFor(std::optional<double> width, std::optional<double> height) {
  BoxConstraints c;
  if (width) c.minWidth = c.maxWidth = *width;
  if (height) c.minHeight = c.maxHeight = *height;
  return c;
}

BoxConstraints BoxConstraints::deflate(const EdgeInsets& e) const {
  double h = e.horizontal(), v = e.vertical();
  double minW = std::max(0.0, minWidth - h), minH = std::max(0.0, minHeight - v);
  return {minW, std::max(minW, maxWidth - h), minH, std::max(minH, maxHeight - v)};
}

BoxConstraints BoxConstraints::enforce(const BoxConstraints& o) const {
  auto cl = [](double v, double lo, double hi) { return std::max(lo, std::min(hi, v)); };
  return {cl(minWidth, o.minWidth, o.maxWidth), cl(maxWidth, o.minWidth, o.maxWidth),
          cl(minHeight, o.minHeight, o.maxHeight), cl(maxHeight, o.minHeight, o.maxHeight)};
}

BoxConstraints BoxConstraints::tighten(std::optional<double> width, std::optional<double> height) const {
  BoxConstraints c = *this;
  if (width) c.minWidth = c.maxWidth = std::max(minWidth, std::min(maxWidth, *width));
  if (height) c.minHeight = c.maxHeight = std::max(minHeight, std::min(maxHeight, *height));
  return c;
}

namespace {
int gIntrinsicLayouts = 0;

// Children from which a box keeps runs, and how many one run holds.
constexpr size_t kRunsFrom = 64;
constexpr size_t kRunLength = 32;
}  // namespace

struct RenderBox::ChildRuns {
  std::vector<std::shared_ptr<RecordingCanvas>> pictures;
  std::vector<uint8_t> dirty;
  // Children changed since their run was recorded, each once.
  std::vector<RenderBox*> changed;
};

RenderBox::IntrinsicLayoutScope::IntrinsicLayoutScope() { ++gIntrinsicLayouts; }
RenderBox::IntrinsicLayoutScope::~IntrinsicLayoutScope() { --gIntrinsicLayouts; }

RenderBox::RenderBox() = default;

RenderBox::~RenderBox() {
  if (owner_) {
    owner_->forgetLayer(this);
    owner_->forgetLayout(this);
  }
  for (RenderBox* c : children_) {
    if (c->parent_ == this) c->parent_ = nullptr;
  }
  if (parent_) parent_->removeChild(this);
}

void RenderBox::setChildren(std::vector<RenderBox*> children) {
  if (children == children_) return;
  for (RenderBox* c : children_) {
    if (std::find(children.begin(), children.end(), c) == children.end() && c->parent_ == this) {
      c->parent_ = nullptr;
      if (c->owner_) c->detach();
    }
  }
  children_ = std::move(children);
  dropRuns();
  for (RenderBox* c : children_) {
    if (c->parent_ && c->parent_ != this) c->parent_->removeChild(c);
    c->parent_ = this;
    if (owner_ && c->owner_ != owner_) c->attach(owner_);
  }
  markNeedsLayout();
}

void RenderBox::setChild(RenderBox* child) { setChildren(child ? std::vector<RenderBox*>{child} : std::vector<RenderBox*>{}); }

void RenderBox::removeChild(RenderBox* child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return;
  children_.erase(it);
  dropRuns();
  child->parent_ = nullptr;
  if (child->owner_) child->detach();
  markNeedsLayout();
}

void RenderBox::attach(PipelineOwner* owner) {
  owner_ = owner;
  if (repaintBoundary_ && needsRepaint_ && owner_) owner_->addDirtyLayer(this);
  for (RenderBox* c : children_) c->attach(owner);
  if (needsLayout_ && parent_) parent_->markNeedsLayout();
}

void RenderBox::detach() {
  if (owner_) {
    owner_->forgetLayer(this);
    owner_->forgetLayout(this);
  }
  owner_ = nullptr;
  for (RenderBox* c : children_) c->detach();
}

void RenderBox::layout(const BoxConstraints& c) {
  if (!needsLayout_ && hasSize_ && c == constraints_) return;
  constraints_ = c;
  relayoutBoundary_ = c.isTight() && gIntrinsicLayouts == 0;
  performLayout();
  needsLayout_ = false;
  markLayerDirty();
}

void RenderBox::markNeedsLayout() {
  if (needsLayout_ && hasSize_) return;
  needsLayout_ = true;
  if (parent_ && !(relayoutBoundary_ && hasSize_ && owner_)) {
    parent_->markNeedsLayout();
  } else if (owner_) {
    if (parent_) owner_->addDirtyLayout(this);
    owner_->requestVisualUpdate();
  }
}

void RenderBox::layoutAgain() {
  if (needsLayout_) layout(constraints_);
}

RenderBox* RenderBox::paintBoundary() {
  RenderBox* b = this;
  while (b && !b->repaintBoundary_) b = b->parent_;
  return b;
}

void RenderBox::markLayerDirty() {
  // Every box on the way to the layer paints again; a parent keeping runs
  // hears which child's run changed.
  RenderBox* b = this;
  while (!b->repaintBoundary_) {
    RenderBox* p = b->parent_;
    const bool fresh = !b->paintDirty_;
    b->paintDirty_ = true;
    if (!p) return;
    if (fresh && p->runs_) p->runs_->changed.push_back(b);
    b = p;
  }
  if (b->needsRepaint_) return;
  b->needsRepaint_ = true;
  if (b->owner_) b->owner_->addDirtyLayer(b);
}

void RenderBox::markNeedsPaint() {
  markLayerDirty();
  if (owner_) owner_->requestVisualUpdate();
}

void RenderBox::setRepaintBoundary(bool v) {
  if (v == repaintBoundary_) return;
  // The layer above changes either way: it now holds this box's drawing, or
  // a reference to this box's layer.
  if (parent_) parent_->markNeedsPaint();
  movedInParent();  // its run, if its parent keeps runs, draws it differently now
  repaintBoundary_ = v;
  needsRepaint_ = true;
  if (!v) layer_.reset();
  if (v && owner_) owner_->addDirtyLayer(this);
}

void RenderBox::repaintLayer() {
  if (!layer_) layer_ = std::make_shared<RecordingCanvas>();
  layer_->clear();
  needsRepaint_ = false;
  if (owner_) owner_->noteRepainted(this);  // before the boundaries it records on the way
  paint(*layer_, {});
}

// The run of its parent's that holds it (if the parent keeps runs) records again.
void RenderBox::movedInParent() {
  if (paintDirty_ || !parent_ || !parent_->runs_) return;
  paintDirty_ = true;
  parent_->runs_->changed.push_back(this);
}

void RenderBox::dropRuns() { runs_.reset(); }

void RenderBox::paintChild(RenderBox& child, Canvas& canvas, Offset offset) {
  child.paintDirty_ = false;
  RecordingCanvas* recording = canvas.asRecording();
  if (!child.repaintBoundary_ || !recording) {
    child.paint(canvas, offset);
    return;
  }
  if (child.needsRepaint_ || !child.layer_) child.repaintLayer();
  recording->drawPicture(child.layer_, offset);
}

void RenderBox::markNeedsSemanticsUpdate() {
  if (owner_) {
    owner_->requestSemantics();
    owner_->requestVisualUpdate();
  }
}

void RenderBox::performLayout() {
  if (RenderBox* c = child()) {
    setSize(layoutChild(*c, constraints_));
  } else {
    setSize(constraints_.smallest());
  }
}

double RenderBox::computeMinIntrinsicWidth(double h) const { return child() ? child()->minIntrinsicWidth(h) : 0; }
double RenderBox::computeMaxIntrinsicWidth(double h) const { return child() ? child()->maxIntrinsicWidth(h) : 0; }
double RenderBox::computeMinIntrinsicHeight(double w) const { return child() ? child()->minIntrinsicHeight(w) : 0; }
double RenderBox::computeMaxIntrinsicHeight(double w) const { return child() ? child()->maxIntrinsicHeight(w) : 0; }

void RenderBox::paint(Canvas& canvas, Offset offset) { paintChildren(canvas, offset); }

void RenderBox::paintChildren(Canvas& canvas, Offset offset) {
  RecordingCanvas* recording = canvas.asRecording();
  if (!recording || children_.size() < kRunsFrom) {
    dropRuns();
    for (RenderBox* c : children_) paintChild(*c, canvas, offset + c->offset());
    return;
  }
  const size_t count = (children_.size() + kRunLength - 1) / kRunLength;
  if (!runs_) runs_ = std::make_unique<ChildRuns>();
  ChildRuns& runs = *runs_;
  if (runs.pictures.size() != count) {
    runs.pictures.resize(count);
    runs.dirty.assign(count, 1);
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->slot_ = i;
  }
  for (RenderBox* c : runs.changed) {
    if (c->parent_ == this && c->slot_ < children_.size() && children_[c->slot_] == c) {
      runs.dirty[c->slot_ / kRunLength] = 1;
    }
  }
  runs.changed.clear();
  for (size_t k = 0; k < count; ++k) {
    std::shared_ptr<RecordingCanvas>& picture = runs.pictures[k];
    if (!picture || runs.dirty[k]) {
      if (!picture) {
        picture = std::make_shared<RecordingCanvas>();
        // Runs are alike: room for as many ops as the one before took.
        if (k > 0 && runs.pictures[k - 1]) picture->reserve(runs.pictures[k - 1]->ops().size());
      }
      picture->clear();
      const size_t end = std::min(children_.size(), (k + 1) * kRunLength);
      for (size_t i = k * kRunLength; i < end; ++i) paintChild(*children_[i], *picture, children_[i]->offset());
      runs.dirty[k] = 0;
    }
    recording->drawPicture(picture, offset);
  }
}

void RenderBox::applyPaintTransform(const RenderBox& child, Transform2D& m) const {
  m = Transform2D::translation(child.offset().dx, child.offset().dy) * m;
}

Transform2D RenderBox::transformTo(const RenderBox* ancestor) const {
  Transform2D m;
  const RenderBox* b = this;
  while (b->parent_ && b != ancestor) {
    Transform2D step;
    b->parent_->applyPaintTransform(*b, step);
    m = step * m;
    b = b->parent_;
  }
  return m;
}

bool RenderBox::hitTest(std::vector<RenderBox*>& result, Offset p) {
  if (!(p.dx >= 0 && p.dy >= 0 && p.dx < size_.width && p.dy < size_.height)) return false;
  if (hitTestChildren(result, p) || hitTestSelf(p)) {
    result.push_back(this);
    return true;
  }
  return false;
}

bool RenderBox::hitTestChildren(std::vector<RenderBox*>& result, Offset p) {
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    Transform2D m;
    applyPaintTransform(**it, m);
    // Inverse of a translation-only step; transforms override this.
    if ((*it)->hitTest(result, {p.dx - m.tx, p.dy - m.ty})) return true;
  }
  return false;
}

int32_t RenderBox::semanticsId() {
  static int32_t next = 1;
  if (semanticsId_ < 0) semanticsId_ = next++;
  return semanticsId_;
}

void RenderBox::reportDiagnostic(std::string message, double overflow) {
  if (owner_) owner_->addDiagnostic({debugName(), std::move(message), overflow});
}

}  // namespace corvane::ui
