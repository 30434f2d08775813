// Routes stacked by a navigator: push returns a future of the route's
// result, pop completes it. Modal routes (dialogs) sit on a barrier that
// blocks the routes below, take the focus into their own scope (given back
// when they close) and close on Escape or a barrier tap when dismissible.
// A pop scope inside a route can refuse a maybe-pop. A navigator holds an
// overlay above its routes.
//
//   Future<std::any> r = Navigator::of(ctx).push(std::make_shared<DialogRoute>(DialogRoute::Args{.builder = body}));
//   Navigator::of(ctx).pop(std::any(true));
#pragma once

#include <any>
#include <memory>
#include <optional>
#include <string>

#include "ui/foundation/future.h"
#include "ui/widgets/focus_scope.h"
#include "ui/widgets/gesture_detector.h"

namespace corvane::ui {

class NavigatorState;

// Notifies its listeners when it becomes or stops being the top route.
class Route : public ChangeNotifier {
 public:
  ~Route() override;
  virtual ViewPtr buildPage(BuildContext& context) = 0;
  // True: routes below are not shown (a full page).
  virtual bool opaque() const { return true; }
  // True: Escape pops it while it is the top route (dismissible dialogs).
  virtual bool dismissible() const { return false; }
  bool isCurrent() const;
  bool isActive() const { return navigator_ != nullptr; }
  NavigatorState* navigator() const { return navigator_; }
  Future<std::any> popped() const { return done_.future(); }
  // The route around `context` (null outside any).
  static Route* of(BuildContext& context);

  // Pop scopes: all must allow a maybe-pop.
  std::vector<std::function<bool()>> canPopChecks;
  std::vector<std::function<void(bool didPop)>> onPopInvoked;

 private:
  friend class NavigatorState;
  NavigatorState* navigator_ = nullptr;
  Completer<std::any> done_;
  FocusScopeNode scope_{"route"};
  bool wasCurrent_ = false;
};

class PageRoute final : public Route {
 public:
  explicit PageRoute(std::function<ViewPtr(BuildContext&)> builder) : builder_(std::move(builder)) {}
  ViewPtr buildPage(BuildContext& context) override { return builder_(context); }

 private:
  std::function<ViewPtr(BuildContext&)> builder_;
};

// A modal route on a barrier, shown without a transition.
class DialogRoute final : public Route {
 public:
  struct Args {
    std::function<ViewPtr(BuildContext&)> builder{};
    bool barrierDismissible = true;
    Color barrierColor = Color(0x8A000000);
    // What screen readers call the barrier (none: it is not read out).
    std::optional<std::string> barrierLabel{};
  };
  explicit DialogRoute(Args a) : a_(std::move(a)) {}
  ViewPtr buildPage(BuildContext& context) override;
  bool opaque() const override { return false; }
  bool dismissible() const override { return a_.barrierDismissible; }

 private:
  Args a_;
};

class Navigator final : public StatefulView {
 public:
  struct Args {
    ViewPtr home{};
    Key key{};
  };
  explicit Navigator(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<State> createState() const override;
  // The nearest navigator above `context`; throws std::logic_error when none.
  static NavigatorState& of(BuildContext& context);

 private:
  Args a_;
};

class NavigatorState final : public ViewState<Navigator> {
 public:
  Future<std::any> push(std::shared_ptr<Route> route);
  // Closes the top route with `result` (not the first one).
  void pop(std::any result = {});
  // Pops unless a pop scope of the top route refuses; true when popped.
  bool maybePop();
  bool canPop() const { return routes_.size() > 1; }
  void popUntilFirst();
  const std::vector<std::shared_ptr<Route>>& routes() const { return routes_; }

  void initState() override;
  void dispose() override;
  ViewPtr build(BuildContext& context) override;

 private:
  void routesChanged();
  std::vector<std::shared_ptr<Route>> routes_;
};

// Lets the route around it be popped only while `canPop`.
class PopScope final : public StatefulView {
 public:
  struct Args {
    bool canPop = true;
    std::function<void(bool didPop)> onPopInvoked{};
    ViewPtr child{};
    Key key{};
  };
  explicit PopScope(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<State> createState() const override;

 private:
  Args a_;
};

// Tells `onCurrentChanged` each time the route around it becomes or stops
// being the top route (a route pushed over it, popped from above it, or its
// own pop), at once. Nothing is told when it is built.
class RouteCurrentObserver final : public StatefulView {
 public:
  struct Args {
    std::function<void(bool isCurrent)> onCurrentChanged{};
    ViewPtr child{};
    Key key{};
  };
  explicit RouteCurrentObserver(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<State> createState() const override;

 private:
  Args a_;
};

// Pushes a dialog route on the nearest navigator.
Future<std::any> showDialog(BuildContext& context, std::function<ViewPtr(BuildContext&)> builder,
                            bool barrierDismissible = true);

}  // namespace corvane::ui
