#include "ui/widgets/navigator.h"

#include <optional>
#include <stdexcept>

#include "ui/widgets/overlay.h"
#include "ui/widgets/view_binding.h"

namespace corvane::ui {
namespace {

// Tells the views of a route which route they are in; they rebuild when
// it becomes or stops being current.
class RouteScope final : public InheritedNotifier {
 public:
  RouteScope(Route* r, ViewPtr child) : InheritedNotifier(r, std::move(child)), route_(r) {}
  Route* route() const { return route_; }

 private:
  Route* route_;
};

class NavigatorScope final : public InheritedView {
 public:
  NavigatorScope(NavigatorState* n, ViewPtr child) : InheritedView(std::move(child)), nav_(n) {}
  NavigatorState* navigator() const { return nav_; }
  bool updateShouldNotify(const InheritedView& old) const override {
    return static_cast<const NavigatorScope&>(old).nav_ != nav_;
  }

 private:
  NavigatorState* nav_;
};

class PopScopeState final : public ViewState<PopScope> {
 public:
  ViewPtr build(BuildContext& ctx) override {
    Route* r = Route::of(ctx);
    if (r != route_) {
      unregister();
      route_ = r;
      if (route_) {
        route_->canPopChecks.push_back(registration_->guard([this] { return view().args().canPop; }, true));
        route_->onPopInvoked.push_back(registration_->guard([this](bool did) {
          if (view().args().onPopInvoked) view().args().onPopInvoked(did);
        }));
      }
    }
    return view().args().child;
  }
  void dispose() override { unregister(); }

 private:
  // The callbacks left on a route answer as if this view were gone once it
  // moves to another route or is disposed.
  void unregister() { registration_.emplace(); }
  Route* route_ = nullptr;
  std::optional<Lifetime> registration_{std::in_place};
};

class RouteCurrentObserverState final : public ViewState<RouteCurrentObserver> {
 public:
  ViewPtr build(BuildContext& ctx) override {
    Route* r = Route::of(ctx);
    if (r != route_) {
      route_ = r;
      current_ = r && r->isCurrent();
      sub_ = r ? ListenerSubscription(*r, [this] { check(); }) : ListenerSubscription();
    }
    return view().args().child;
  }

