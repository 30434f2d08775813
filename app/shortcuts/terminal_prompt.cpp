#include "app/shortcuts/terminal_prompt.h"

#include "app/shared/app_dialog.h"
#include "app/shared/terminal_font.h"
#include "app/shared/text_measure.h"
#include "app/shortcuts/keymap_scope.h"
#include "ui/widgets/focus_scope.h"
#include "ui/widgets/text.h"
#include "ui/widgets/view_binding.h"

namespace corvane {
using namespace ui;

Future<std::any> showTerminalPrompt(BuildContext& context, std::function<ViewPtr(BuildContext&)> builder,
                                    AppKeymap* keymap) {
  if (!keymap) keymap = KeymapTheme::of(context, false);
  return showAppDialog(context, [builder = std::move(builder), keymap](BuildContext& c) -> ViewPtr {
    if (!keymap) return builder(c);
    return make<KeymapProvider>({.keymap = keymap, .child = make<Builder>({.builder = builder})});
  });
}

void activatePromptControl() {
  FocusNode* f = FocusManager::instance().primaryFocus();
  if (f && f->context()) Actions::invoke(*f->context(), ActivateIntent());
}

namespace {

class TerminalPromptKeysState final : public ViewState<TerminalPromptKeys> {
 public:
  void initState() override {
    node_.onKeyEvent = [this](FocusNode&, const KeyEvent& e) { return key(e); };
    // Focused when shown, unless something inside already took the focus.
    if (auto* b = ViewBinding::instanceOrNull())
      b->addPostFrameCallback(lifetime().guard([this] {
        if (mounted() && !node_.hasFocus()) node_.requestFocus();
      }));
  }

  ViewPtr build(BuildContext& context) override {
    const auto& a = view().args();
    ViewPtr body = make<Focus>({.focusNode = &node_, .child = a.child});
    if (!KeymapTheme::of(context, false)) return body;
    KeymapCommands commands = {
        {"picker.accept", [this] { accept(); }},
        {"picker.add_here", [this] { run(view().args().onAddHere ? view().args().onAddHere : [this] { accept(); }); }},
        {"picker.cancel", [this] { run(view().args().onCancel); }},
        {"picker.next", [this] { run(view().args().onNext); }},
        {"picker.previous", [this] { run(view().args().onPrevious); }},
        {"picker.complete", [] { moveFocus(+1); }},
        {"picker.complete_back", [] { moveFocus(-1); }},
    };
    if (a.onPageDown) commands["picker.page_down"] = [this] { run(view().args().onPageDown); };
    if (a.onPageUp) commands["picker.page_up"] = [this] { run(view().args().onPageUp); };
    return make<KeymapRegion>({.context = KeymapContext::picker, .commands = std::move(commands), .child = body});
  }

 private:
  static void run(const std::function<void()>& f) {
    if (f) f();
  }
  static void moveFocus(int step) {
    if (FocusNode* f = FocusManager::instance().primaryFocus()) step > 0 ? f->nextFocus() : f->previousFocus();
  }
  void accept() {
    if (view().args().onAccept) {
      view().args().onAccept();
    } else {
      activatePromptControl();
    }
  }

  KeyEventResult key(const KeyEvent& e) {
    if (e.kind == KeyEventKind::up) return KeyEventResult::ignored;
    const auto& a = view().args();
    const HardwareKeyboard& kb = FocusManager::instance().keyboard();
    const bool keymap = KeymapTheme::of(context(), false) != nullptr;
    const bool down = e.kind == KeyEventKind::down;
    const LogicalKey k = e.logical;
    auto handled = [](const std::function<void()>& f) {
      if (!f) return KeyEventResult::ignored;
      f();
      return KeyEventResult::handled;
    };
    if (k == LogicalKey::escape() && down) return handled(a.onCancel);
    if (!keymap && down && kb.isControlPressed() &&
        (k == LogicalKey::character(U'c') || k == LogicalKey::character(U'g') || k == LogicalKey::character(U'[')))
      return handled(a.onCancel);
    if (k == LogicalKey::enter() && down && (!keymap || (a.field && a.field->hasFocus()))) {
      accept();
      return KeyEventResult::handled;
    }
    if (k == LogicalKey::arrowDown()) return handled(a.onNext);
    if (k == LogicalKey::arrowUp()) return handled(a.onPrevious);
    if (k == LogicalKey::pageDown()) return handled(a.onPageDown);
    if (k == LogicalKey::pageUp()) return handled(a.onPageUp);
    return KeyEventResult::ignored;
  }

  FocusNode node_{"Terminal prompt"};
};

}  // namespace

std::unique_ptr<State> TerminalPromptKeys::createState() const { return std::make_unique<TerminalPromptKeysState>(); }

}  // namespace corvane
