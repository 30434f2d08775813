#include "ui/semantics/semantics_node.h"

#include <algorithm>
#include <set>

namespace corvane::ui {

namespace {
std::map<std::pair<std::string, std::string>, int32_t>& actionIds() {
  static std::map<std::pair<std::string, std::string>, int32_t> ids;
  return ids;
}
}  // namespace

int32_t CustomSemanticsAction::id() const {
  auto& ids = actionIds();
  auto [it, added] = ids.try_emplace({label, hint}, int32_t(ids.size()));
  return it->second;
}

std::optional<CustomSemanticsAction> CustomSemanticsAction::forId(int32_t id) {
  for (const auto& [k, v] : actionIds()) {
    if (v == id) return CustomSemanticsAction{k.first, k.second};
  }
  return std::nullopt;
}

void SemanticsNode::setChildren(std::vector<SemanticsNode*> children) {
  children_ = std::move(children);
  data_.childrenInTraversalOrder.clear();
  for (SemanticsNode* c : children_) {
    c->parent_ = this;
    data_.childrenInTraversalOrder.push_back(c->id());
  }
  data_.childrenInHitTestOrder.assign(data_.childrenInTraversalOrder.rbegin(), data_.childrenInTraversalOrder.rend());
}

SemanticsOwner::~SemanticsOwner() {
  for (auto& [id, n] : nodes_) n->owner_ = nullptr;
}

SemanticsNode& SemanticsOwner::obtain(int32_t id) {
  auto& slot = nodes_[id];
  if (!slot) {
    slot = std::make_unique<SemanticsNode>(id);
    slot->owner_ = this;
    slot->data_.id = id;
  }
  return *slot;
}

SemanticsNode* SemanticsOwner::node(int32_t id) const {
  auto it = nodes_.find(id);
  return it == nodes_.end() ? nullptr : it->second.get();
}

void SemanticsOwner::retainOnly(const std::vector<int32_t>& keep) {
  std::set<int32_t> k(keep.begin(), keep.end());
  for (auto it = nodes_.begin(); it != nodes_.end();) {
    if (k.count(it->first)) {
      ++it;
    } else {
      it->second->owner_ = nullptr;
      it = nodes_.erase(it);
    }
  }
}

bool SemanticsOwner::performAction(int32_t id, SemanticsAction action) {
  SemanticsNode* n = node(id);
  if (!n) return false;
  auto it = n->actionHandlers.find(bit(action));
  if (it == n->actionHandlers.end() || !it->second) return false;
  it->second();
  return true;
}

std::vector<const SemanticsNode*> SemanticsOwner::walk() const {
  std::vector<const SemanticsNode*> out;
  std::vector<const SemanticsNode*> stack;
  if (const SemanticsNode* r = rootNode()) stack.push_back(r);
  while (!stack.empty()) {
    const SemanticsNode* n = stack.back();
    stack.pop_back();
    out.push_back(n);
    for (auto it = n->children().rbegin(); it != n->children().rend(); ++it) stack.push_back(*it);
  }
  return out;
}

}  // namespace corvane::ui
