// The semantics tree: one SemanticsNode per accessible element, owned by a
// SemanticsOwner (node 0 is the root). The rendering layer rebuilds the tree
// from the render boxes after each layout and sends the changed nodes.
//
//   const SemanticsNode* root = owner.rootNode();
//   for (const SemanticsNode* c : root->children()) ... c->data().label ...
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/semantics/semantics_update.h"

namespace corvane::ui {

class SemanticsOwner;

// An accessibility action a screen names itself ("Reply", "Delete").
struct CustomSemanticsAction {
  std::string label;
  std::string hint;
  // A process-wide id per distinct (label, hint).
  int32_t id() const;
  // The action registered under `id`, if any.
  static std::optional<CustomSemanticsAction> forId(int32_t id);
  bool operator==(const CustomSemanticsAction&) const = default;
};

class SemanticsNode {
 public:
  explicit SemanticsNode(int32_t id) : id_(id) {}
  int32_t id() const { return id_; }
  // The node as the engine sees it (children lists included).
  const SemanticsNodeUpdate& data() const { return data_; }
  SemanticsNodeUpdate& mutableData() { return data_; }
  const std::vector<SemanticsNode*>& children() const { return children_; }
  SemanticsNode* parent() const { return parent_; }
  bool mergeAllDescendantsIntoThisNode() const { return mergeAll_; }
  // Overlay re-parenting: a node with a traversal child identifier is read
  // under the node whose traversal parent identifier matches.
  const std::optional<std::string>& traversalParentIdentifier() const { return traversalParent_; }
  const std::optional<std::string>& traversalChildIdentifier() const { return traversalChild_; }
  // The owner while the node is part of a tree; null once dropped.
  SemanticsOwner* owner() const { return owner_; }
  bool attached() const { return owner_ != nullptr; }
  bool hasFlag(SemanticsFlag f) const { return (data_.flags & bit(f)) != 0; }
  bool hasAction(SemanticsAction a) const { return (data_.actions & bit(a)) != 0; }

  // Tree building (rendering layer and tests).
  void setChildren(std::vector<SemanticsNode*> children);
  void setMergeAll(bool v) { mergeAll_ = v; }
  void setTraversalIdentifiers(std::optional<std::string> parent, std::optional<std::string> child) {
    traversalParent_ = std::move(parent);
    traversalChild_ = std::move(child);
  }
  // Handlers of the node's actions (tap, custom actions by id).
  std::map<uint64_t, std::function<void()>> actionHandlers;
  std::map<int32_t, std::function<void()>> customActionHandlers;

 private:
  friend class SemanticsOwner;
  int32_t id_;
  SemanticsNodeUpdate data_;
  std::vector<SemanticsNode*> children_;
  SemanticsNode* parent_ = nullptr;
  bool mergeAll_ = false;
  std::optional<std::string> traversalParent_, traversalChild_;
  SemanticsOwner* owner_ = nullptr;
};

class SemanticsOwner {
 public:
  SemanticsOwner() = default;
  SemanticsOwner(const SemanticsOwner&) = delete;
  SemanticsOwner& operator=(const SemanticsOwner&) = delete;
  ~SemanticsOwner();
  // The node of `id`, created attached when missing.
  SemanticsNode& obtain(int32_t id);
  SemanticsNode* node(int32_t id) const;
  SemanticsNode* rootNode() const { return node(0); }
  // Detaches and frees every node not in `keep`.
  void retainOnly(const std::vector<int32_t>& keep);
  // Runs the handler of `action` on node `id`; false when there is none.
  bool performAction(int32_t id, SemanticsAction action);
  // Every node in depth-first order from the root.
  std::vector<const SemanticsNode*> walk() const;

 private:
  std::map<int32_t, std::unique_ptr<SemanticsNode>> nodes_;
};

}  // namespace corvane::ui
