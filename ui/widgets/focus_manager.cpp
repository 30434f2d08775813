#include "ui/widgets/focus_manager.h"

#include <algorithm>
#include <stdexcept>

#include "ui/widgets/framework.h"

namespace corvane::ui {
namespace {

FocusManager* g_focus = nullptr;

bool isAncestorOrSelf(const FocusNode* ancestor, const FocusNode* node) {
  for (const FocusNode* n = node; n; n = n->parent())
    if (n == ancestor) return true;
  return false;
}

}  // namespace

FocusNode::~FocusNode() { detach(); }

FocusScopeNode* FocusNode::enclosingScope() const {
  for (FocusNode* n = parent_; n; n = n->parent_)
    if (n->isScope()) return static_cast<FocusScopeNode*>(n);
  return nullptr;
}

bool FocusNode::focusable() const {
  auto* m = FocusManager::instanceOrNull();
  if (!m || !canRequestFocus) return false;
  if (this != &m->rootScope() && !parent_) return false;
  for (FocusNode* n = parent_; n; n = n->parent_)
    if (!n->descendantsAreFocusable) return false;
  return true;
}

bool FocusNode::hasPrimaryFocus() const {
  auto* m = FocusManager::instanceOrNull();
  return m && m->primary_ == this;
}

bool FocusNode::hasFocus() const {
  auto* m = FocusManager::instanceOrNull();
  return m && m->primary_ && isAncestorOrSelf(this, m->primary_);
}

void FocusNode::requestFocus() {
  if (focusable()) FocusManager::instance().setPrimary(this);
}

void FocusNode::unfocus() {
  if (!hasFocus()) return;
  FocusScopeNode* scope = enclosingScope();
  if (!scope) return;
  auto& h = scope->history_;
  h.erase(std::remove_if(h.begin(), h.end(), [&](FocusNode* n) { return isAncestorOrSelf(this, n); }), h.end());
  FocusManager::instance().setPrimary(scope);
}

bool FocusNode::nextFocus() { return moveFocus(+1); }

bool FocusNode::previousFocus() { return moveFocus(-1); }

void FocusNode::attach(FocusNode* parent, Element* context) {
  context_ = context;
  if (parent == parent_) return;
  if (parent_) detach();
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
}

void FocusNode::detach() {
  if (auto* m = FocusManager::instanceOrNull()) m->nodeLeaving(*this);
  if (parent_) {
    auto& c = parent_->children_;
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
  }
  // Children left behind wait for their own view to attach them again.
  for (FocusNode* c : children_) c->parent_ = nullptr;
  children_.clear();
  parent_ = nullptr;
  context_ = nullptr;
}

void FocusScopeNode::requestFocus() {
  if (!focusable()) return;
  FocusNode* child = focusedChild();
  if (child && child->focusable()) {
    child->requestFocus();
  } else {
    FocusManager::instance().setPrimary(this);
  }
}

void FocusScopeNode::autofocus(FocusNode& node) {
  if (!focusedChild()) node.requestFocus();
}

FocusManager::FocusManager() : previous_(g_focus) { g_focus = this; }

FocusManager::~FocusManager() {
  primary_ = nullptr;
  g_focus = previous_;
}

FocusManager& FocusManager::instance() {
  if (!g_focus) throw std::logic_error("no focus manager");
  return *g_focus;
}

FocusManager* FocusManager::instanceOrNull() { return g_focus; }

void FocusManager::setPrimary(FocusNode* node) {
  // Each enclosing scope remembers which of its parts holds the focus.
  FocusNode* below = node;
  for (FocusNode* n = node ? node->parent_ : nullptr; n; n = n->parent_) {
    if (!n->isScope()) continue;
    auto& h = static_cast<FocusScopeNode*>(n)->history_;
    h.erase(std::remove(h.begin(), h.end(), below), h.end());
    h.push_back(below);
    below = n;
  }
  if (node == primary_) return;
  std::vector<FocusNode*> changed;
  for (FocusNode* n = primary_; n; n = n->parent_) changed.push_back(n);
  for (FocusNode* n = node; n; n = n->parent_) changed.push_back(n);
  primary_ = node;
  for (FocusNode* n : changed) n->notifyListeners();
  notifyListeners();
}

void FocusManager::nodeLeaving(FocusNode& node) {
  FocusScopeNode* scope = node.enclosingScope();
  std::vector<FocusScopeNode*> scopes;
  for (FocusNode* n = node.parent_; n; n = n->parent_)
    if (n->isScope()) scopes.push_back(static_cast<FocusScopeNode*>(n));
  for (FocusScopeNode* s : scopes) {
    auto& h = s->history_;
    h.erase(std::remove_if(h.begin(), h.end(), [&](FocusNode* n) { return isAncestorOrSelf(&node, n); }), h.end());
  }
  if (!primary_ || !isAncestorOrSelf(&node, primary_)) return;
  // Back to what the scope focused before, else the scope itself.
  while (scope) {
    auto& h = scope->history_;
    while (!h.empty() && !h.back()->focusable()) h.pop_back();
    if (!h.empty()) {
      h.back()->requestFocus();
      return;
    }
    if (scope->focusable()) {
      setPrimary(scope);
      return;
    }
    scope = scope->enclosingScope();
  }
  setPrimary(nullptr);
}

int FocusManager::addEarlyKeyEventHandler(std::function<KeyEventResult(const KeyEvent&)> handler) {
  early_.emplace_back(nextHandler_, std::move(handler));
  return nextHandler_++;
}

void FocusManager::removeEarlyKeyEventHandler(int id) {
  early_.erase(std::remove_if(early_.begin(), early_.end(), [&](auto& e) { return e.first == id; }), early_.end());
}

int FocusManager::addLateKeyEventHandler(std::function<KeyEventResult(const KeyEvent&)> handler) {
  late_.emplace_back(nextHandler_, std::move(handler));
  return nextHandler_++;
}

void FocusManager::removeLateKeyEventHandler(int id) {
  late_.erase(std::remove_if(late_.begin(), late_.end(), [&](auto& e) { return e.first == id; }), late_.end());
}

bool FocusManager::handleKeyEvent(const KeyEvent& e) {
  keyboard_.handleKeyEvent(e);
  setHighlightMode(FocusHighlightMode::keyboard);
  if (dispatchKeyEvent(e)) return true;
  auto late = late_;
  for (auto& [id, fn] : late) {
    if (fn(e) == KeyEventResult::handled) return true;
  }
  return false;
}

bool FocusManager::dispatchKeyEvent(const KeyEvent& e) {
  auto early = early_;
  for (auto& [id, fn] : early) {
    KeyEventResult r = fn(e);
    if (r == KeyEventResult::handled) return true;
    if (r == KeyEventResult::skipRemainingHandlers) return false;
  }
  // Walk a copy of the path: a handler may move the focus.
  std::vector<FocusNode*> path;
  for (FocusNode* n = primary_; n; n = n->parent_) path.push_back(n);
  for (FocusNode* n : path) {
    if (!n->onKeyEvent) continue;
    KeyEventResult r = n->onKeyEvent(*n, e);
    if (r == KeyEventResult::handled) return true;
    if (r == KeyEventResult::skipRemainingHandlers) return false;
  }
  return false;
}

void FocusManager::notePointerDown() { setHighlightMode(FocusHighlightMode::pointer); }

void FocusManager::setHighlightMode(FocusHighlightMode m) {
  if (m == highlightMode_) return;
  highlightMode_ = m;
  if (onHighlightModeChanged) onHighlightModeChanged();
}

}  // namespace corvane::ui
