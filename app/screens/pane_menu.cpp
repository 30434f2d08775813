#include "app/screens/pane_menu.h"

#include <algorithm>

#include "app/screens/transient_menus.h"
#include "app/shared/app_theme.h"
#include "app/shortcuts/desktop_chrome.h"
#include "app/shortcuts/keymap_scope.h"
#include "ui/widgets/focus_scope.h"
#include "ui/widgets/focus_traversal.h"
#include "ui/widgets/gesture_detector.h"
#include "ui/widgets/overlay_portal.h"
#include "ui/widgets/scroll_view.h"
#include "ui/widgets/text.h"
#include "ui/widgets/view_binding.h"

namespace corvane {

using namespace ui;

namespace {

constexpr uint32_t kMenuAccent = 0xFF2F5BEA;

// Whether `node` is still in the focus tree, without touching it unless it is.
bool focusNodeLive(const FocusNode* node) {
  std::vector<const FocusNode*> todo{&FocusManager::instance().rootScope()};
  while (!todo.empty()) {
    const FocusNode* n = todo.back();
    todo.pop_back();
    if (n == node) return n->context() != nullptr;
    for (const FocusNode* c : n->children()) todo.push_back(c);
  }
  return false;
}

// One open menu, from showPaneMenu to its close.
struct PaneMenuSession {
  PaneMenuArgs args;
  Completer<std::any> result;
  FocusNode* previousFocus = nullptr;
  std::shared_ptr<OverlayEntry> entry;
  std::function<void()> unregister;
  bool closed = false;

  // `viewGone`: the menu's view is being taken down with its overlay; the
  // caller still gets its answer, but the tree is left alone.
  void close(std::any value, bool viewGone = false) {
    if (closed) return;
    closed = true;
    auto keep = std::move(unregister);
    unregister = nullptr;
    if (!viewGone && entry && entry->mounted()) entry->remove();
    entry.reset();
    const bool restore = !viewGone && (!args.shouldRestoreFocus || args.shouldRestoreFocus());
    if (restore && previousFocus && focusNodeLive(previousFocus)) previousFocus->requestFocus();
    if (args.onClose) args.onClose();
    if (!result.isCompleted()) result.complete(std::move(value));
    if (keep) keep();  // last: the registry holds this session
  }
};

class PaneMenuFocus final : public StatefulView {
 public:
  struct Args {
    std::function<void()> dismiss;
    std::function<void()> unregister;
    bool focusFirst = true;
    ViewPtr child;
  };
  explicit PaneMenuFocus(Args a) : a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<State> createState() const override;

 private:
  Args a_;
};

class PaneMenuFocusState final : public ViewState<PaneMenuFocus> {
 public:
  void initState() override {
    if (auto* b = ViewBinding::instanceOrNull()) {
      b->addPostFrameCallback(lifetime().guard([this] {
        if (!mounted()) return;
        scope_.requestFocus();
        if (view().args().focusFirst) scope_.nextFocus();
      }));
    }
  }
  void dispose() override {
    if (auto u = view().args().unregister) u();
    ViewState::dispose();
  }
  ViewPtr build(BuildContext&) override {
    return make<KeymapRegion>(
        {.context = KeymapContext::picker,
         .focus = &scope_,
         .child = make<FocusScope>({.focusNode = &scope_,
                                    .autofocus = true,
                                    .onKeyEvent = [this](FocusNode&, const KeyEvent& e) { return key(e); },
                                    .child = make<FocusTraversalGroup>({.child = view().args().child})})});
  }

