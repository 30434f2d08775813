#include "ui/widgets/scrollbar.h"

#include <algorithm>

#include "ui/foundation/loop.h"
#include "ui/widgets/gesture_detector.h"

namespace corvane::ui {
namespace {

// How long the thumb stays after the view stops scrolling.
constexpr Duration kLinger = 600ms;

class ThumbPainter final : public CustomPainter {
 public:
  struct Look {
    Rect track{}, thumb{};
    double radius = 0;
    Color thumbColor{}, trackColor{}, trackBorderColor{};
    bool showTrack = false, showThumb = false;
    bool operator==(const Look&) const = default;
  };
  explicit ThumbPainter(Look l) : l_(l) {}
  void paint(Canvas& canvas, Size) override {
    if (l_.showTrack) {
      if (l_.trackColor.alpha()) canvas.drawRect(l_.track, Paint{.color = l_.trackColor});
      if (l_.trackBorderColor.alpha())
        canvas.drawRect(l_.track, Paint{.color = l_.trackBorderColor, .style = PaintStyle::stroke, .strokeWidth = 1});
    }
    if (l_.showThumb) canvas.drawRRect(BorderRadius::circular(l_.radius).toRRect(l_.thumb), Paint{.color = l_.thumbColor});
  }
  bool shouldRepaint(const CustomPainter& old) const override { return !(static_cast<const ThumbPainter&>(old).l_ == l_); }

 private:
  Look l_;
};

class ScrollbarState final : public ViewState<Scrollbar> {
 public:
  void initState() override {
    listen();
    wrap();
  }
  void didUpdate(const Scrollbar& old) override {
    const auto& was = old.args();
    if (was.controller != view().args().controller) listen();
    if (was.child != view().args().child) wrap();
  }
  void dispose() override {
    sub_ = {};
    linger_ = {};
    endDrag();
  }
  ViewPtr build(BuildContext& ctx) override {
    ScrollbarThemeData t = ScrollbarTheme::of(ctx);
    const auto& a = view().args();
    if (a.thumbVisibility) t.thumbVisibility = *a.thumbVisibility;
    if (a.interactive) t.interactive = *a.interactive;
    if (a.thickness) t.thickness = *a.thickness;
    if (a.radius) t.radius = *a.radius;
    theme_ = t;
    ScrollPosition* p = position();
    if (!p) return make<Stack>({.children = {wrapped_}});
    bool vertical = p->axis() == Axis::vertical;
    double across = t.thickness + 2 * t.crossAxisMargin;
    auto strip = make<LayoutBuilder>({.builder = [this, vertical](BuildContext&, const BoxConstraints& c) {
      return stripFor(vertical, vertical ? c.maxHeight : c.maxWidth);
    }});
    if (t.interactive) {
      strip = make<MouseRegion>({.onEnter = [this](const PointerEvent&) { setHovered(true); },
                                 .onExit = [this](const PointerEvent&) { setHovered(false); },
                                 .child = make<Listener>({.onPointerSignal = [this](const PointerEvent& e) { wheel(e); },
                                                          .child = drags(vertical, strip)})});
    } else {
      strip = make<IgnorePointer>({.child = strip});
    }
    ViewPtr placed = vertical ? make<Positioned>({.top = 0.0, .right = 0.0, .bottom = 0.0, .width = across, .child = strip})
                              : make<Positioned>({.left = 0.0, .right = 0.0, .bottom = 0.0, .height = across, .child = strip});
    return make<Stack>({.children = {wrapped_, placed}});
  }

