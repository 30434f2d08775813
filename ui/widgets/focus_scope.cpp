#include "ui/widgets/focus_scope.h"

#include "ui/widgets/view_binding.h"

namespace corvane::ui {
namespace {

// Hands the node of a Focus view to the ones below it.
class FocusMarker final : public InheritedNotifier {
 public:
  FocusMarker(FocusNode* node, ViewPtr child) : InheritedNotifier(node, std::move(child)), node_(node) {}
  FocusNode* node() const { return node_; }

 private:
  FocusNode* node_;
};

class FocusState final : public ViewState<Focus> {
 public:
  void initState() override {
    if (!view().args().focusNode) {
      own_ = view().scope() ? std::make_unique<FocusScopeNode>() : std::make_unique<FocusNode>();
    }
    listen();
  }
  void didUpdate(const Focus&) override {
    if (node() != listening_.get()) {
      sub_ = {};
      if (FocusNode* n = listening_.get()) n->detach();
      if (!view().args().focusNode && !own_) own_ = view().scope() ? std::make_unique<FocusScopeNode>() : std::make_unique<FocusNode>();
      listen();
    }
  }
  void dispose() override {
    sub_ = {};
    // A node given from outside may already be gone.
    if (FocusNode* n = listening_.get()) n->detach();
  }
  ViewPtr build(BuildContext& ctx) override {
    FocusNode* n = node();
    const auto& a = view().args();
    // The handler stays on a node given from outside after this view is
    // gone, so it answers "ignored" from then on.
    if (a.onKeyEvent) {
      n->onKeyEvent = lifetime().guard(a.onKeyEvent, KeyEventResult::ignored);
    }
    if (a.canRequestFocus) n->canRequestFocus = *a.canRequestFocus;
    if (a.skipTraversal) n->skipTraversal = *a.skipTraversal;
    if (a.descendantsAreFocusable) n->descendantsAreFocusable = *a.descendantsAreFocusable;
    if (a.descendantsAreTraversable) n->descendantsAreTraversable = *a.descendantsAreTraversable;
    FocusNode* parent = Focus::maybeOf(ctx);
    if (!parent) parent = &FocusManager::instance().rootScope();
    n->attach(parent, dynamic_cast<Element*>(&ctx));
    if (a.autofocus && !autofocused_) {
      autofocused_ = true;
      if (auto* b = ViewBinding::instanceOrNull()) {
        b->addPostFrameCallback(lifetime().guard([n] {
          if (FocusScopeNode* s = n->enclosingScope()) s->autofocus(*n);
        }));
      }
    }
    return std::make_shared<FocusMarker>(n, a.child);
  }

 private:
  FocusNode* node() const { return view().args().focusNode ? view().args().focusNode : own_.get(); }
  void listen() {
    listening_ = node();
    had_ = listening_->hasFocus();
    sub_ = ListenerSubscription(*node(), [this] {
      bool now = listening_->hasFocus();
      if (now == had_) return;
      had_ = now;
      if (view().args().onFocusChange) view().args().onFocusChange(now);
    });
  }
  std::unique_ptr<FocusNode> own_;
  ListenableRef<FocusNode> listening_;
  bool had_ = false;
  bool autofocused_ = false;
  ListenerSubscription sub_;
};

// The actions of one Actions view, chained to the ones above.
struct ActionMap {
  std::shared_ptr<const ActionMap> parent;
  std::vector<Action> actions;
};

class ActionsScope final : public InheritedView {
 public:
  ActionsScope(std::shared_ptr<const ActionMap> map, ViewPtr child) : InheritedView(std::move(child)), map_(std::move(map)) {}
  const std::shared_ptr<const ActionMap>& map() const { return map_; }
  bool updateShouldNotify(const InheritedView&) const override { return false; }

 private:
  std::shared_ptr<const ActionMap> map_;
};

}  // namespace

std::unique_ptr<State> Focus::createState() const { return std::make_unique<FocusState>(); }

FocusNode* Focus::of(BuildContext& context) {
  auto* m = context.dependOn<FocusMarker>();
  return m ? m->node() : nullptr;
}

FocusNode* Focus::maybeOf(const BuildContext& context) {
  auto* m = context.read<FocusMarker>();
  return m ? m->node() : nullptr;
}

bool SingleActivator::accepts(const KeyEvent& e, const HardwareKeyboard& kb) const {
  return e.kind != KeyEventKind::up && e.logical == key && kb.isControlPressed() == control &&
         kb.isShiftPressed() == shift && kb.isAltPressed() == alt && kb.isMetaPressed() == meta;
}

std::vector<Shortcut> defaultShortcuts() {
  auto s = [](SingleActivator a, std::shared_ptr<const Intent> i) { return Shortcut{a, std::move(i)}; };
  return {
      s({LogicalKey::enter()}, std::make_shared<ActivateIntent>()),
      s({LogicalKey::space()}, std::make_shared<ActivateIntent>()),
      s({LogicalKey::escape()}, std::make_shared<DismissIntent>()),
      s({LogicalKey::character('c'), true}, std::make_shared<CopySelectionTextIntent>()),
      s({LogicalKey::character('x'), true}, std::make_shared<CutSelectionTextIntent>()),
      s({LogicalKey::character('v'), true}, std::make_shared<PasteTextIntent>()),
      s({LogicalKey::character('a'), true}, std::make_shared<SelectAllTextIntent>()),
  };
}

ViewPtr Actions::build(BuildContext& context) const {
  auto* above = context.read<ActionsScope>();
  auto map = std::make_shared<ActionMap>(ActionMap{above ? above->map() : nullptr, a_.actions});
  return std::make_shared<ActionsScope>(std::move(map), a_.child);
}

bool Actions::invoke(const BuildContext& context, const Intent& intent) {
  auto* scope = context.read<ActionsScope>();
  for (const ActionMap* m = scope ? scope->map().get() : nullptr; m; m = m->parent.get()) {
    for (const Action& a : m->actions) {
      if (a.intent != typeid(intent)) continue;
      if (a.isEnabled && !a.isEnabled(intent)) return false;
      if (a.invoke) a.invoke(intent);
      return true;
    }
  }
  return false;
}

ViewPtr Shortcuts::build(BuildContext& context) const {
  Element* self = dynamic_cast<Element*>(&context);
  auto shortcuts = a_.shortcuts;
  return make<Focus>({.onKeyEvent =
                          [shortcuts, self](FocusNode&, const KeyEvent& e) {
                            auto& fm = FocusManager::instance();
                            for (const Shortcut& s : shortcuts) {
                              if (!s.activator.accepts(e, fm.keyboard())) continue;
                              FocusNode* p = fm.primaryFocus();
                              const BuildContext* from = p && p->context() ? p->context() : self;
                              return Actions::invoke(*from, *s.intent) ? KeyEventResult::handled : KeyEventResult::ignored;
                            }
                            return KeyEventResult::ignored;
                          },
                      .canRequestFocus = false,
                      .skipTraversal = true,
                      .child = a_.child});
}

}  // namespace corvane::ui