 private:
  KeyEventResult key(const KeyEvent& e) {
    if (e.kind == KeyEventKind::up) return KeyEventResult::ignored;
    const HardwareKeyboard& kb = FocusManager::instance().keyboard();
    if (kb.isControlPressed() || kb.isAltPressed() || kb.isMetaPressed()) return KeyEventResult::ignored;
    if (e.logical == LogicalKey::escape()) {
      if (auto d = view().args().dismiss) d();
      return KeyEventResult::handled;
    }
    if (e.logical == LogicalKey::arrowDown() || e.logical == LogicalKey::arrowUp()) {
      FocusNode* at = FocusManager::instance().primaryFocus();
      if (!at || !at->hasFocus() || !scope_.hasFocus()) at = &scope_;
      if (e.logical == LogicalKey::arrowDown()) {
        at->nextFocus();
      } else {
        at->previousFocus();
      }
      return KeyEventResult::handled;
    }
    return KeyEventResult::ignored;
  }
  FocusScopeNode scope_{"Pane menu"};
};

std::unique_ptr<State> PaneMenuFocus::createState() const { return std::make_unique<PaneMenuFocusState>(); }

ViewPtr menuSurface(ViewPtr content) {
  return make<DesktopDialogSurface>({.child = std::move(content), .key = Key("pane-menu-surface")});
}

class PaneMenuActionState final : public ViewState<PaneMenuAction> {
 public:
  ViewPtr build(BuildContext& ctx) override {
    AppTheme::watch(ctx);
    const auto& a = view().args();
    const bool active = focused_ || hovered_ || pressed_;
    ViewPtr content = a.builder ? a.builder(ctx, active) : nullptr;
    if (!content) content = a.child ? a.child : make<SizedBox>({});
    const Color ink = active ? Color(0xFFFFFFFF) : AppPalette::textPrimary();
    BoxDecoration d;
    if (auto fill = paneMenuRowFill(active, a.selected, AppTheme::isDark())) d.color = *fill;
    d.borderRadius = BorderRadius::circular(10);
    d.border = Border::all({Color(0x00000000), 1.5});
    ViewPtr row = make<DecoratedBox>(
        {.decoration = d,
         .child = make<ConstrainedBox>(
             {.constraints = BoxConstraints{0, kInfinity, 32, kInfinity},
              .child = make<Align>(
                  {.alignment = Alignment::centerLeft(),
                   .widthFactor = 1.0,
                   .child = make<DefaultTextStyle>({.style = TextStyle{.color = ink, .fontSize = 13}, .child = content})})})});
    SemanticsProperties p;
    p.flags = bit(SemanticsFlag::isButton) |
              (a.selected ? bit(SemanticsFlag::isSelected) : 0) | (focused_ ? bit(SemanticsFlag::isFocused) : 0);
    p.actions[bit(SemanticsAction::tap)] = [this] { press(); };
    return make<Focus>({.focusNode = &node_,
                        .onKeyEvent = [this](FocusNode&, const KeyEvent& e) {
                          const bool activates = e.logical == LogicalKey::enter() || e.logical == LogicalKey::space();
                          if (!activates || e.kind != KeyEventKind::down) return KeyEventResult::ignored;
                          press();
                          return KeyEventResult::handled;
                        },
                        .onFocusChange = [this](bool f) { setState([&] { focused_ = f; }); },
                        .child = make<Semantics>(
                            {.properties = p,
                             .child = make<MouseRegion>(
                                 {.onEnter = [this](const PointerEvent&) { setState([&] { hovered_ = true; }); },
                                  .onExit = [this](const PointerEvent&) { setState([&] { hovered_ = false; }); },
                                  .cursor = MouseCursor::click,
                                  .child = make<GestureDetector>(
                                      {.onTapDown = [this](const TapDetails&) { setState([&] { pressed_ = true; }); },
                                       .onTapUp = [this](const TapDetails&) { setState([&] { pressed_ = false; }); },
                                       .onTap = [this] { press(); },
                                       .onTapCancel = [this] { setState([&] { pressed_ = false; }); },
                                       .behavior = HitTestBehavior::opaque,
                                       .child = row})})})});
  }

