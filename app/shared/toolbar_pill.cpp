#include "app/shared/toolbar_pill.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/shared/app_surface.h"
#include "app/shared/semantics_props.h"
#include "app/shared/text_measure.h"
#include "ui/widgets/gesture_detector.h"
#include "ui/widgets/implicit_animations.h"

namespace corvane {
using namespace ui;

Color ToolbarPill::tint(bool enabled, bool on) {
  if (!enabled) return AppPalette::textFaint();
  if (!on) return AppPalette::textPrimary();
  return byBrightness(0xFF8BA9FF, 0xFF2F5BEA);
}

Color ToolbarPill::fill(bool on, bool lit) {
  if (on) return lit ? AppSurface::accentWashHover() : byBrightness(0x242F5BEA, 0x142F5BEA);
  return lit ? byBrightness(0x0DFFFFFF, 0x07000000) : kTransparent;
}

namespace {

class ToolbarPillState final : public ViewState<ToolbarPill> {
 public:
  ViewPtr build(BuildContext& context) override {
    AppTheme::watch(context);
    const auto& a = view().args();
    const bool enabled = static_cast<bool>(a.onTap);
    const bool lit = a.highlighted || (hovered_ && enabled);
    BoxDecoration d;
    d.color = ToolbarPill::fill(a.on, lit);
    d.borderRadius = BorderRadius::circular(10);
    if (a.outlined) d.border = Border::all({byBrightness(0x14FFFFFF, 0x0F000000), 1});
    return make<MouseRegion>(
        {.onEnter = [this](const PointerEvent&) { setHovered(true); },
         .onExit = [this](const PointerEvent&) { setHovered(false); },
         .cursor = enabled ? MouseCursor::click : MouseCursor::defer,
         .child = make<GestureDetector>(
             {.onTap = a.onTap,
              .behavior = HitTestBehavior::opaque,
              .child = make<SizedBox>(
                  {.height = 26.0,
                   .child = make<DecoratedBox>(
                       {.decoration = d,
                        .child = make<Padding>({.padding = EdgeInsets::symmetric(9, 0),
                                                .child = make<Center>({.widthFactor = 1.0, .child = a.content})})})})})});
  }

 private:
  void setHovered(bool h) {
    if (h != hovered_) setState([&] { hovered_ = h; });
  }
  bool hovered_ = false;
};

}  // namespace

std::unique_ptr<State> ToolbarPill::createState() const { return std::make_unique<ToolbarPillState>(); }

ViewPtr AppTabPill::build(BuildContext& context) const {
  AppTheme::watch(context);
  const double scale = MediaScope::textScaleOf(context);
  TextStyle selectedStyle = AppType::body({.color = AppPalette::textPrimary(), .fontWeight = 500, .height = 1.25});
  const double width = std::ceil(singleLineWidth(a_.label, selectedStyle, scale));
  TextStyle style = a_.selected ? selectedStyle
                                : AppType::body({.color = AppPalette::textSecondary(), .fontWeight = 400, .height = 1.25});
  ViewPtr label = make<SizedBox>({.width = width,
                                  .child = make<Text>({.data = a_.label,
                                                       .style = style,
                                                       .textAlign = TextAlign::center,
                                                       .softWrap = false,
                                                       .maxLines = 1,
                                                       .strutStyle = AppType::controlStrut()})});
  Color fill = a_.selected ? byBrightness(0x14FFFFFF, 0x0D000000) : kTransparent;
  ViewPtr pill = make<Clip>(
      {.borderRadius = BorderRadius::circular(10),
       .child = make<AnimatedColor>(
           {.color = fill,
            .animation = {.duration = std::chrono::milliseconds(200)},
            .child = make<Padding>({.padding = EdgeInsets::symmetric(8, 6), .child = label})})});
  return make<Semantics>(
      {.properties = semanticsOf({.label = a_.label, .flags = buttonFlags(true, a_.selected)}),
       .child = make<MouseRegion>({.cursor = MouseCursor::click,
                                   .child = make<GestureDetector>({.onTap = a_.onTap,
                                                                   .behavior = HitTestBehavior::opaque,
                                                                   .child = excludeSemantics(pill),
                                                                   .key = a_.tapKey})})});
}

RatingStarPainter::RatingStarPainter(double fraction, Color outline)
    : fraction_(std::clamp(fraction, 0.0, 1.0)), outline_(outline) {}

void RatingStarPainter::paint(Canvas& canvas, Size size) {
  Path star;
  for (int i = 0; i < 10; ++i) {
    double angle = i * std::numbers::pi / 5 - std::numbers::pi / 2;
    double r = i % 2 == 0 ? 10.5 : 4.8;
    double x = 12 + r * std::cos(angle), y = 12 + r * std::sin(angle);
    if (i == 0) {
      star.moveTo(x, y);
    } else {
      star.lineTo(x, y);
    }
  }
  star.close();
  canvas.save();
  canvas.scale(size.width / 24, size.height / 24);
  if (fraction_ > 0) {
    canvas.save();
    canvas.clipRect(Rect{0, 0, 24 * fraction_, 24});
    canvas.drawPath(star, Paint::fill(Color(0xFFF5A623)));
    canvas.restore();
  }
  Paint line = Paint::stroke(outline_, 1.8);
  line.strokeJoin = StrokeJoin::round;
  canvas.drawPath(star, line);
  canvas.restore();
}

bool RatingStarPainter::shouldRepaint(const CustomPainter& old) const {
  auto* o = dynamic_cast<const RatingStarPainter*>(&old);
  return !o || o->fraction_ != fraction_ || o->outline_ != outline_;
}

ViewPtr AppRatingStar::build(BuildContext&) const {
  return make<CustomPaint>(
      {.painter = std::make_shared<RatingStarPainter>(a_.fraction, a_.outline), .size = {a_.size, a_.size}});
}

}  // namespace corvane
