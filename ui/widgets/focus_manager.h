// Keyboard focus: a tree of focus nodes (scopes group them and remember
// what was focused in them), one primary focus, and the manager that sends
// key events to it. A key event goes to the early handlers first, then to
// the primary focus and up through its ancestors until one handles it, and
// when none did, to the late handlers.
//
//   FocusNode node; node.onKeyEvent = [](FocusNode&, const KeyEvent& e) { return KeyEventResult::handled; };
//   make<Focus>({.focusNode = &node, .autofocus = true, .child = field});
//   node.requestFocus();
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/foundation/change_notifier.h"
#include "ui/services/keyboard.h"

namespace corvane::ui {

class Element;
class FocusManager;
class FocusScopeNode;
class FocusTraversalPolicy;

enum class KeyEventResult { handled, ignored, skipRemainingHandlers };
enum class FocusHighlightMode { pointer, keyboard };

// Notifies its listeners when its focus changes.
class FocusNode : public ChangeNotifier {
 public:
  explicit FocusNode(std::string debugLabel = {}) : debugLabel_(std::move(debugLabel)) {}
  ~FocusNode() override;

  bool canRequestFocus = true;
  bool skipTraversal = false;
  bool descendantsAreFocusable = true;
  // False: Tab skips the descendants (they can still take focus).
  bool descendantsAreTraversable = true;
  // Set on the node of a traversal group: how the group orders what it holds.
  std::shared_ptr<const FocusTraversalPolicy> traversalPolicy;
  std::function<KeyEventResult(FocusNode&, const KeyEvent&)> onKeyEvent;

  const std::string& debugLabel() const { return debugLabel_; }
  FocusNode* parent() const { return parent_; }
  const std::vector<FocusNode*>& children() const { return children_; }
  // The element that shows this node (set by the Focus view).
  Element* context() const { return context_; }
  virtual bool isScope() const { return false; }
  FocusScopeNode* enclosingScope() const;
  // Attached, allowed to take focus, and no ancestor forbids it.
  bool focusable() const;

  bool hasPrimaryFocus() const;
  // This node or one of its descendants has the primary focus.
  bool hasFocus() const;
  // Makes this node the primary focus (a scope: what it last focused).
  virtual void requestFocus();
  // Gives the focus back to the enclosing scope.
  void unfocus();
  // Moves the focus to the next or previous traversable node of the
  // scope, in traversal order (focus_traversal.h), wrapping around; from
  // a node that holds traversable descendants, to its first (last) one.
  // False when there is none.
  bool nextFocus();
  bool previousFocus();

  // Tree maintenance by the Focus view.
  void attach(FocusNode* parent, Element* context);
  void detach();

 private:
  friend class FocusManager;
  friend class FocusScopeNode;
  bool moveFocus(int step);
  std::string debugLabel_;
  FocusNode* parent_ = nullptr;
  std::vector<FocusNode*> children_;
  Element* context_ = nullptr;
};

// Remembers the order its descendants were focused in, so that removing
// the focused one gives the focus back to the one before.
class FocusScopeNode : public FocusNode {
 public:
  using FocusNode::FocusNode;
  bool isScope() const override { return true; }
  // The descendant last focused in this scope (not in nested scopes).
  FocusNode* focusedChild() const { return history_.empty() ? nullptr : history_.back(); }
  void requestFocus() override;
  // Focuses `node` unless this scope already has a focused child.
  void autofocus(FocusNode& node);

 private:
  friend class FocusNode;
  friend class FocusManager;
  std::vector<FocusNode*> history_;
};

class FocusManager : public ChangeNotifier {  // notifies on primary focus changes
 public:
  FocusManager();
  ~FocusManager() override;
  static FocusManager& instance();
  static FocusManager* instanceOrNull();

  FocusScopeNode& rootScope() { return rootScope_; }
  FocusNode* primaryFocus() const { return primary_; }
  HardwareKeyboard& keyboard() { return keyboard_; }

  // Runs before the focused node sees the event; handled stops it there.
  int addEarlyKeyEventHandler(std::function<KeyEventResult(const KeyEvent&)> handler);
  void removeEarlyKeyEventHandler(int id);
  // Runs when nothing before it handled the event (the platform's text input
  // sits here: typed characters become text).
  int addLateKeyEventHandler(std::function<KeyEventResult(const KeyEvent&)> handler);
  void removeLateKeyEventHandler(int id);
  // True when some handler handled the event.
  bool handleKeyEvent(const KeyEvent& e);

  FocusHighlightMode highlightMode() const { return highlightMode_; }
  // Pointer input switches the highlight to pointer mode.
  void notePointerDown();
  std::function<void()> onHighlightModeChanged;

 private:
  friend class FocusNode;
  friend class FocusScopeNode;
  void setPrimary(FocusNode* node);
  void nodeLeaving(FocusNode& node);
  void setHighlightMode(FocusHighlightMode m);

  FocusScopeNode rootScope_{"root"};
  FocusNode* primary_ = nullptr;
  HardwareKeyboard keyboard_;
  using Handlers = std::vector<std::pair<int, std::function<KeyEventResult(const KeyEvent&)>>>;
  bool dispatchKeyEvent(const KeyEvent& e);
  Handlers early_, late_;
  int nextHandler_ = 1;
  FocusHighlightMode highlightMode_ = FocusHighlightMode::pointer;
  FocusManager* previous_ = nullptr;
};

}  // namespace corvane::ui