 private:
  ScrollPosition* position() const {
    ScrollController* c = controller_.get();
    if (!c || c->positions().size() != 1) return nullptr;
    ScrollPosition* p = c->positions().front();
    return p->hasContentDimensions() ? p : nullptr;
  }
  void listen() {
    sub_ = {};
    ScrollController* c = view().args().controller;
    controller_ = c;
    if (!c) return;
    sub_ = ListenerSubscription(*c, [this] { setState(); });
  }
  void wrap() {
    auto predicate = view().args().notificationPredicate;
    wrapped_ = make<ScrollNotificationListener>({.onNotification =
                                                     [this, predicate](const ScrollNotification& n) {
                                                       if (predicate ? predicate(n) : n.depth == 0) scrolled(n.kind);
                                                       return false;
                                                     },
                                                 .child = view().args().child});
  }
  void scrolled(ScrollNotificationKind kind) {
    if (kind == ScrollNotificationKind::end) {
      linger_ = Loop::current().startTimer(kLinger, [this] {
        shown_ = false;
        setState();
      });
      return;
    }
    linger_ = {};
    if (!shown_) {
      shown_ = true;
      setState();
    }
  }
  void setHovered(bool h) {
    if (h == hovered_) return;
    hovered_ = h;
    setState();
  }
  ViewPtr stripFor(bool vertical, double mainExtent) {
    const ScrollbarThemeData& t = theme_;
    ThumbPainter::Look look;
    double track = std::max(0.0, mainExtent - 2 * t.mainAxisMargin);
    double across = t.thickness + 2 * t.crossAxisMargin;
    auto rect = [&](double mainStart, double mainLength, double crossStart, double crossLength) {
      return vertical ? Rect::fromLTWH(crossStart, mainStart, crossLength, mainLength)
                      : Rect::fromLTWH(mainStart, crossStart, mainLength, crossLength);
    };
    thumb_.reset();
    if (ScrollPosition* p = position()) thumb_ = ScrollbarThumb::of(*p, track, t.minThumbLength);
    trackLength_ = track;
    look.track = rect(t.mainAxisMargin, track, 0, across);
    look.radius = t.radius;
    look.trackColor = t.trackColor;
    look.trackBorderColor = t.trackBorderColor;
    look.showTrack = thumb_ && (hovered_ || dragging_);
    look.showThumb = thumb_ && (t.thumbVisibility || shown_ || hovered_ || dragging_);
    if (thumb_) look.thumb = rect(t.mainAxisMargin + thumb_->offset, thumb_->length, t.crossAxisMargin, t.thickness);
    look.thumbColor = dragging_ ? t.thumbDragColor : hovered_ ? t.thumbHoverColor : t.thumbColor;
    thumbRect_ = look.thumb;
    return make<CustomPaint>({.painter = std::make_shared<ThumbPainter>(look)});
  }
  ViewPtr drags(bool vertical, ViewPtr child) {
    GestureDetector::Args g;
    g.behavior = HitTestBehavior::opaque;
    auto start = [this](const DragStartDetails& d) { startDrag(d.localPosition); };
    auto update = [this](const DragUpdateDetails& d) { moveDrag(d.primaryDelta); };
    auto end = [this](const DragEndDetails&) { endDrag(); };
    auto cancel = [this] { endDrag(); };
    if (vertical) {
      g.onVerticalDragStart = start;
      g.onVerticalDragUpdate = update;
      g.onVerticalDragEnd = end;
      g.onVerticalDragCancel = cancel;
    } else {
      g.onHorizontalDragStart = start;
      g.onHorizontalDragUpdate = update;
      g.onHorizontalDragEnd = end;
      g.onHorizontalDragCancel = cancel;
    }
    g.child = std::move(child);
    return make<GestureDetector>(std::move(g));
  }
  void startDrag(Offset at) {
    ScrollPosition* p = position();
    // A press on the track beside the thumb does nothing.
    if (!p || !thumb_ || !thumbRect_.inflate(1).contains(at)) return;
    dragging_ = true;
    p->dragStart();
    setState();
  }
  void moveDrag(double delta) {
    ScrollPosition* p = position();
    if (!dragging_ || !p || !thumb_) return;
    double room = trackLength_ - thumb_->length;
    if (room <= 0) return;
    // The thumb follows the pointer: content moves the other way.
    p->dragUpdate(-delta * (p->maxScrollExtent() - p->minScrollExtent()) / room);
  }
  void endDrag() {
    if (!dragging_) return;
    dragging_ = false;
    if (ScrollPosition* p = position()) p->dragEnd();
    if (mounted()) setState();
  }
  void wheel(const PointerEvent& e) {
    ScrollPosition* p = position();
    if (!p) return;
    double delta = p->axis() == Axis::vertical ? e.scrollDelta.dy : e.scrollDelta.dx;
    if (p->reverse()) delta = -delta;
    double target = std::clamp(p->pixels() + delta, p->minScrollExtent(), p->maxScrollExtent());
    if (delta == 0 || target == p->pixels()) return;
    GestureBinding::instance().claimScroll([this, target](const PointerEvent&) {
      if (ScrollPosition* q = position()) q->jumpTo(target);
    });
  }

  ScrollbarThemeData theme_;
  ViewPtr wrapped_;
  ListenerSubscription sub_;
  ListenableRef<ScrollController> controller_;
  Timer linger_;
  std::optional<ScrollbarThumb> thumb_;
  Rect thumbRect_{};
  double trackLength_ = 0;
  bool shown_ = false, hovered_ = false, dragging_ = false;
};

}  // namespace

ScrollbarThemeData ScrollbarTheme::of(BuildContext& context) {
  const ScrollbarTheme* t = context.dependOn<ScrollbarTheme>();
  return t ? t->data_ : ScrollbarThemeData{};
}

std::optional<ScrollbarThumb> ScrollbarThumb::of(const ScrollPosition& p, double trackLength, double minLength) {
  double range = p.maxScrollExtent() - p.minScrollExtent();
  if (range <= 0 || trackLength <= 0) return std::nullopt;
  double length = trackLength * p.viewportDimension() / (p.viewportDimension() + range);
  length = std::clamp(length, std::min(minLength, trackLength), trackLength);
  double t = std::clamp((p.pixels() - p.minScrollExtent()) / range, 0.0, 1.0);
  // A reversed view starts at the bottom (right).
  if (p.reverse()) t = 1 - t;
  return ScrollbarThumb{(trackLength - length) * t, length};
}

std::unique_ptr<State> Scrollbar::createState() const { return std::make_unique<ScrollbarState>(); }

}  // namespace corvane::ui
