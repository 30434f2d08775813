#include "ui/widgets/menu_anchor.h"

#include <algorithm>

#include "ui/widgets/scroll_view.h"
#include "ui/widgets/view_binding.h"

namespace corvane::ui {
namespace {

// What a panel tells the rows and submenu anchors inside it.
class MenuScope final : public InheritedView {
 public:
  MenuScope(MenuController* root, std::vector<std::string> groups, ViewPtr child)
      : InheritedView(std::move(child)), root_(root), groups_(std::move(groups)) {}
  MenuController* root() const { return root_; }
  const std::vector<std::string>& groups() const { return groups_; }
  bool updateShouldNotify(const InheritedView& old) const override {
    const auto& o = static_cast<const MenuScope&>(old);
    return o.root_ != root_ || o.groups_ != groups_;
  }

 private:
  MenuController* root_;
  std::vector<std::string> groups_;
};

class MenuPanelState final : public ViewState<MenuPanel> {
 public:
  void initState() override {
    // The panel takes the focus once it is built, so that Escape and the
    // arrows work before any row has it.
    if (auto* b = ViewBinding::instanceOrNull()) {
      b->addPostFrameCallback(lifetime().guard([this] { scope_.requestFocus(); }));
    }
  }
  ViewPtr build(BuildContext&) override {
    const auto& a = view().args();
    ViewPtr rows = make<Column>(
        {.mainAxisSize = MainAxisSize::min, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = a.children});
    ViewPtr body = make<IntrinsicWidth>(
        {.child = make<DecoratedBox>(
             {.decoration = a.style.decoration,
              .child = make<Padding>({.padding = a.style.padding,
                                      .child = make<SingleChildScrollView>({.shrinkWrap = true, .child = rows})})})});
    return make<FocusScope>({.focusNode = &scope_,
                             .onKeyEvent = [this](FocusNode&, const KeyEvent& e) { return onKey(e); },
                             .child = std::make_shared<MenuScope>(a.root, a.groups, body)});
  }

 private:
  KeyEventResult onKey(const KeyEvent& e) {
    if (e.kind == KeyEventKind::up) return KeyEventResult::ignored;
    const HardwareKeyboard& kb = FocusManager::instance().keyboard();
    if (kb.isControlPressed() || kb.isAltPressed() || kb.isMetaPressed()) return KeyEventResult::ignored;
    if (e.logical == LogicalKey::escape()) {
      if (e.kind == KeyEventKind::down && view().args().controller) view().args().controller->close();
      return KeyEventResult::handled;
    }
    if (e.logical == LogicalKey::arrowDown() || e.logical == LogicalKey::arrowUp()) {
      move(e.logical == LogicalKey::arrowDown() ? 1 : -1);
      return KeyEventResult::handled;
    }
    return KeyEventResult::ignored;
  }
  // The next or previous enabled row of this panel (not of its submenus,
  // which live in other overlay entries), wrapping around.
  void move(int step) {
    std::vector<FocusNode*> rows;
    std::function<void(Element&)> walk = [&](Element& e) {
      if (auto* r = dynamic_cast<const MenuItemButton*>(&e.view()); r && r->enabled()) {
        if (FocusNode* n = MenuItemButton::focusNodeOf(e); n && n->focusable()) rows.push_back(n);
      }
      e.visitChildren(walk);
    };
    walk(static_cast<Element&>(context()));
    if (rows.empty()) return;
    auto n = static_cast<long>(rows.size());
    auto at = std::find_if(rows.begin(), rows.end(), [](FocusNode* r) { return r->hasFocus(); }) - rows.begin();
    long next = at == n ? (step > 0 ? 0 : n - 1) : ((at + step) % n + n) % n;
    rows[static_cast<size_t>(next)]->requestFocus();
  }
  FocusScopeNode scope_{"Menu"};
};

class MenuItemButtonState final : public ViewState<MenuItemButton> {
 public:
  void initState() override {
    if (!view().args().focusNode) own_ = std::make_unique<FocusNode>("Menu item");
  }
  void didUpdate(const MenuItemButton&) override {
    if (!view().args().focusNode && !own_) own_ = std::make_unique<FocusNode>("Menu item");
  }
  FocusNode* node() const { return view().args().focusNode ? view().args().focusNode : own_.get(); }
  ViewPtr build(BuildContext& ctx) override {
    const auto& a = view().args();
    bool enabled = view().enabled();
    bool active = enabled && (hovered_ || focused_);
    ViewPtr content = a.builder ? a.builder(ctx, active) : defaultLook(enabled, active, a.child);
    SemanticsProperties p;
    p.flags = bit(SemanticsFlag::isButton) | bit(SemanticsFlag::hasEnabledState) |
              (enabled ? bit(SemanticsFlag::isEnabled) : 0) | (focused_ ? bit(SemanticsFlag::isFocused) : 0);
    if (enabled) p.actions[bit(SemanticsAction::tap)] = [this] { activate(); };
    std::function<void()> onTap;
    if (enabled) onTap = [this] { activate(); };
    return make<Focus>(
        {.focusNode = node(),
         .autofocus = enabled && a.autofocus,
         .onKeyEvent = [this](FocusNode&, const KeyEvent& e) {
           bool activates = e.logical == LogicalKey::enter() || e.logical == LogicalKey::space();
           if (!activates || e.kind != KeyEventKind::down || !view().enabled()) return KeyEventResult::ignored;
           activate();
           return KeyEventResult::handled;
         },
         .onFocusChange = [this](bool f) { setState([&] { focused_ = f; }); },
         .canRequestFocus = enabled,
         .skipTraversal = !enabled,
         .child = make<Semantics>(
             {.properties = p,
              .child = make<MouseRegion>({.onEnter = [this](const PointerEvent&) { setHovered(true); },
                                          .onExit = [this](const PointerEvent&) { setHovered(false); },
                                          .cursor = enabled ? MouseCursor::click : MouseCursor::basic,
                                          .child = make<GestureDetector>(
                                              {.onTap = onTap, .behavior = HitTestBehavior::opaque, .child = content})})})});
  }