 private:
  void press() {
    if (auto fn = view().args().onPressed) fn();
  }
  FocusNode node_{"Pane menu row"};
  bool focused_ = false, hovered_ = false, pressed_ = false;
};

}  // namespace

std::unique_ptr<State> PaneMenuAction::createState() const { return std::make_unique<PaneMenuActionState>(); }

std::optional<Color> paneMenuRowFill(bool active, bool selected, bool dark) {
  if (active) return Color(kMenuAccent);
  if (selected) return Color(kMenuAccent).withAlpha(dark ? 0x24 : 0x14);
  return std::nullopt;
}

ViewPtr paneMenuItem(std::function<void()> onPressed, ViewPtr child, std::function<ViewPtr(BuildContext&, bool)> builder) {
  return make<Padding>({.padding = EdgeInsets::symmetric(6, 0),
                        .child = make<PaneMenuAction>(
                            {.onPressed = std::move(onPressed), .child = std::move(child), .builder = std::move(builder)})});
}

Future<std::any> showPaneMenuAny(BuildContext& context, PaneMenuArgs args) {
  OverlayState& overlay = Overlay::of(context);
  auto session = std::make_shared<PaneMenuSession>();
  session->args = std::move(args);
  session->previousFocus = FocusManager::instance().primaryFocus();
  Future<std::any> out = session->result.future();
  // The registry holds the session until it closes or its view goes away.
  session->unregister = registerTransientMenu([session] { session->close(std::any{}); });
  std::weak_ptr<PaneMenuSession> weak = session;
  session->entry = std::make_shared<OverlayEntry>([weak](BuildContext&) -> ViewPtr {
    auto s = weak.lock();
    if (!s) return make<SizedBox>({});
    PaneMenuClose close = [weak](std::any v) {
      if (auto live = weak.lock()) live->close(std::move(v));
    };
    const PaneMenuArgs& a = s->args;
    ViewPtr content;
    if (a.body) {
      content = a.body(close);
    } else {
      std::vector<ViewPtr> rows = a.children ? a.children(close) : std::vector<ViewPtr>{};
      content = make<IntrinsicWidth>({.child = make<SingleChildScrollView>(
                                          {.shrinkWrap = true,
                                           .child = make<Padding>({.padding = EdgeInsets::symmetric(0, 6),
                                                                   .child = make<Column>(
                                                                       {.mainAxisSize = MainAxisSize::min,
                                                                        .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                        .children = std::move(rows)})})})});
    }
    ViewPtr menu = make<PaneMenuFocus>({.dismiss = [close] { close(std::any{}); },
                                        .unregister = [weak] {
                                          if (auto live = weak.lock()) live->close(std::any{}, true);
                                        },
                                        .focusFirst = a.focusFirst,
                                        .child = menuSurface(content)});
    const double minW = a.minWidth, maxW = a.maxWidth;
    const RelativeRect position = a.position;
    auto owns = a.ownsPointer;
    return make<Stack>(
        {.fit = StackFit::expand,
         .children = {make<Listener>({.onPointerDown =
                                          [owns, close](const PointerEvent& e) {
                                            if (owns && owns(e.position)) return;
                                            close(std::any{});
                                          },
                                      .behavior = HitTestBehavior::translucent}),
                      make<PortalFollower>(
                          {.constraints =
                               [minW, maxW](Size o) {
                                 const PaneMenuBounds b = paneMenuBounds(minW, maxW, o);
                                 return BoxConstraints{b.minWidth, b.maxWidth, 0, b.maxHeight};
                               },
                           .position = [position](const Rect&, Size o, Size m) { return paneMenuOffset(position, m, o); },
                           .child = menu})}});
  });
  if (session->args.onOpen) {
    session->args.onOpen(session->entry, [weak] {
      if (auto live = weak.lock()) live->close(std::any{});
    });
  }
  if (!session->closed) overlay.insert(session->entry);
  return out;
}

RelativeRect contextMenuPosition(Offset at, double overlayWidth) {
  return {.left = at.dx, .top = at.dy, .right = overlayWidth - at.dx - kContextMenuWidth, .bottom = 0};
}

Future<std::any> showContextMenuAt(BuildContext& context, Offset at,
                                   std::function<std::vector<ViewPtr>(PaneMenuClose)> children) {
  const double width = Overlay::of(context).size().width;
  return showPaneMenuAny(context, {.maxWidth = kContextMenuWidth,
                                   .minWidth = kContextMenuWidth,
                                   .position = contextMenuPosition(at, width),
                                   .children = std::move(children),
                                   .focusFirst = false});
}

}  // namespace corvane
