#include "ui/widgets/scroll_view.h"

#include <algorithm>
#include <stdexcept>

#include "ui/widgets/implicit_animations.h"
#include "ui/widgets/scrollbar.h"

namespace corvane::ui {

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

ViewportClient viewportClient(const std::shared_ptr<ScrollPosition>& p) {
  return {[p] { return p->pixels(); }, [p](double v) { p->applyViewportDimension(v); },
          [p](double lo, double hi) { return p->applyContentDimensions(lo, hi); }};
}

struct SliverViewportArgs {
  RenderSliverViewport::Config config{};
  std::shared_ptr<ScrollPosition> position{};
  std::vector<ViewPtr> children{};
  Key key{};
};

class SliverViewportView final : public RenderBoxView<SliverViewportArgs, RenderSliverViewport> {
 public:
  using RenderBoxView::RenderBoxView;
  void apply(const Args& a, RenderSliverViewport& box) const override {
    box.configure(a.config);
    box.setClient(viewportClient(a.position));
  }
};

struct ScrollViewportArgs {
  Axis axis = Axis::vertical;
  std::shared_ptr<ScrollPosition> position{};
  bool shrinkWrap = false;
  ViewPtr child{};
  Key key{};
};

class ScrollViewportView final : public RenderBoxView<ScrollViewportArgs, RenderScrollViewport> {
 public:
  using RenderBoxView::RenderBoxView;
  void apply(const Args& a, RenderScrollViewport& box) const override {
    box.configure(a.axis, a.shrinkWrap, a.position->reverse());
    box.setClient(viewportClient(a.position));
  }
};

// Common to scroll views: the position, drags, wheel turns and notifications.
template <class V>
class ScrollableState : public ViewState<V> {
 public:
  void initState() override { attach(); }
  void didUpdate(const V& old) override {
    if (old.args().scroll.controller != scrollArgs().controller) {
      detach();
      attach();
    }
  }
  void dispose() override { detach(); }
  ViewPtr build(BuildContext& ctx) override {
    tickers_.update(ctx);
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
    ViewPtr view = make<Listener>({.onPointerSignal = [pos](const PointerEvent& e) { wheel(pos, e); },
                                   .behavior = HitTestBehavior::opaque,
                                   .child = make<GestureDetector>(std::move(g))});
    if (!ScrollConfiguration::of(ctx).scrollbars) return view;
    // The content stays the first box, where viewportBox() looks for it.
    return make<Scrollbar>({.controller = controller_.get(), .child = view});
  }

  // The deepest scroll view that can still move takes the wheel.
  static void wheel(const std::shared_ptr<ScrollPosition>& pos, const PointerEvent& e) {
    double delta = pos->axis() == Axis::vertical ? e.scrollDelta.dy : e.scrollDelta.dx;
    if (pos->reverse()) delta = -delta;
    if (delta == 0) return;
    double target = std::clamp(pos->pixels() + delta, pos->minScrollExtent(), pos->maxScrollExtent());
    if (target == pos->pixels()) return;
    GestureBinding::instance().claimScroll([pos, target](const PointerEvent&) { pos->jumpTo(target); });
  }

