#include "app/screens/window_caption_buttons.h"

#include "app/shared/app_theme.h"
#include "ui/painting/custom_painter.h"
#include "ui/semantics/semantics_update.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/focus_scope.h"
#include "ui/widgets/gesture_detector.h"
#include "ui/widgets/overlay.h"

namespace corvane {

using namespace ui;

namespace {

enum class CaptionGlyph { minimize, maximize, restore, close };

// The 12 px glyphs drawn as thin lines.
class CaptionGlyphPainter final : public CustomPainter {
 public:
  CaptionGlyphPainter(CaptionGlyph glyph, Color color) : glyph_(glyph), color_(color) {}
  void paint(Canvas& canvas, Size size) override {
    const Paint pen = Paint::stroke(color_, 1);
    const double w = size.width, h = size.height;
    switch (glyph_) {
      case CaptionGlyph::minimize:
        canvas.drawLine({0, h / 2}, {w, h / 2}, pen);
        break;
      case CaptionGlyph::maximize:
        canvas.drawRect(Rect{0.5, 0.5, w - 0.5, h - 0.5}, pen);
        break;
      case CaptionGlyph::restore:
        canvas.drawRect(Rect{0.5, 2.5, w - 2.5, h - 0.5}, pen);
        canvas.drawLine({2.5, 0.5}, {w - 0.5, 0.5}, pen);
        canvas.drawLine({w - 0.5, 0.5}, {w - 0.5, h - 2.5}, pen);
        break;
      case CaptionGlyph::close:
        canvas.drawLine({0, 0}, {w, h}, pen);
        canvas.drawLine({w, 0}, {0, h}, pen);
        break;
    }
  }
  bool shouldRepaint(const CustomPainter& old) const override {
    const auto* o = dynamic_cast<const CaptionGlyphPainter*>(&old);
    return !o || o->glyph_ != glyph_ || o->color_ != color_;
  }

 private:
  CaptionGlyph glyph_;
  Color color_;
};

class CaptionButton final : public StatefulView {
 public:
  struct Args {
    std::string label;
    CaptionGlyph glyph = CaptionGlyph::minimize;
    std::function<void()> action;
    bool closeStyle = false;
    Key key{};
  };
  explicit CaptionButton(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<State> createState() const override;

 private:
  Args a_;
};

class CaptionButtonState final : public ViewState<CaptionButton> {
 public:
  ViewPtr build(BuildContext&) override {
    const auto& a = view().args();
    const bool active = hovered_ || focused_;
    Color fill = kTransparent;
    if (active) fill = a.closeStyle ? Color(0xFFC42B1C) : AppTheme::isDark() ? Color(0x0DFFFFFF) : Color(0x07000000);
    const Color ink = active && a.closeStyle ? kWhite : AppPalette::textPrimary();
    ViewPtr icon = excludeSemantics(make<SizedBox>(
        {.width = 12, .height = 12,
         .child = make<CustomPaint>({.painter = std::make_shared<CaptionGlyphPainter>(a.glyph, ink)})}));
    ViewPtr body = coloredBox(fill, make<SizedBox>({.width = 46, .child = make<Center>({.child = icon})}));
    std::function<void()> action = a.action;
    ViewPtr focus = make<Focus>({.onKeyEvent = [action](FocusNode&, const KeyEvent& e) {
                                   if (e.kind != KeyEventKind::down) return KeyEventResult::ignored;
                                   if (e.logical != LogicalKey::enter() && e.logical != LogicalKey::space())
                                     return KeyEventResult::ignored;
                                   if (action) action();
                                   return KeyEventResult::handled;
                                 },
                                 .onFocusChange = [this](bool on) {
                                   if (focused_ != on) setState([&] { focused_ = on; });
                                 },
                                 .child = body});
    ViewPtr hover = make<MouseRegion>({.onEnter = [this](const PointerEvent&) { setHovered(true); },
                                       .onExit = [this](const PointerEvent&) { setHovered(false); },
                                       .cursor = MouseCursor::click,
                                       .child = make<GestureDetector>({.onTap = action, .child = focus})});
    SemanticsProperties props;
    props.label = a.label;
    props.flags = uint64_t(SemanticsFlag::isButton);
    if (action) props.actions[uint64_t(SemanticsAction::tap)] = action;
    return make<Semantics>(
        {.properties = props,
         .child = make<Tooltip>({.message = a.label, .excludeFromSemantics = true, .child = hover})});
  }