 private:
  static ViewPtr defaultLook(bool enabled, bool active, ViewPtr child) {
    ViewPtr row = make<Padding>({.padding = EdgeInsets::symmetric(12, 6), .child = std::move(child)});
    if (active) row = coloredBox(Color(0x1F000000), row);
    return enabled ? row : make<Opacity>({.opacity = 0.38, .child = row});
  }
  void setHovered(bool h) {
    if (h != hovered_) setState([&] { hovered_ = h; });
  }
  void activate() {
    auto fn = view().args().onPressed;
    if (!fn) return;
    if (view().args().closeOnActivate) {
      if (auto* m = context().read<MenuScope>(); m && m->root()) m->root()->close();
    }
    fn();
  }
  std::unique_ptr<FocusNode> own_;
  bool hovered_ = false;
  bool focused_ = false;
};

}  // namespace

class MenuAnchorState final : public ViewState<MenuAnchor> {
 public:
  void initState() override {
    group_ = "menu@" + std::to_string(reinterpret_cast<uintptr_t>(this));
    attach();
  }
  void didUpdate(const MenuAnchor& old) override {
    if (old.args().controller != view().args().controller) {
      detachController();
      attach();
    }
  }
  void dispose() override {
    MenuController* c = controller_;
    detachController();
    // Gone while open (its parent menu closed, say): the menu is closed now.
    if (c && c->open_) {
      c->open_ = false;
      c->position_.reset();
      c->notifyListeners();
      if (view().args().onClose) view().args().onClose();
    }
  }
  ViewPtr build(BuildContext& ctx) override {
    if (!controller_) {
      if (!own_) own_ = std::make_unique<MenuController>();
      own_->anchor_ = this;
      controller_ = own_.get();
      sub_ = ListenerSubscription(*controller_, [this] { setState(); });
    }
    auto* parent = ctx.read<MenuScope>();
    groups_ = parent ? parent->groups() : std::vector<std::string>{};
    groups_.push_back(group_);
    root_ = parent && parent->root() ? parent->root() : controller_;
    if (controller_->open_) {
      portal_.show();
    } else {
      portal_.hide();
    }
    const auto& a = view().args();
    ViewPtr anchor = a.builder ? a.builder(ctx, *controller_) : a.child;
    return make<OverlayPortal>({.controller = &portal_,
                                .overlayChildBuilder = [this](BuildContext&) { return panel(); },
                                .child = make<TapRegion>({.groupId = group_, .child = anchor})});
  }
  // The controller changed: show or hide the panel and build again.
  void sync() {
    if (controller_->open_) {
      portal_.show();
    } else {
      portal_.hide();
    }
    setState();
  }
  void opened() {
    if (view().args().onOpen) view().args().onOpen();
  }
  void closed() {
    if (view().args().onClose) view().args().onClose();
  }
  void detachController() {
    sub_.cancel();
    if (controller_ && controller_->anchor_ == this) controller_->anchor_ = nullptr;
    controller_ = nullptr;
  }
  // The given controller was destroyed: the anchor goes on with its own.
  void controllerDestroyed() {
    detachController();
    setState();
  }

