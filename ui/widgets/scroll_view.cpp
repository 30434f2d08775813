#include "ui/widgets/scroll_view.h"

#include <algorithm>
#include <stdexcept>

namespace corvane::ui {

// --- position and controller

AxisDirection ScrollPosition::axisDirection() const {
  if (axis_ == Axis::vertical) return reverse_ ? AxisDirection::up : AxisDirection::down;
  return reverse_ ? AxisDirection::left : AxisDirection::right;
}

void ScrollPosition::setPixels(double v, bool userDrag) {
  double clamped = hasDimensions_ ? std::clamp(v, 0.0, maxExtent_) : std::max(0.0, v);
  double delta = clamped - pixels_;
  if (delta == 0) return;
  pixels_ = clamped;
  notifyListeners();
  if (onScroll) onScroll(int(ScrollNotificationKind::update), delta, userDrag);
}

void ScrollPosition::jumpTo(double value) {
  if (onScroll) onScroll(int(ScrollNotificationKind::start), 0, false);
  setPixels(value, false);
  if (onScroll) onScroll(int(ScrollNotificationKind::end), 0, false);
}

void ScrollPosition::applyDimensions(double viewport, double content) {
  double max = std::max(0.0, content - viewport);
  bool changed = !hasDimensions_ || max != maxExtent_ || viewport != viewport_;
  viewport_ = viewport;
  maxExtent_ = max;
  hasDimensions_ = true;
  if (pixels_ > maxExtent_) correctPixels(maxExtent_);
  if (changed) notifyListeners();
}

void ScrollPosition::dragStart() {
  isScrolling_.setValue(true);
  if (onScroll) onScroll(int(ScrollNotificationKind::start), 0, true);
}

void ScrollPosition::dragUpdate(double delta) { setPixels(pixels_ + (reverse_ ? delta : -delta), true); }

void ScrollPosition::dragEnd() {
  if (onScroll) onScroll(int(ScrollNotificationKind::end), 0, true);
  isScrolling_.setValue(false);
}

ScrollPosition& ScrollController::position() const {
  if (positions_.size() != 1) throw std::logic_error("scroll controller needs exactly one attached scroll view");
  return *positions_.front().first;
}

std::shared_ptr<ScrollPosition> ScrollController::createScrollPosition(Axis axis, bool reverse) {
  return std::make_shared<ScrollPosition>(axis, reverse, initial_);
}

void ScrollController::attach(const std::shared_ptr<ScrollPosition>& p) {
  positions_.emplace_back(p, ListenerSubscription(*p, [this] { notifyListeners(); }));
}

void ScrollController::detach(const std::shared_ptr<ScrollPosition>& p) {
  positions_.erase(std::remove_if(positions_.begin(), positions_.end(), [&](auto& e) { return e.first == p; }),
                   positions_.end());
}

namespace {

// --- notification chain

struct ListenerNode {
  std::shared_ptr<const ListenerNode> parent;
  std::function<bool(const ScrollNotification&)> fn;
  int scrollDepth;  // scroll views above the listener
};

class ListenerScope final : public InheritedView {
 public:
  ListenerScope(std::shared_ptr<const ListenerNode> n, ViewPtr child) : InheritedView(std::move(child)), node_(std::move(n)) {}
  const std::shared_ptr<const ListenerNode>& node() const { return node_; }
  bool updateShouldNotify(const InheritedView&) const override { return false; }

 private:
  std::shared_ptr<const ListenerNode> node_;
};

// What a scroll view tells the views inside it.
class ScrollableScope final : public InheritedView {
 public:
  ScrollableScope(std::shared_ptr<ScrollPosition> p, int depth, std::function<RenderBox*()> viewport, ViewPtr child)
      : InheritedView(std::move(child)), position_(std::move(p)), depth_(depth), viewport_(std::move(viewport)) {}
  ScrollPosition& position() const { return *position_; }
  int depth() const { return depth_; }
  RenderBox* viewport() const { return viewport_(); }
  bool updateShouldNotify(const InheritedView& old) const override {
    return static_cast<const ScrollableScope&>(old).position_ != position_;
  }

