#include "ui/widgets/overlay_portal.h"

#include "ui/rendering/pipeline_owner.h"

#include <set>
#include <stdexcept>

namespace corvane::ui {

// What the overlay child knows of its portal; the portal clears it when it
// goes away, so that a late build or layout finds nothing instead of a
// dangling element.
struct PortalLink {
  Element* portal = nullptr;
  std::function<ViewPtr(BuildContext&)> builder;
};

namespace {

// The root of an overlay child: lookups below it go on at the portal.
class PortalBridge final : public InheritedView {
 public:
  PortalBridge(std::shared_ptr<PortalLink> link, ViewPtr child) : InheritedView(std::move(child)), link_(std::move(link)) {}
  const std::shared_ptr<PortalLink>& link() const { return link_; }
  bool updateShouldNotify(const InheritedView& old) const override { return static_cast<const PortalBridge&>(old).link_ != link_; }
  std::unique_ptr<Element> createElement() const override;

 private:
  std::shared_ptr<PortalLink> link_;
};

class PortalBridgeElement final : public InheritedElement {
 public:
  using InheritedElement::InheritedElement;
  Element* lookupParent() const override {
    Element* p = static_cast<const PortalBridge&>(view()).link()->portal;
    return p ? p : parent();
  }
};

std::unique_ptr<Element> PortalBridge::createElement() const { return std::make_unique<PortalBridgeElement>(shared_from_this()); }

}  // namespace

void RenderPortalFollower::configure(std::shared_ptr<PortalLink> link, PortalFollowerArgs::ConstraintsFn c,
                                     PortalFollowerArgs::PositionFn p) {
  link_ = std::move(link);
  constraintsFn_ = std::move(c);
  positionFn_ = std::move(p);
  markNeedsLayout();
}

void RenderPortalFollower::paint(Canvas& canvas, Offset offset) {
  // The portal's box may have moved since layout (a scroll, say).
  place();
  paintChildren(canvas, offset);
}

void RenderPortalFollower::performLayout() {
  // Where it paints follows the portal's box, which may move in another layer.
  if (owner()) owner()->addFollower(this);
  Size s = constraints().biggest();
  setSize(s);
  if (RenderBox* c = child()) {
    c->layout(constraintsFn_ ? constraintsFn_(s) : BoxConstraints::loose(s));
    place();
  }
}

void RenderPortalFollower::place() {
  RenderBox* c = child();
  if (!c || !c->hasSize()) return;
  Rect a = anchorRect();
  Offset at = positionFn_ ? positionFn_(a, size(), c->size()) : a.topLeft();
  if (!(at == c->offset())) c->setOffset(at);
}

// The portal's box in this box's coordinates, through their nearest common
// ancestor (whose own place does not matter).
Rect RenderPortalFollower::anchorRect() {
  RenderBox* a = link_ && link_->portal ? link_->portal->findRenderObject() : nullptr;
  if (!a || !a->hasSize()) return last_;
  std::set<const RenderBox*> mine;
  for (const RenderBox* b = this; b; b = b->parent()) mine.insert(b);
  const RenderBox* common = a;
  while (common && !mine.count(common)) common = common->parent();
  if (!common) return last_;
  Rect r = a->transformTo(common).applyRect(Rect::fromOffsetSize({}, a->size()));
  Transform2D me = transformTo(common);
  last_ = r.shift({-me.tx, -me.ty});
  return last_;
}

class OverlayPortalState final : public ViewState<OverlayPortal> {
 public:
  void initState() override { attach(view().args().controller); }
  void didUpdate(const OverlayPortal& old) override {
    if (old.args().controller != view().args().controller) {
      if (controller_) controller_->portal_ = nullptr;
      controller_ = nullptr;
      attach(view().args().controller);
    }
  }
  void dispose() override {
    link_->portal = nullptr;
    removeEntry();
    if (controller_) controller_->portal_ = nullptr;
    controller_ = nullptr;
  }
  ViewPtr build(BuildContext& ctx) override {
    auto* self = dynamic_cast<Element*>(&ctx);
    link_->portal = self;
    link_->builder = view().args().overlayChildBuilder;
    if (entry_) entry_->markNeedsBuild();  // the builder may have changed
    try {
      sync();
    } catch (const std::logic_error& e) {
      // Shown before it was built, where no overlay is: the child still shows.
      self->reportBuildFailure(e);
    }
    return view().args().child ? view().args().child : SizedBox::shrink();
  }
  // Inserts or removes the overlay entry to match the controller (once built).
  void sync() {
    if (!link_->portal) return;
    bool want = controller_ && controller_->showing_;
    if (want && !entry_) {
      auto link = link_;
      entry_ = std::make_shared<OverlayEntry>([link](BuildContext&) -> ViewPtr {
        return std::make_shared<PortalBridge>(link, make<Builder>({.builder = [link](BuildContext& c) -> ViewPtr {
                                                return link->portal && link->builder ? link->builder(c) : nullptr;
                                              }}));
      });
      Overlay::of(context()).insert(entry_);
    } else if (!want) {
      removeEntry();
    }
  }
  void detachController() { controller_ = nullptr; }

 private:
  void attach(OverlayPortalController* c) {
    if (!c) return;
    if (c->portal_ && c->portal_ != this) c->portal_->detachController();
    c->portal_ = this;
    controller_ = c;
  }
  void removeEntry() {
    if (entry_) entry_->remove();
    entry_.reset();
  }
  OverlayPortalController* controller_ = nullptr;
  std::shared_ptr<PortalLink> link_ = std::make_shared<PortalLink>();
  std::shared_ptr<OverlayEntry> entry_;
};

OverlayPortalController::~OverlayPortalController() {
  if (portal_) portal_->detachController();
}

void OverlayPortalController::show() {
  if (showing_) return;
  showing_ = true;
  try {
    changed();
  } catch (...) {
    showing_ = false;
    throw;
  }
}

void OverlayPortalController::hide() {
  if (!showing_) return;
  showing_ = false;
  changed();
}

void OverlayPortalController::changed() {
  if (portal_ && portal_->mounted()) portal_->sync();
}

std::unique_ptr<State> OverlayPortal::createState() const { return std::make_unique<OverlayPortalState>(); }

void PortalFollower::applyIn(BuildContext& context, const Args& a, RenderPortalFollower& box) const {
  const auto* bridge = context.read<PortalBridge>();
  box.configure(bridge ? bridge->link() : nullptr, a.constraints, a.position);
}

}  // namespace corvane::ui
