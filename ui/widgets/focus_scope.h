// Views that put focus nodes in the tree, and shortcuts that turn keys into
// intents that the nearest actions carry out.
//
//   make<Shortcuts>({.shortcuts = defaultShortcuts(), .child =
//       make<Actions>({.actions = {onIntent<DismissIntent>([&](auto&) { close(); })}, .child =
//           make<Focus>({.autofocus = true, .child = body})})});
#pragma once

#include <memory>
#include <typeindex>

#include "ui/widgets/basic.h"
#include "ui/widgets/focus_manager.h"

namespace corvane::ui {

class Focus : public StatefulView {
 public:
  struct Args {
    FocusNode* focusNode = nullptr;  // null: the view makes its own
    bool autofocus = false;
    std::function<KeyEventResult(FocusNode&, const KeyEvent&)> onKeyEvent{};
    std::function<void(bool)> onFocusChange{};
    std::optional<bool> canRequestFocus{}, skipTraversal{}, descendantsAreFocusable{}, descendantsAreTraversable{};
    ViewPtr child{};
    Key key{};
  };
  explicit Focus(Args a, bool scope = false) : StatefulView(a.key), a_(std::move(a)), scope_(scope) {}
  const Args& args() const { return a_; }
  bool scope() const { return scope_; }
  std::unique_ptr<State> createState() const override;
  // The node of the nearest Focus above `context` (null when none); the
  // context rebuilds when that node's focus changes.
  static FocusNode* of(BuildContext& context);
  static FocusNode* maybeOf(const BuildContext& context);

 private:
  Args a_;
  bool scope_;
};

// A focus scope: remembers what was focused inside it.
class FocusScope final : public Focus {
 public:
  using Args = Focus::Args;
  explicit FocusScope(Args a) : Focus(std::move(a), true) {}
};

// What a key combination means; actions carry intents out by their type.
class Intent {
 public:
  virtual ~Intent() = default;
};
class ActivateIntent final : public Intent {};
class DismissIntent final : public Intent {};
class CopySelectionTextIntent final : public Intent {};
class CutSelectionTextIntent final : public Intent {};
class PasteTextIntent final : public Intent {};
class SelectAllTextIntent final : public Intent {};

// A key with exactly these modifiers held (down or repeat).
struct SingleActivator {
  LogicalKey key{};
  bool control = false, shift = false, alt = false, meta = false;
  bool accepts(const KeyEvent& e, const HardwareKeyboard& kb) const;
};

struct Shortcut {
  SingleActivator activator;
  std::shared_ptr<const Intent> intent;
};

// Enter and Space activate, Escape dismisses, Control with C, X, V and A
// copy, cut, paste and select all.
std::vector<Shortcut> defaultShortcuts();

struct Action {
  std::type_index intent = typeid(Intent);
  std::function<void(const Intent&)> invoke{};
  std::function<bool(const Intent&)> isEnabled{};  // unset: always
};

template <class I>
Action onIntent(std::function<void(const I&)> fn, std::function<bool(const I&)> enabled = {}) {
  Action a{typeid(I), [fn](const Intent& i) { fn(static_cast<const I&>(i)); }, {}};
  if (enabled) a.isEnabled = [enabled](const Intent& i) { return enabled(static_cast<const I&>(i)); };
  return a;
}

class Actions final : public StatelessView {
 public:
  struct Args {
    std::vector<Action> actions{};
    ViewPtr child{};
    Key key{};
  };
  explicit Actions(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  ViewPtr build(BuildContext& context) const override;
  // Carries `intent` out with the nearest enabled action for its type
  // above `context`; false when there is none.
  static bool invoke(const BuildContext& context, const Intent& intent);

 private:
  Args a_;
};

// Turns the key events that bubble up to it into intents for the actions
// above the focused view.
class Shortcuts final : public StatelessView {
 public:
  struct Args {
    std::vector<Shortcut> shortcuts{};
    ViewPtr child{};
    Key key{};
  };
  explicit Shortcuts(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  ViewPtr build(BuildContext& context) const override;

 private:
  Args a_;
};

}  // namespace corvane::ui