 private:
  void attach() {
    MenuController* c = view().args().controller;
    if (!c) {
      if (!own_) own_ = std::make_unique<MenuController>();
      c = own_.get();
    }
    if (c->anchor_ && c->anchor_ != this) c->anchor_->detachController();
    c->anchor_ = this;
    controller_ = c;
    sub_ = ListenerSubscription(*c, [this] { setState(); });
  }
  ViewPtr panel() {
    const auto& a = view().args();
    MenuController* c = controller_;
    ViewPtr p = make<MenuPanel>({.controller = c, .root = root_, .groups = groups_, .style = a.style, .children = a.menuChildren});
    // A press in this panel is inside every menu above it too.
    for (size_t i = 0; i + 1 < groups_.size(); ++i) p = make<TapRegion>({.groupId = groups_[i], .child = p});
    p = make<TapRegion>({.groupId = group_,
                         .onTapOutside = [c](const PointerEvent&) { c->close(); },
                         .consumeOutsideTaps = a.consumeOutsideTap,
                         .child = p});
    std::optional<double> maxHeight = a.style.maxHeight;
    std::optional<Offset> at = c->position_;
    Alignment alignment = a.style.alignment;
    Offset offset = a.alignmentOffset;
    return make<PortalFollower>(
        {.constraints = [maxHeight](Size o) { return BoxConstraints{0, o.width, 0, std::min(o.height, maxHeight.value_or(o.height))}; },
         .position = [at, alignment, offset](const Rect& anchor, Size o, Size s) {
           Offset p = at ? anchor.topLeft() + *at : alignment.withinRect(anchor) + offset;
           // Kept inside the overlay; a panel larger than it keeps its top left in.
           return Offset{std::clamp(p.dx, 0.0, std::max(0.0, o.width - s.width)),
                         std::clamp(p.dy, 0.0, std::max(0.0, o.height - s.height))};
         },
         .child = p});
  }

  std::unique_ptr<MenuController> own_;
  MenuController* controller_ = nullptr;
  MenuController* root_ = nullptr;
  ListenerSubscription sub_;
  OverlayPortalController portal_;
  std::string group_;
  std::vector<std::string> groups_;
};

namespace {

// Controllers whose menu is open, oldest first.
std::vector<MenuController*>& openMenuControllers() {
  static std::vector<MenuController*> open;
  return open;
}

void forgetOpenMenu(MenuController* c) {
  auto& open = openMenuControllers();
  open.erase(std::remove(open.begin(), open.end(), c), open.end());
}

}  // namespace

void closeOpenMenus() {
  // Each close takes its controller off the list first, so this ends.
  auto& open = openMenuControllers();
  while (!open.empty()) open.back()->close();
}

MenuController::~MenuController() {
  forgetOpenMenu(this);
  if (anchor_) anchor_->controllerDestroyed();
}

void MenuController::open(std::optional<Offset> position) {
  bool was = open_;
  if (was && position == position_) return;
  open_ = true;
  position_ = position;
  if (!was) openMenuControllers().push_back(this);
  if (anchor_) {
    try {
      anchor_->sync();
    } catch (...) {
      open_ = was;
      if (!was) forgetOpenMenu(this);
      throw;
    }
  }
  notifyListeners();
  if (anchor_ && !was) anchor_->opened();
}

void MenuController::close() {
  if (!open_) return;
  open_ = false;
  forgetOpenMenu(this);
  position_.reset();
  if (anchor_) anchor_->sync();
  notifyListeners();
  if (anchor_) anchor_->closed();
}

BoxDecoration MenuStyle::defaultDecoration() {
  BoxDecoration d;
  d.color = Color(0xFFFFFFFF);
  d.borderRadius = BorderRadius::circular(6);
  d.boxShadow = {BoxShadow{.color = Color(0x33000000), .offset = {0, 2}, .blurRadius = 8}};
  return d;
}

std::unique_ptr<State> MenuAnchor::createState() const { return std::make_unique<MenuAnchorState>(); }
std::unique_ptr<State> MenuPanel::createState() const { return std::make_unique<MenuPanelState>(); }
std::unique_ptr<State> MenuItemButton::createState() const { return std::make_unique<MenuItemButtonState>(); }

FocusNode* MenuItemButton::focusNodeOf(const Element& row) {
  auto* s = dynamic_cast<MenuItemButtonState*>(row.stateOrNull());
  return s ? s->node() : nullptr;
}

}  // namespace corvane::ui
