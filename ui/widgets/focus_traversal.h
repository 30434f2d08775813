// The order in which Tab (nextFocus / previousFocus) walks the focusable
// views of a scope. A traversal group sorts what it holds with its policy
// and is walked as one unit in the order of the group around it; without
// a group a scope uses reading order (top, then left). The ordered policy
// puts views with an order value first, lowest first (ties and views
// without a value keep the secondary order).
//
//   make<FocusTraversalGroup>({.policy = std::make_shared<OrderedTraversalPolicy>(), .child = make<Row>({.children = {
//       make<FocusTraversalOrder>({.order = 2, .child = send}),
//       make<FocusTraversalOrder>({.order = 1.5, .child = attach})}})});
#pragma once

#include <memory>
#include <optional>

#include "ui/widgets/focus_scope.h"

namespace corvane::ui {

// One entry of a group while it is sorted: a focusable node or a nested group.
struct TraversalItem {
  FocusNode* node = nullptr;
  Rect rect{};                   // on screen
  std::optional<double> order{};  // of the nearest FocusTraversalOrder above it
  int treeIndex = 0;             // place in the view tree
};

class FocusTraversalPolicy {
 public:
  virtual ~FocusTraversalPolicy() = default;
  // Sorts one group's items into traversal order.
  virtual void sort(std::vector<TraversalItem>& items) const = 0;
};

// Top, then left; ties in view-tree order.
class ReadingOrderTraversalPolicy final : public FocusTraversalPolicy {
 public:
  void sort(std::vector<TraversalItem>& items) const override;
};

// The order of the views in the tree.
class WidgetOrderTraversalPolicy final : public FocusTraversalPolicy {
 public:
  void sort(std::vector<TraversalItem>& items) const override;
};

class OrderedTraversalPolicy final : public FocusTraversalPolicy {
 public:
  explicit OrderedTraversalPolicy(std::shared_ptr<const FocusTraversalPolicy> secondary = nullptr)
      : secondary_(secondary ? std::move(secondary) : std::make_shared<ReadingOrderTraversalPolicy>()) {}
  void sort(std::vector<TraversalItem>& items) const override;

 private:
  std::shared_ptr<const FocusTraversalPolicy> secondary_;
};

class FocusTraversalGroup final : public StatefulView {
 public:
  struct Args {
    std::shared_ptr<const FocusTraversalPolicy> policy{};  // null: reading order
    ViewPtr child{};
    Key key{};
  };
  explicit FocusTraversalGroup(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<State> createState() const override;

 private:
  Args a_;
};

// The order value of the focusable views below it, for an ordered policy.
class FocusTraversalOrder final : public InheritedView {
 public:
  struct Args {
    double order = 0;
    ViewPtr child{};
    Key key{};
  };
  explicit FocusTraversalOrder(Args a) : InheritedView(a.child, a.key), order_(a.order) {}
  double order() const { return order_; }
  bool updateShouldNotify(const InheritedView&) const override { return false; }

 private:
  double order_;
};

// The traversable nodes of `scope` in traversal order.
std::vector<FocusNode*> traversalOrder(FocusScopeNode& scope);

}  // namespace corvane::ui