 private:
  std::shared_ptr<ScrollPosition> position_;
  int depth_;
  std::function<RenderBox*()> viewport_;
};

int scrollDepthAt(const BuildContext& ctx) {
  auto* s = ctx.read<ScrollableScope>();
  return s ? s->depth() + 1 : 0;
}

// --- viewports as views

class ScrollViewportView final : public SingleChildView {
 public:
  ScrollViewportView(Axis axis, std::shared_ptr<ScrollPosition> p, bool shrinkWrap, ViewPtr child)
      : SingleChildView(std::move(child), {}), axis_(axis), position_(std::move(p)), shrinkWrap_(shrinkWrap) {}
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override {
    return std::make_unique<RenderScrollViewport>(axis_, client(position_), shrinkWrap_);
  }
  void updateRenderObject(BuildContext&, RenderBox& b) const override {
    static_cast<RenderScrollViewport&>(b).configure(axis_, shrinkWrap_);
  }
  static ViewportClient client(const std::shared_ptr<ScrollPosition>& p) {
    return {[p] { return p->pixels(); }, [p](double v, double c) { p->applyDimensions(v, c); }};
  }

 private:
  Axis axis_;
  std::shared_ptr<ScrollPosition> position_;
  bool shrinkWrap_;
};

// Common to scroll views: the position, drags, wheel turns and notifications.
template <class V>
class ScrollableState : public ViewState<V> {
 public:
  void initState() override { attach(); }
  void didUpdateView(const View& old) override {
    if (static_cast<const V&>(old).args().scroll.controller != scrollArgs().controller) {
      detach();
      attach();
    }
  }
  void dispose() override { detach(); }
  ViewPtr build(BuildContext& ctx) override {
    depth_ = scrollDepthAt(ctx);
    listeners_ = ctx.read<ListenerScope>() ? ctx.read<ListenerScope>()->node() : nullptr;
    bool vertical = scrollArgs().scrollDirection == Axis::vertical;
    auto start = [this](const DragStartDetails&) { position_->dragStart(); };
    auto end = [this](const DragEndDetails&) { position_->dragEnd(); };
    auto cancel = [this] { position_->dragEnd(); };
    GestureDetector::Args g;
    g.behavior = HitTestBehavior::opaque;
    if (vertical) {
      g.onVerticalDragStart = start;
      g.onVerticalDragUpdate = [this](const DragUpdateDetails& d) { position_->dragUpdate(d.primaryDelta); };
      g.onVerticalDragEnd = end;
      g.onVerticalDragCancel = cancel;
    } else {
      g.onHorizontalDragStart = start;
      g.onHorizontalDragUpdate = [this](const DragUpdateDetails& d) { position_->dragUpdate(d.primaryDelta); };
      g.onHorizontalDragEnd = end;
      g.onHorizontalDragCancel = cancel;
    }
    auto viewport = buildViewport(ctx, position_);
    g.child = std::make_shared<ScrollableScope>(position_, depth_, [this] { return viewportBox(); }, viewport);
    auto pos = position_;
    return make<Listener>({.onPointerSignal =
                               [pos, vertical](const PointerEvent& e) {
                                 double delta = vertical ? e.scrollDelta.dy : e.scrollDelta.dx;
                                 if (delta == 0) return;
                                 // The deepest scroll view that can still move takes the wheel.
                                 double target = std::clamp(pos->pixels() + delta, 0.0, pos->maxScrollExtent());
                                 if (target == pos->pixels()) return;
                                 GestureBinding::instance().claimScroll([pos, target](const PointerEvent&) { pos->jumpTo(target); });
                               },
                           .behavior = HitTestBehavior::opaque,
                           .child = make<GestureDetector>(std::move(g))});
  }