 private:
  void setHovered(bool on) {
    if (hovered_ != on) setState([&] { hovered_ = on; });
  }
  bool hovered_ = false;
  bool focused_ = false;
};

std::unique_ptr<State> CaptionButton::createState() const { return std::make_unique<CaptionButtonState>(); }

class WindowCaptionButtonsState final : public ViewState<WindowCaptionButtons> {
 public:
  void initState() override {
    window_ = view().args().window ? view().args().window : desktopWindowControl();
    if (!window_) return;
    if (Listenable* changes = window_->stateChanges()) changed_ = lifetime().listen(*changes, [this] { ask(); });
    ask();
  }

  ViewPtr build(BuildContext&) override {
    const bool max = maximized_.value_or(false);
    WindowControl* w = window_;
    auto call = [w](Future<void> (WindowControl::*op)()) -> std::function<void()> {
      if (!w) return nullptr;
      return [w, op] { (w->*op)().ignore(); };
    };
    std::vector<ViewPtr> buttons = {
        make<CaptionButton>({.label = "Minimize", .glyph = CaptionGlyph::minimize,
                             .action = call(&WindowControl::minimize), .key = Key("windows-window-minimize")}),
        make<CaptionButton>({.label = max ? "Restore" : "Maximize",
                             .glyph = max ? CaptionGlyph::restore : CaptionGlyph::maximize,
                             .action = call(max ? &WindowControl::unmaximize : &WindowControl::maximize),
                             .key = Key("windows-window-maximize")}),
        make<CaptionButton>({.label = "Close", .glyph = CaptionGlyph::close, .action = call(&WindowControl::close),
                             .closeStyle = true, .key = Key("windows-window-close")}),
    };
    return make<SizedBox>({.height = view().args().height,
                           .child = make<Row>({.mainAxisSize = MainAxisSize::min,
                                               .crossAxisAlignment = CrossAxisAlignment::stretch,
                                               .children = buttons})});
  }

 private:
  // The answer is kept only while mounted; an earlier event may come first.
  void ask() { store(window_->isMaximized()).ignore(); }
  Future<void> store(Future<bool> asked) {
    std::shared_ptr<bool> alive = alive_;
    bool answer = false;
    try {
      answer = co_await asked;
    } catch (const std::exception&) {
      co_return;
    }
    if (*alive && mounted()) setState([&] { maximized_ = answer; });
  }

 public:
  void dispose() override { *alive_ = false; }

 private:
  WindowControl* window_ = nullptr;
  std::optional<bool> maximized_;
  ListenerSubscription changed_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class WindowCaptionDragAreaState final : public ViewState<WindowCaptionDragArea> {
 public:
  ViewPtr build(BuildContext&) override {
    WindowControl* w = view().args().window ? view().args().window : desktopWindowControl();
    if (!w) return view().args().child;
    return make<GestureDetector>({.onDoubleTap = [w] { toggle(w).ignore(); },
                                  .onPanStart = [w](const DragStartDetails&) { w->startDragging().ignore(); },
                                  .behavior = HitTestBehavior::opaque,
                                  .child = view().args().child});
  }

 private:
  static Future<void> toggle(WindowControl* w) {
    Future<bool> asked = w->isMaximized();
    const bool maximized = co_await asked;
    Future<void> done = maximized ? w->unmaximize() : w->maximize();
    co_await done;
  }
};

}  // namespace

std::unique_ptr<State> WindowCaptionDragArea::createState() const {
  return std::make_unique<WindowCaptionDragAreaState>();
}

std::unique_ptr<State> WindowCaptionButtons::createState() const { return std::make_unique<WindowCaptionButtonsState>(); }

}  // namespace corvane
