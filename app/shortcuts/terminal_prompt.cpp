#include "app/shortcuts/terminal_prompt.h"

#include "app/shared/app_dialog.h"
#include "app/shared/terminal_font.h"
#include "app/shared/text_measure.h"
#include "app/shortcuts/keymap_scope.h"
#include "ui/widgets/focus_scope.h"
#include "ui/widgets/navigator.h"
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

std::string terminalPromptHintIn(const AppKeymap* keymap, const std::string& command, const std::string& fallback,
                                 bool macOs) {
  if (!keymap) return fallback;
  const std::vector<KeyBinding> all = keymap->bindings(command, KeymapContext::picker);
  const KeyBinding* chosen = nullptr;
  for (const KeyBinding& b : all)
    if (!chosen && b.custom()) chosen = &b;
  if (!chosen && command == "picker.refresh" && !macOs) {
    for (const KeyBinding& b : all)
      if (!chosen && b.strokes().size() == 1 && b.strokes()[0].control) chosen = &b;
  }
  if (!chosen && !all.empty()) chosen = &all.front();
  return chosen ? describeKeyBinding(*chosen) : "click";
}

std::string terminalPromptHint(BuildContext& context, const std::string& command, const std::string& fallback) {
#ifdef __APPLE__
  constexpr bool macOs = true;
#else
  constexpr bool macOs = false;
#endif
  return terminalPromptHintIn(KeymapTheme::of(context), command, fallback, macOs);
}

bool promptIsTopMost(BuildContext& context) {
  Route* route = Route::of(context);
  return !route || route->isCurrent();
}

void closePrompt(BuildContext& context, std::any result) {
  if (Route* route = Route::of(context); route && route->navigator()) route->navigator()->pop(std::move(result));
}

void pagePromptBody(ScrollController& scroll, int direction) {
  if (!scroll.hasClients()) return;
  ScrollPosition& p = scroll.position();
  p.jumpTo(std::clamp(p.pixels() + direction * 0.8 * p.viewportDimension(), 0.0, p.maxScrollExtent()));
}

void BoxAnnouncer::row(const std::optional<std::string>& message) {
  if (message == last_) return;
  last_ = message;
  if (!message) return;
  if (speak) {
    speak(*message);
  } else if (auto* b = ViewBinding::instanceOrNull()) {
    b->announce(*message);
  }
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
    if (a.onPageDown) commands["picker.preview_page_down"] = [this] { run(view().args().onPageDown); };
    if (a.onPageUp) commands["picker.preview_page_up"] = [this] { run(view().args().onPageUp); };
    if (a.onRefresh) commands["picker.refresh"] = [this] { run(view().args().onRefresh); };
    return make<KeymapRegion>({.context = KeymapContext::picker,
                               .commands = std::move(commands),
                               .composing = [this] { return composing(); },
                               .child = body});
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
    // The input method takes Enter and Escape while it composes; nobody else sees them.
    if (composing()) return k == LogicalKey::enter() || k == LogicalKey::escape() ? KeyEventResult::skipRemainingHandlers
                                                                                  : KeyEventResult::ignored;
    if (keymap) {
      if (k == LogicalKey::enter() && a.field && a.field->hasFocus()) return KeyEventResult::handled;
      if (k == LogicalKey::escape() && down) return handled(a.onCancel);
      return KeyEventResult::ignored;
    }
    if (kb.isAltPressed() || kb.isShiftPressed()) return KeyEventResult::ignored;
    if (kb.isControlPressed() && !kb.isMetaPressed()) {
      if (k == LogicalKey::character(U'c') || k == LogicalKey::character(U'g') || k == LogicalKey::character(U'['))
        return handled(a.onCancel);
      if (k == LogicalKey::character(U'n') || k == LogicalKey::character(U'j')) {
        a.onNext ? a.onNext() : moveFocus(+1);
        return KeyEventResult::handled;
      }
      if (k == LogicalKey::character(U'p') || k == LogicalKey::character(U'k')) {
        a.onPrevious ? a.onPrevious() : moveFocus(-1);
        return KeyEventResult::handled;
      }
      if (k == LogicalKey::character(U'm')) {
        if (down) accept();
        return KeyEventResult::handled;
      }
    }
    if (kb.isControlPressed() || kb.isMetaPressed()) {
      if (a.onRefresh && k == LogicalKey::character(U'r')) return handled(a.onRefresh);
      return KeyEventResult::ignored;
    }
    if (k == LogicalKey::escape() && down) return handled(a.onCancel);
    if (k == LogicalKey::enter() && a.field && a.field->hasFocus()) {
      if (down) accept();
      return KeyEventResult::handled;
    }
    if (k == LogicalKey::arrowDown()) return handled(a.onNext);
    if (k == LogicalKey::arrowUp()) return handled(a.onPrevious);
    if (k == LogicalKey::pageDown()) return handled(a.onPageDown);
    if (k == LogicalKey::pageUp()) return handled(a.onPageUp);
    return KeyEventResult::ignored;
  }

  bool composing() const { return view().args().isComposing && view().args().isComposing(); }

  FocusNode node_{"Terminal prompt"};
};

}  // namespace

std::unique_ptr<State> TerminalPromptKeys::createState() const { return std::make_unique<TerminalPromptKeysState>(); }

}  // namespace corvane