 protected:
  const ScrollArgs& scrollArgs() const { return this->view().args().scroll; }
  virtual ViewPtr buildViewport(BuildContext& ctx, const std::shared_ptr<ScrollPosition>& p) = 0;
  RenderBox* viewportBox() const {
    // The viewport is the box below this state's listener and detector.
    RenderBox* b = this->context().findRenderObject();
    while (b && !dynamic_cast<RenderScrollViewport*>(b) && !dynamic_cast<RenderLazyList*>(b)) b = b->child();
    return b;
  }
  std::shared_ptr<ScrollPosition> position_;

 private:
  void attach() {
    controller_ = scrollArgs().controller;
    if (!controller_) {
      own_ = std::make_unique<ScrollController>();
      controller_ = own_.get();
    }
    controllerAlive_ = controller_->aliveFlag();
    position_ = controller_->createScrollPosition(scrollArgs().scrollDirection, scrollArgs().reverse);
    position_->onScroll = [this](int kind, double delta, bool drag) { notify(ScrollNotificationKind(kind), delta, drag); };
    // A move lays the viewport out again (a lazy list builds what came into sight).
    moved_ = ListenerSubscription(*position_, [this] {
      if (RenderBox* b = viewportBox()) b->markNeedsLayout();
    });
    controller_->attach(position_);
  }
  void detach() {
    if (!position_) return;
    position_->onScroll = nullptr;
    moved_ = {};
    // A controller given from outside may already be gone.
    if (!controllerAlive_.expired()) controller_->detach(position_);
    position_.reset();
  }
  void notify(ScrollNotificationKind kind, double delta, bool drag) {
    ScrollNotification n{kind, position_->pixels(), 0, position_->maxScrollExtent(), position_->viewportDimension(),
                         position_->axisDirection(), delta, drag, 0};
    for (const ListenerNode* l = listeners_.get(); l; l = l->parent.get()) {
      n.depth = depth_ - l->scrollDepth;
      if (l->fn && l->fn(n)) break;
    }
  }
  ScrollController* controller_ = nullptr;
  std::weak_ptr<bool> controllerAlive_;
  std::unique_ptr<ScrollController> own_;
  std::shared_ptr<const ListenerNode> listeners_;
  ListenerSubscription moved_;
  int depth_ = 0;
};

class SingleChildScrollState final : public ScrollableState<SingleChildScrollView> {
  ViewPtr buildViewport(BuildContext&, const std::shared_ptr<ScrollPosition>& p) override {
    return std::make_shared<ScrollViewportView>(scrollArgs().scrollDirection, p, view().args().shrinkWrap, view().args().child);
  }
};

// --- the lazy list

class LazyListView final : public RenderObjectView {
 public:
  LazyListView(const ListView::Args& a, std::shared_ptr<ScrollPosition> p) : a_(a), position_(std::move(p)) {}
  const ListView::Args& args() const { return a_; }
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override {
    return std::make_unique<RenderLazyList>(a_.scroll.scrollDirection, a_.scroll.reverse, a_.cacheExtent,
                                            ScrollViewportView::client(position_));
  }
  void updateRenderObject(BuildContext&, RenderBox& b) const override {
    static_cast<RenderLazyList&>(b).configure(a_.scroll.scrollDirection, a_.scroll.reverse, a_.cacheExtent);
  }
  std::unique_ptr<Element> createElement() const override;