 private:
  void check() {
    bool now = route_ && route_->isCurrent();
    if (now == current_) return;
    current_ = now;
    if (view().args().onCurrentChanged) view().args().onCurrentChanged(now);
  }
  Route* route_ = nullptr;
  bool current_ = false;
  ListenerSubscription sub_;
};

}  // namespace

std::unique_ptr<State> RouteCurrentObserver::createState() const { return std::make_unique<RouteCurrentObserverState>(); }

Route::~Route() {
  if (!done_.future().isComplete()) done_.complete(std::any{});
}

bool Route::isCurrent() const { return navigator_ && !navigator_->routes().empty() && navigator_->routes().back().get() == this; }

Route* Route::of(BuildContext& context) {
  auto* s = context.dependOn<RouteScope>();
  return s ? s->route() : nullptr;
}

ViewPtr DialogRoute::buildPage(BuildContext& context) {
  BoxDecoration barrier;
  barrier.color = a_.barrierColor;
  bool dismissible = a_.barrierDismissible;
  NavigatorState* nav = navigator();
  ViewPtr tint = make<DecoratedBox>({.decoration = barrier});
  if (a_.barrierLabel) {
    SemanticsProperties p;
    p.label = a_.barrierLabel;
    tint = make<Semantics>({.properties = p, .child = tint});
  }
  return make<Stack>({.fit = StackFit::expand, .children = {
      make<GestureDetector>({.onTap = [nav, dismissible] { if (dismissible && nav) nav->maybePop(); },
                             .behavior = HitTestBehavior::opaque,
                             .child = tint}),
      // Taps on the dialog itself do not reach the barrier.
      make<Center>({.child = make<GestureDetector>({.onTap = [] {}, .behavior = HitTestBehavior::opaque, .child = a_.builder(context)})}),
  }});
}

NavigatorState& Navigator::of(BuildContext& context) {
  auto* s = context.read<NavigatorScope>();
  if (!s) throw std::logic_error("no navigator above this view");
  return *s->navigator();
}

std::unique_ptr<State> Navigator::createState() const { return std::make_unique<NavigatorState>(); }
std::unique_ptr<State> PopScope::createState() const { return std::make_unique<PopScopeState>(); }

void NavigatorState::initState() {
  auto home = view().args().home;
  auto first = std::make_shared<PageRoute>([home](BuildContext&) { return home; });
  first->navigator_ = this;
  routes_.push_back(first);
  first->wasCurrent_ = true;
}

void NavigatorState::dispose() {
  for (auto& r : routes_) r->navigator_ = nullptr;
  routes_.clear();
}

Future<std::any> NavigatorState::push(std::shared_ptr<Route> route) {
  route->navigator_ = this;
  routes_.push_back(route);
  routesChanged();
  // The new route takes the focus once it is built.
  if (auto* b = ViewBinding::instanceOrNull()) {
    b->addPostFrameCallback([weak = std::weak_ptr<Route>(route)] {
      if (auto r = weak.lock(); r && r->isCurrent()) r->scope_.requestFocus();
    });
  }
  return route->popped();
}

void NavigatorState::pop(std::any result) {
  if (!canPop()) return;
  auto route = routes_.back();
  routes_.pop_back();
  route->navigator_ = nullptr;
  for (auto& fn : route->onPopInvoked) fn(true);
  // The popped route hears that it is no longer current, before the one below hears that it is.
  if (route->wasCurrent_) {
    route->wasCurrent_ = false;
    route->notifyListeners();
  }
  routesChanged();
  if (!route->done_.future().isComplete()) route->done_.complete(std::move(result));
}

bool NavigatorState::maybePop() {
  if (!canPop()) return false;
  auto route = routes_.back();
  for (auto& check : route->canPopChecks)
    if (!check()) {
      for (auto& fn : route->onPopInvoked) fn(false);
      return false;
    }
  pop();
  return true;
}

void NavigatorState::popUntilFirst() {
  while (canPop()) pop();
}

void NavigatorState::routesChanged() {
  for (auto& r : routes_) {
    bool now = r->isCurrent();
    if (now != r->wasCurrent_) {
      r->wasCurrent_ = now;
      r->notifyListeners();
    }
  }
  setState();
}

ViewPtr NavigatorState::build(BuildContext&) {
  // Routes under the last opaque one keep their state but are not shown.
  size_t from = 0;
  for (size_t i = routes_.size(); i-- > 0;)
    if (routes_[i]->opaque()) {
      from = i;
      break;
    }
  std::vector<ViewPtr> pages;
  for (size_t i = 0; i < routes_.size(); ++i) {
    Route* r = routes_[i].get();
    bool top = i + 1 == routes_.size();
    ViewPtr page = make<Builder>({.builder = [r](BuildContext& c) { return r->buildPage(c); }});
    page = make<FocusScope>({.focusNode = &r->scope_,
                        .onKeyEvent = [this, r](FocusNode&, const KeyEvent& e) {
                          if (e.kind == KeyEventKind::down && e.logical == LogicalKey::escape() && r->isCurrent() &&
                              r->dismissible()) {
                            maybePop();
                            return KeyEventResult::handled;
                          }
                          return KeyEventResult::ignored;
                        },
                        .child = std::make_shared<RouteScope>(r, page)});
    // Routes below the top one take no pointer input.
    pages.push_back(make<IgnorePointer>({.ignoring = !top,
                                         .child = make<Offstage>({.offstage = i < from, .child = page}),
                                         .key = Key(std::to_string(reinterpret_cast<uintptr_t>(r)))}));
  }
  // Menus, tooltips and other overlay entries of every route go above the routes.
  return std::make_shared<NavigatorScope>(this, make<Overlay>({.child = make<Stack>({.fit = StackFit::expand, .children = pages})}));
}

Future<std::any> showDialog(BuildContext& context, std::function<ViewPtr(BuildContext&)> builder, bool barrierDismissible) {
  return Navigator::of(context).push(std::make_shared<DialogRoute>(DialogRoute::Args{std::move(builder), barrierDismissible}));
}

}  // namespace corvane::ui