 protected:
  const ScrollArgs& scrollArgs() const { return this->view().args().scroll; }
  virtual ViewPtr buildViewport(BuildContext& ctx, const std::shared_ptr<ScrollPosition>& p) = 0;
  RenderBox* viewportBox() const {
    // The viewport is the box below this state's listener and detector.
    RenderBox* b = this->context().findRenderObject();
    while (b && !dynamic_cast<RenderScrollViewport*>(b) && !dynamic_cast<RenderSliverViewport*>(b)) b = b->child();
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
    position_ = controller_->createScrollPosition(scrollArgs().scrollDirection, scrollArgs().reverse);
    position_->setTickerProvider(&tickers_);
    position_->onScroll = [this](int kind, double delta, bool drag) { notify(ScrollNotificationKind(kind), delta, drag); };
    // A move lays the viewport out again (a lazy list builds what came into sight).
    moved_ = ListenerSubscription(*position_, [this] {
      if (RenderBox* b = viewportBox()) b->markNeedsLayout();
    });
    controller_->attach(position_);
  }
  void detach() {
    if (!position_) return;
    position_->setTickerProvider(nullptr);
    position_->onScroll = nullptr;
    moved_ = {};
    // A controller given from outside may already be gone.
    if (ScrollController* c = controller_.get()) c->detach(position_);
    position_.reset();
  }
  void notify(ScrollNotificationKind kind, double delta, bool drag) {
    ScrollNotification n{kind, position_->pixels(), position_->minScrollExtent(), position_->maxScrollExtent(),
                         position_->viewportDimension(),
                         position_->axisDirection(), delta, drag, 0};
    for (const ListenerNode* l = listeners_.get(); l; l = l->parent.get()) {
      n.depth = depth_ - l->scrollDepth;
      if (l->fn && l->fn(n)) break;
    }
  }
  StateTickers tickers_;
  ListenableRef<ScrollController> controller_;
  std::unique_ptr<ScrollController> own_;
  std::shared_ptr<const ListenerNode> listeners_;
  ListenerSubscription moved_;
  int depth_ = 0;
};

class SingleChildScrollState final : public ScrollableState<SingleChildScrollView> {
  ViewPtr buildViewport(BuildContext&, const std::shared_ptr<ScrollPosition>& p) override {
    return make<ScrollViewportView>({.axis = scrollArgs().scrollDirection,
                                     .position = p,
                                     .shrinkWrap = view().args().shrinkWrap,
                                     .child = view().args().child});
  }
};

// --- lists and slivers

class ListViewState final : public ScrollableState<ListView> {
  ViewPtr buildViewport(BuildContext&, const std::shared_ptr<ScrollPosition>& p) override {
    const ListView::Args& a = view().args();
    auto list = make<SliverList>(
        {.itemCount = a.itemCount, .itemBuilder = a.itemBuilder, .keepAlive = a.keepAlive, .findChildIndex = a.findChildIndex});
    return make<SliverViewportView>({.config = {.axis = a.scroll.scrollDirection,
                                                .reverse = a.scroll.reverse,
                                                .cacheExtent = a.cacheExtent},
                                     .position = p,
                                     .children = {list}});
  }
};

class CustomScrollState final : public ScrollableState<CustomScrollView> {
  ViewPtr buildViewport(BuildContext&, const std::shared_ptr<ScrollPosition>& p) override {
    const CustomScrollView::Args& a = view().args();
    int center = 0;
    if (!a.center.isNull()) {
      auto it = std::find_if(a.slivers.begin(), a.slivers.end(), [&](const ViewPtr& s) { return s && s->key() == a.center; });
      if (it == a.slivers.end()) throw std::invalid_argument("CustomScrollView: no sliver has the centre key");
      center = static_cast<int>(it - a.slivers.begin());
    }
    return make<SliverViewportView>({.config = {.axis = a.scroll.scrollDirection,
                                                .reverse = a.scroll.reverse,
                                                .cacheExtent = a.cacheExtent,
                                                .center = center},
                                     .position = p,
                                     .children = a.slivers});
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
std::unique_ptr<State> CustomScrollView::createState() const { return std::make_unique<CustomScrollState>(); }

ScrollBehavior ScrollConfiguration::of(BuildContext& context) {
  const ScrollConfiguration* c = context.dependOn<ScrollConfiguration>();
  return c ? c->behavior_ : ScrollBehavior{};
}

ScrollPosition* scrollPositionOf(const BuildContext& context) {
  auto* scope = context.read<ScrollableScope>();
  return scope ? &scope->position() : nullptr;
}

RenderBox* scrollViewportOf(const BuildContext& context) {
  auto* scope = context.read<ScrollableScope>();
  return scope ? scope->viewport() : nullptr;
}

void ensureVisible(BuildContext& context, double alignment) {
  auto* scope = context.read<ScrollableScope>();
  RenderBox* target = context.findRenderObject();
  RenderBox* viewport = scope ? scope->viewport() : nullptr;
  if (!target || !viewport || !target->hasSize()) return;
  ScrollPosition& p = scope->position();
  bool vertical = p.axis() == Axis::vertical;
  Rect r = target->transformTo(viewport).applyRect(Rect::fromOffsetSize({}, target->size()));
  double extent = vertical ? r.height() : r.width();
  // The view's leading edge in scroll space: a reversed view leads at the bottom (right).
  double lead = p.reverse() ? p.viewportDimension() - (vertical ? r.bottom : r.right) : (vertical ? r.top : r.left);
  p.jumpTo(p.pixels() + lead - alignment * (p.viewportDimension() - extent));
}

}  // namespace corvane::ui
