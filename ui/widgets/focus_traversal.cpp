#include "ui/widgets/focus_traversal.h"

#include <algorithm>
#include <map>

namespace corvane::ui {
namespace {

Rect screenRect(const FocusNode& n) {
  RenderBox* b = n.context() ? n.context()->findRenderObject() : nullptr;
  return b && b->hasSize() ? b->globalRect() : Rect{};
}

bool isGroup(const FocusNode& n) { return n.traversalPolicy && !n.isScope(); }

bool traversable(const FocusNode& n) { return !n.isScope() && !n.skipTraversal && n.focusable(); }

// Places of the nodes' elements in the view tree below `top`.
std::map<const Element*, int> treeIndices(const Element* top) {
  std::map<const Element*, int> out;
  int next = 0;
  std::function<void(const Element&)> walk = [&](const Element& e) {
    out[&e] = next++;
    e.visitChildren(walk);
  };
  if (top) walk(*top);
  return out;
}

const Element* treeTop(const FocusScopeNode& scope) {
  if (scope.context()) return scope.context();
  // The root scope has no view: climb from any node that has one.
  std::function<const Element*(const FocusNode&)> find = [&](const FocusNode& n) -> const Element* {
    if (n.context()) return n.context();
    for (const FocusNode* c : n.children())
      if (const Element* e = find(*c)) return e;
    return nullptr;
  };
  const Element* e = find(scope);
  while (e && e->parent()) e = e->parent();
  return e;
}

class Collector {
 public:
  explicit Collector(const FocusScopeNode& scope) : tree_(treeIndices(treeTop(scope))) {}

  // The traversable nodes under `group`, sorted by its policy, with nested
  // groups expanded where they sort.
  std::vector<FocusNode*> ordered(const FocusNode& group) {
    std::vector<TraversalItem> items;
    gather(group, items);
    static const ReadingOrderTraversalPolicy kReading;
    (group.traversalPolicy ? *group.traversalPolicy : kReading).sort(items);
    std::vector<FocusNode*> out;
    for (const TraversalItem& i : items) {
      if (!isGroup(*i.node)) {
        out.push_back(i.node);
        continue;
      }
      std::vector<FocusNode*> inner = ordered(*i.node);
      out.insert(out.end(), inner.begin(), inner.end());
    }
    return out;
  }

 private:
  void gather(const FocusNode& n, std::vector<TraversalItem>& items) {
    if (!n.descendantsAreFocusable || !n.descendantsAreTraversable) return;
    for (FocusNode* c : n.children()) {
      if (isGroup(*c)) {
        items.push_back(item(*c));
        continue;
      }
      if (traversable(*c)) items.push_back(item(*c));
      gather(*c, items);
    }
  }
  TraversalItem item(FocusNode& n) {
    TraversalItem i{&n, screenRect(n), std::nullopt, 0};
    if (const Element* e = n.context()) {
      if (auto* o = e->read<FocusTraversalOrder>()) i.order = o->order();
      auto it = tree_.find(e);
      if (it != tree_.end()) i.treeIndex = it->second;
    }
    return i;
  }
  std::map<const Element*, int> tree_;
};

bool isAncestorOf(const FocusNode& ancestor, const FocusNode* n) {
  for (n = n ? n->parent() : nullptr; n; n = n->parent())
    if (n == &ancestor) return true;
  return false;
}

class FocusTraversalGroupState final : public ViewState<FocusTraversalGroup> {
 public:
  ViewPtr build(BuildContext&) override {
    node_.traversalPolicy = view().args().policy ? view().args().policy : std::make_shared<ReadingOrderTraversalPolicy>();
    return make<Focus>({.focusNode = &node_, .canRequestFocus = false, .skipTraversal = true, .child = view().args().child});
  }

 private:
  FocusNode node_{"traversal group"};
};

}  // namespace

void WidgetOrderTraversalPolicy::sort(std::vector<TraversalItem>& items) const {
  std::stable_sort(items.begin(), items.end(), [](const TraversalItem& a, const TraversalItem& b) { return a.treeIndex < b.treeIndex; });
}

void ReadingOrderTraversalPolicy::sort(std::vector<TraversalItem>& items) const {
  WidgetOrderTraversalPolicy().sort(items);
  std::stable_sort(items.begin(), items.end(), [](const TraversalItem& a, const TraversalItem& b) {
    return std::pair(a.rect.top, a.rect.left) < std::pair(b.rect.top, b.rect.left);
  });
}

void OrderedTraversalPolicy::sort(std::vector<TraversalItem>& items) const {
  secondary_->sort(items);
  auto unordered = std::stable_partition(items.begin(), items.end(), [](const TraversalItem& i) { return i.order.has_value(); });
  std::stable_sort(items.begin(), unordered, [](const TraversalItem& a, const TraversalItem& b) { return *a.order < *b.order; });
}

std::unique_ptr<State> FocusTraversalGroup::createState() const { return std::make_unique<FocusTraversalGroupState>(); }

std::vector<FocusNode*> traversalOrder(FocusScopeNode& scope) { return Collector(scope).ordered(scope); }

bool FocusNode::moveFocus(int step) {
  FocusScopeNode* scope = isScope() ? static_cast<FocusScopeNode*>(this) : enclosingScope();
  if (!scope) return false;
  std::vector<FocusNode*> nodes = traversalOrder(*scope);
  if (nodes.empty()) return false;
  auto n = static_cast<long>(nodes.size());
  auto it = std::find(nodes.begin(), nodes.end(), this);
  long at = it - nodes.begin();
  if (it == nodes.end()) {
    // From a node that holds traversable ones (a scope, a group, a panel): its first or last.
    std::vector<FocusNode*> inside;
    std::copy_if(nodes.begin(), nodes.end(), std::back_inserter(inside), [&](FocusNode* o) { return isAncestorOf(*this, o); });
    if (!inside.empty()) {
      (step > 0 ? inside.front() : inside.back())->requestFocus();
      return true;
    }
    // Otherwise from where it sits on screen.
    Rect self = screenRect(*this);
    auto place = [](const Rect& r) { return std::pair(r.top, r.left); };
    long before = std::count_if(nodes.begin(), nodes.end(), [&](FocusNode* o) { return place(screenRect(*o)) <= place(self); });
    at = step > 0 ? before - 1 : before;
  }
  nodes[static_cast<size_t>(((at + step) % n + n) % n)]->requestFocus();
  return true;
}

}  // namespace corvane::ui
