#include "ui/widgets/overlay.h"

#include <algorithm>
#include <stdexcept>

namespace corvane::ui {
namespace {

class OverlayScope final : public InheritedView {
 public:
  OverlayScope(OverlayState* s, ViewPtr child) : InheritedView(std::move(child)), state_(s) {}
  OverlayState* state() const { return state_; }
  bool updateShouldNotify(const InheritedView& old) const override { return static_cast<const OverlayScope&>(old).state_ != state_; }

 private:
  OverlayState* state_;
};

// Rebuilds one entry when it asks to.
class EntryView final : public StatefulView {
 public:
  explicit EntryView(std::shared_ptr<OverlayEntry> e, Key k) : StatefulView(std::move(k)), entry_(std::move(e)) {}
  const std::shared_ptr<OverlayEntry>& entry() const { return entry_; }
  std::unique_ptr<State> createState() const override;

 private:
  std::shared_ptr<OverlayEntry> entry_;
};

class EntryState final : public ViewState<EntryView> {
 public:
  ViewPtr build(BuildContext& c) override {
    if (subscribed_ != view().entry().get()) {
      subscribed_ = view().entry().get();
      sub_ = ListenerSubscription(*view().entry(), [this] { setState(); });
    }
    return view().entry()->build(c);
  }

 private:
  OverlayEntry* subscribed_ = nullptr;
  ListenerSubscription sub_;
};

std::unique_ptr<State> EntryView::createState() const { return std::make_unique<EntryState>(); }

class TooltipState final : public ViewState<Tooltip> {
 public:
  ViewPtr build(BuildContext&) override {
    ViewPtr child = view().args().child;
    SemanticsProperties p;
    if (!view().args().excludeFromSemantics) p.tooltip = view().args().message;
    return make<MouseRegion>({.onEnter = [this](const PointerEvent&) { wait(); },
                              .onExit = [this](const PointerEvent&) { hide(); },
                              .opaque = false,
                              .child = make<Semantics>({.properties = p, .child = child})});
  }
  void dispose() override { hide(); }

 private:
  void wait() {
    timer_ = Loop::current().startTimer(view().args().waitDuration, [this] { show(); });
  }
  void show() {
    if (entry_ || !mounted()) return;
    BuildContext& ctx = context();
    RenderBox* box = ctx.findRenderObject();
    if (!box || !box->hasSize()) return;
    Rect at = box->globalRect();
    const auto& a = view().args();
    auto bubble = std::make_shared<TooltipBubble>(a.message, a.maxWidth, a.textStyle);
    entry_ = std::make_shared<OverlayEntry>([at, bubble](BuildContext&) -> ViewPtr {
      // Below the child, never catching the pointer.
      return make<Positioned>({.left = at.left, .top = at.bottom + 4, .child = make<IgnorePointer>({.child = bubble})});
    });
    Overlay::of(ctx).insert(entry_);
  }
  void hide() {
    timer_.cancel();
    if (entry_) entry_->remove();
    entry_.reset();
  }
  Timer timer_;
  std::shared_ptr<OverlayEntry> entry_;
};

}  // namespace

void OverlayEntry::remove() {
  if (overlay_) overlay_->remove(*this);
}

OverlayState& Overlay::of(BuildContext& context) {
  auto* s = context.read<OverlayScope>();
  if (!s) throw std::logic_error("no overlay above this view");
  return *s->state();
}

std::unique_ptr<State> Overlay::createState() const { return std::make_unique<OverlayState>(); }

void OverlayState::insert(std::shared_ptr<OverlayEntry> entry) {
  if (entry->overlay_) entry->remove();
  entry->overlay_ = this;
  entries_.push_back(std::move(entry));
  setState();
}

void OverlayState::remove(OverlayEntry& entry) {
  entry.overlay_ = nullptr;
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](auto& e) { return e.get() == &entry; }), entries_.end());
  setState();
}

void OverlayState::dispose() {
  for (auto& e : entries_) e->overlay_ = nullptr;
  entries_.clear();
}

ViewPtr OverlayState::build(BuildContext&) {
  std::vector<ViewPtr> children{view().args().child ? view().args().child : make<SizedBox>({})};
  for (auto& e : entries_)
    children.push_back(std::make_shared<EntryView>(e, Key(std::to_string(reinterpret_cast<uintptr_t>(e.get())))));
  return std::make_shared<OverlayScope>(this, make<Stack>({.fit = StackFit::expand, .children = children}));
}

ViewPtr TooltipBubble::build(BuildContext&) const {
  BoxDecoration d;
  d.color = Color(0xE6333333);
  d.borderRadius = BorderRadius::circular(4);
  return make<ConstrainedBox>({.constraints = {0, maxWidth_, 0, kInfinity},
                               .child = make<DecoratedBox>({.decoration = d,
                                                            .child = make<Padding>({.padding = EdgeInsets::symmetric(8, 4),
                                                                                    .child = text(message_, style_)})})});
}

std::unique_ptr<State> Tooltip::createState() const { return std::make_unique<TooltipState>(); }

}  // namespace corvane::ui