 private:
  ListView::Args a_;
  std::shared_ptr<ScrollPosition> position_;
};

class LazyListElement final : public RenderObjectElement, public LazyChildManager {
 public:
  using RenderObjectElement::RenderObjectElement;
  void mount(Element* parent, int slot) override {
    RenderObjectElement::mount(parent, slot);
    list().setManager(this);
  }
  void update(ViewPtr v) override {
    const ListView::Args old = args();
    RenderObjectElement::update(std::move(v));
    const ListView::Args& now = args();
    if (now.findChildIndex) {
      // Items that moved keep their elements under their new index.
      std::map<int, std::unique_ptr<Element>> moved;
      for (auto& [i, e] : items_) {
        std::optional<int> to = e->view().key().isNull() ? std::optional<int>(i) : now.findChildIndex(e->view().key());
        if (to && *to < now.itemCount && !moved.count(*to)) moved[*to] = std::move(e);
        else deactivateChild(std::move(e));
      }
      items_ = std::move(moved);
    }
    for (auto it = items_.begin(); it != items_.end();) {
      if (it->first >= now.itemCount) {
        deactivateChild(std::move(it->second));
        it = items_.erase(it);
      } else {
        it->second = updateChild(std::move(it->second), now.itemBuilder(*this, it->first), it->first);
        ++it;
      }
    }
    list().invalidateExtents();
  }
  void unmount() override {
    RenderObjectElement::unmount();
    items_.clear();
  }
  void visitChildren(const std::function<void(Element&)>& fn) const override {
    for (const auto& [i, e] : items_)
      if (e) fn(*e);
  }
  std::unique_ptr<Element> detachChild(Element& child) override {
    for (auto it = items_.begin(); it != items_.end(); ++it)
      if (it->second.get() == &child) {
        auto out = std::move(it->second);
        items_.erase(it);
        return out;
      }
    return nullptr;
  }
  // The list places its children itself during layout.
  void insertRenderObjectChild(RenderBox*, int) override {}

  int itemCount() const override { return args().itemCount; }
  RenderBox* ensureChild(int index) override {
    auto it = items_.find(index);
    if (it == items_.end()) {
      auto e = updateChild(nullptr, args().itemBuilder(*this, index), index);
      if (!e) return nullptr;
      it = items_.emplace(index, std::move(e)).first;
    }
    return it->second->findRenderObject();
  }
  void retainOnly(int first, int last) override {
    for (auto it = items_.begin(); it != items_.end();) {
      if ((it->first < first || it->first > last) && !keptAlive(it->first)) {
        deactivateChild(std::move(it->second));
        it = items_.erase(it);
      } else {
        ++it;
      }
    }
  }
  bool keptAlive(int index) const override { return args().keepAlive && args().keepAlive(index); }

 private:
  const ListView::Args& args() const { return static_cast<const LazyListView&>(*view_).args(); }
  RenderLazyList& list() const { return static_cast<RenderLazyList&>(*renderObject()); }
  std::map<int, std::unique_ptr<Element>> items_;
};

std::unique_ptr<Element> LazyListView::createElement() const { return std::make_unique<LazyListElement>(shared_from_this()); }

class ListViewState final : public ScrollableState<ListView> {
  ViewPtr buildViewport(BuildContext&, const std::shared_ptr<ScrollPosition>& p) override {
    return std::make_shared<LazyListView>(view().args(), p);
  }
};

}  // namespace

ViewPtr ScrollNotificationListener::build(BuildContext& context) const {
  auto* above = context.read<ListenerScope>();
  auto node = std::make_shared<ListenerNode>(ListenerNode{above ? above->node() : nullptr, a_.onNotification,
                                                          scrollDepthAt(context)});
  return std::make_shared<ListenerScope>(std::move(node), a_.child);
}

std::unique_ptr<State> SingleChildScrollView::createState() const { return std::make_unique<SingleChildScrollState>(); }
std::unique_ptr<State> ListView::createState() const { return std::make_unique<ListViewState>(); }

void ensureVisible(BuildContext& context, double alignment) {
  auto* scope = context.read<ScrollableScope>();
  RenderBox* target = context.findRenderObject();
  RenderBox* viewport = scope ? scope->viewport() : nullptr;
  if (!target || !viewport || !target->hasSize()) return;
  ScrollPosition& p = scope->position();
  bool vertical = p.axis() == Axis::vertical;
  Rect r = target->transformTo(viewport).applyRect(Rect::fromOffsetSize({}, target->size()));
  double start = (vertical ? r.top : r.left) + p.pixels();
  double extent = vertical ? r.height() : r.width();
  p.jumpTo(start - alignment * (p.viewportDimension() - extent));
}

}  // namespace corvane::ui
