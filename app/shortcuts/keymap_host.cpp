#include "app/shortcuts/keymap_host.h"

#include "app/shortcuts/corvane_command.h"
#include "app/shortcuts/default_bindings.h"
#include "app/shortcuts/keymap_dispatch.h"
#include "ui/widgets/editable_text.h"
#include "ui/widgets/focus_manager.h"
#include "ui/widgets/view_binding.h"

namespace corvane {
namespace {

using ui::KeyEventResult;
using ui::LogicalKey;

bool isModifierKey(LogicalKey k) {
  for (LogicalKey m : {LogicalKey::shiftLeft(), LogicalKey::shiftRight(), LogicalKey::controlLeft(),
                       LogicalKey::controlRight(), LogicalKey::altLeft(), LogicalKey::altRight(),
                       LogicalKey::metaLeft(), LogicalKey::metaRight()})
    if (k == m) return true;
  return false;
}

class KeymapHostState final : public ui::ViewState<KeymapHost>, public ui::BindingObserver {
 public:
  void initState() override {
    auto& fm = ui::FocusManager::instance();
    handler_ = fm.addEarlyKeyEventHandler([this](const ui::KeyEvent& e) { return handle(e); });
    focusSubscription_ = lifetime().listen(fm, [this] { focusChanged(); });
    focus_ = fm.primaryFocus();
    listenToKeymap();
    if (auto* binding = ui::ViewBinding::instanceOrNull()) {
      binding->addObserver(this);
      observing_ = binding;
    }
  }
  void didUpdate(const KeymapHost& old) override {
    if (old.args().keymap == view().args().keymap) return;
    listenToKeymap();
    keymapChanged();
  }
  void dispose() override {
    if (auto* fm = ui::FocusManager::instanceOrNull()) fm->removeEarlyKeyEventHandler(handler_);
    if (observing_) observing_->removeObserver(this);
  }
  void didChangeAppLifecycleState(ui::AppLifecycleState s) override {
    if (s == ui::AppLifecycleState::resumed) return;
    dispatch().suspend();
    notifyPending();
  }
  ui::ViewPtr build(ui::BuildContext&) override { return view().args().child; }

 private:
  const KeymapHost::Args& args() const { return view().args(); }
  std::shared_ptr<const ResolvedKeymap> keymapNow() const {
    return args().keymap ? args().keymap->current() : corvaneDefaultKeymap();
  }
  KeymapDispatch& dispatch() {
    if (!dispatch_) dispatch_.emplace(keymapNow());
    return *dispatch_;
  }
  void listenToKeymap() {
    keymapSubscription_.cancel();
    if (args().keymap) keymapSubscription_ = lifetime().listen(*args().keymap, [this] { keymapChanged(); });
  }
  void keymapChanged() {
    dispatch().update(keymapNow());
    notifyPending();
  }
  void focusChanged() {
    ui::FocusNode* now = ui::FocusManager::instance().primaryFocus();
    if (now == focus_) return;
    focus_ = now;
    dispatch().cancel();
    notifyPending();
  }
  void notifyPending() {
    std::string text = describeKeyStrokes(dispatch().pending());
    if (text == pendingText_) return;
    pendingText_ = text;
    if (args().onPending) args().onPending(text);
  }
  bool enabled() const { return !args().enabled || args().enabled(); }
  KeyEventResult giveUp() {
    dispatch().cancel();
    notifyPending();
    return KeyEventResult::ignored;
  }

  KeyEventResult handle(const ui::KeyEvent& e) {
    if (e.kind == ui::KeyEventKind::up)
      return dispatch().release(e.physical) ? KeyEventResult::handled : KeyEventResult::ignored;
    auto& fm = ui::FocusManager::instance();
    ui::FocusNode* f = fm.primaryFocus();
    ui::Element* c = f ? f->context() : nullptr;
    if (!f || !c || !c->mounted()) return giveUp();
    auto* innermost = c->findAncestorState<KeymapHostState>();
    if (innermost && innermost != this) return giveUp();
    const KeymapTheme* theme = c->read<KeymapTheme>();
    if (!theme || theme->keymap() != args().keymap) return giveUp();
    const KeymapRegion* region = KeymapRegion::of(*c);
    std::optional<KeyStroke> s = keyStrokeForEvent(e, fm.keyboard());
    if (region && s && region->args().ownKeys.count(*s)) return giveUp();
    const KeymapCommands* regionCommands = region && region->args().commands ? &*region->args().commands : nullptr;
    if (!regionCommands && !enabled()) return giveUp();
    auto* field = c->findAncestorState<ui::EditableTextState>();
    bool composing = (region && region->args().composing && region->args().composing());
    if (field) {
      const auto& r = field->controller().value().composing;
      composing = composing || (r.isValid() && !r.isCollapsed());
    }
    KeymapContext x = region && region->args().context ? *region->args().context : KeymapContext::workspace;
    bool pickerLike = x == KeymapContext::picker || x == KeymapContext::project;
    if (field && !field->readOnly() && !composing && dispatch().pending().empty() && !pickerLike &&
        textFieldKeepsStroke(s))
      return KeyEventResult::ignored;
    bool composerKey = s && (*s == KeyStroke{"w", true} || *s == KeyStroke{"u", true});
    bool block = x == KeymapContext::terminal &&
                 ((region && region->args().focus == f) || (KeymapComposer::contains(*c) && composerKey));
    KeymapKeyInput in{.stroke = s,
                      .phase = e.kind == ui::KeyEventKind::repeat ? KeymapKeyPhase::repeat : KeymapKeyPhase::down,
                      .key = e.physical,
                      .focus = f,
                      .context = x,
                      .modifier = isModifierKey(e.logical),
                      .composing = composing,
                      .outsideTerminalBlock = block,
                      .canRun =
                          [&](const std::string& id) {
                            if (regionCommands && regionCommands->count(id)) return true;
                            if (!args().commands || !args().commands->count(id)) return false;
                            return enabled() && (!args().canExecute || args().canExecute(id));
                          },
                      .repeatable =
                          [](const std::string& id) {
                            const CorvaneCommand* cmd = corvaneCommandById(id);
                            return cmd && cmd->repeatable;
                          }};
    KeymapDispatchResult result = dispatch().dispatch(in);
    notifyPending();
    if (result.command) {
      if (regionCommands) {
        if (auto it = regionCommands->find(*result.command); it != regionCommands->end() && it->second) {
          it->second();
          return KeyEventResult::handled;
        }
      }
      if (const KeymapCommands* own = args().commands.get()) {
        if (auto it = own->find(*result.command); it != own->end() && it->second) it->second();
      }
    }
    return result.handled ? KeyEventResult::handled : KeyEventResult::ignored;
  }

  std::optional<KeymapDispatch> dispatch_;
  int handler_ = 0;
  ui::FocusNode* focus_ = nullptr;
  std::string pendingText_;
  ListenerSubscription focusSubscription_;
  ListenerSubscription keymapSubscription_;
  ui::ViewBinding* observing_ = nullptr;
};

}  // namespace

std::unique_ptr<ui::State> KeymapHost::createState() const { return std::make_unique<KeymapHostState>(); }

}  // namespace corvane
