#include "app/onboarding/setup_tour_art.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/shared/app_icon.h"
#include "app/shared/app_surface.h"
#include "app/shared/app_theme.h"
#include "app/shared/app_type.h"
#include "app/shared/semantics_props.h"
#include "ui/painting/custom_painter.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/text.h"

namespace corvane {

using namespace ui;

namespace {

enum class Tone { user, ok, busy, ask, dim, plain };
struct ArtLine {
  std::string text;
  Tone tone;
};

BoxDecoration cardLook(double radius = 14) {
  BoxDecoration d;
  d.color = AppPalette::cardBg();
  d.border = Border::all({AppPalette::divider(), 1});
  d.borderRadius = BorderRadius::circular(radius);
  d.boxShadow = AppGlass::cardShadow();
  return d;
}

TextStyle monoStyle(double size, std::optional<Color> color = std::nullopt) {
  return AppType::monoLabel({.color = color ? *color : AppPalette::textSecondary()}).merge({.fontSize = size});
}
TextStyle sansStyle(double size, int weight = 400, std::optional<Color> color = std::nullopt) {
  return AppType::sans(size, weight, {.color = color ? *color : AppPalette::textPrimary()});
}

// An engine's mark: its initial on a tinted square (no engine pictures ship
// with this build).
ViewPtr engineMark(const std::string& engine, double size) {
  BoxDecoration d;
  d.color = AppPalette::onboardingAccent().withOpacity(0.18);
  d.borderRadius = BorderRadius::circular(size * 0.25);
  const std::string initial = engine.empty() ? "" : std::string(1, static_cast<char>(std::toupper(engine[0])));
  return make<SizedBox>({.width = size,
                         .height = size,
                         .child = make<DecoratedBox>(
                             {.decoration = d,
                              .child = make<Center>({.child = text(initial, sansStyle(size * 0.55, 700))})})});
}

ViewPtr busyDot() {
  BoxDecoration d;
  d.color = AppPalette::onboardingAccent();
  d.shape = BoxShape::circle;
  d.boxShadow = {BoxShadow{AppPalette::onboardingAccent().withOpacity(0.6), Offset(0, 0), 6, 0}};
  return make<SizedBox>({.width = 7, .height = 7, .child = make<DecoratedBox>({.decoration = d})});
}

ViewPtr artLine(const ArtLine& l, double size) {
  const Color green = AppPalette::online();
  switch (l.tone) {
    case Tone::user:
      return text("\u203a " + l.text, monoStyle(size, AppPalette::textPrimary()));
    case Tone::ok:
      return make<Row>({.children = {text("\u2713 ", monoStyle(size, green)), text(l.text, monoStyle(size))}});
    case Tone::busy:
      return make<Row>({.spacing = 6, .children = {busyDot(), text(l.text, monoStyle(size))}});
    case Tone::ask:
      return make<Row>({.children = {text("? ", monoStyle(size, AppPalette::onboardingAccent()).merge({.fontWeight = 700})),
                                     text(l.text, monoStyle(size))}});
    case Tone::dim:
      return text(l.text, monoStyle(size, AppPalette::textFaint()));
    case Tone::plain:
      return text(l.text, monoStyle(size));
  }
  return text(l.text, monoStyle(size));
}

ViewPtr mockPane(const std::string& engine, const std::string& title, const std::string& tag,
                 const std::vector<ArtLine>& lines, double size = 13) {
  BoxDecoration d;
  d.color = AppPalette::panelBg();
  d.border = Border::all({AppPalette::divider(), 1});
  d.borderRadius = BorderRadius::circular(10);
  ViewPtr header = make<Padding>(
      {.padding = EdgeInsets::symmetric(10, 8),
       .child = make<Row>({.spacing = 8,
                           .children = {engineMark(engine, 18),
                                        make<Expanded>({.child = make<Text>({.data = title,
                                                                             .style = sansStyle(13, 600),
                                                                             .overflow = TextOverflow::ellipsis,
                                                                             .maxLines = 1})}),
                                        text(tag, monoStyle(11, AppPalette::textFaint()))}})});
  std::vector<ViewPtr> body;
  for (const ArtLine& l : lines) body.push_back(artLine(l, size));
  return make<DecoratedBox>(
      {.decoration = d,
       .child = make<Column>(
           {.crossAxisAlignment = CrossAxisAlignment::stretch,
            .children = {header, make<SizedBox>({.height = 1, .child = coloredBox(AppPalette::divider())}),
                         make<Padding>({.padding = EdgeInsets::all(10),
                                        .child = make<Column>({.crossAxisAlignment = CrossAxisAlignment::start,
                                                               .spacing = 6,
                                                               .children = std::move(body)})})}})});
}

ViewPtr machineCard(AppGlyph icon, const std::string& name, const std::string& status,
                    const std::vector<std::string>& engines) {
  std::vector<ViewPtr> marks;
  for (const std::string& e : engines) marks.push_back(engineMark(e, 20));
  return make<SizedBox>(
      {.width = 190,
       .child = make<DecoratedBox>(
           {.decoration = cardLook(),
            .child = make<Padding>(
                {.padding = EdgeInsets::all(14),
                 .child = make<Column>(
                     {.crossAxisAlignment = CrossAxisAlignment::start,
                      .spacing = 6,
                      .children = {make<AppIcon>({.glyph = icon, .size = 20, .color = AppPalette::textSecondary()}),
                                   text(name, sansStyle(15, 700)), text(status, sansStyle(12, 400, AppPalette::textSecondary())),
                                   make<Row>({.spacing = 6, .children = std::move(marks)})}})})})});
}

class GlowPainter final : public CustomPainter {
 public:
  GlowPainter(Color accent, Color tagline) : accent_(accent), tagline_(tagline) {}
  void paint(Canvas& canvas, Size size) override {
    Paint a = Paint::fill(accent_);
    a.blurSigma = std::max(size.width, size.height) * 0.12;
    canvas.drawCircle(Offset(size.width * 0.62, size.height * 0.4), std::min(size.width, size.height) * 0.28, a);
    Paint t = Paint::fill(tagline_);
    t.blurSigma = std::max(size.width, size.height) * 0.1;
    canvas.drawCircle(Offset(size.width * 0.08, size.height * 0.92), std::min(size.width, size.height) * 0.22, t);
  }
  bool shouldRepaint(const CustomPainter& old) const override {
    const auto& o = static_cast<const GlowPainter&>(old);
    return o.accent_ != accent_ || o.tagline_ != tagline_;
  }

 private:
  Color accent_, tagline_;
};

class SpokesPainter final : public CustomPainter {
 public:
  SpokesPainter(Offset hub, std::vector<Offset> ends, Color color) : hub_(hub), ends_(std::move(ends)), color_(color) {}
  void paint(Canvas& canvas, Size) override {
    Paint p;
    p.color = color_;
    p.style = PaintStyle::stroke;
    p.strokeWidth = 1.5;
    for (const Offset& end : ends_) {
      const double dx = end.dx - hub_.dx, dy = end.dy - hub_.dy;
      const double length = std::sqrt(dx * dx + dy * dy);
      if (length <= 0) continue;
      for (double at = 0; at < length; at += 12) {
        const double stop = std::min(at + 6, length);
        canvas.drawLine(Offset(hub_.dx + dx * at / length, hub_.dy + dy * at / length),
                        Offset(hub_.dx + dx * stop / length, hub_.dy + dy * stop / length), p);
      }
    }
  }
  bool shouldRepaint(const CustomPainter& old) const override {
    const auto& o = static_cast<const SpokesPainter&>(old);
    return o.color_ != color_ || o.hub_ != hub_ || o.ends_ != ends_;
  }

 private:
  Offset hub_;
  std::vector<Offset> ends_;
  Color color_;
};

ViewPtr pill(const std::string& label, bool accent) {
  BoxDecoration d;
  d.color = AppPalette::cardBg();
  d.border = Border::all({accent ? AppPalette::onboardingAccent() : AppPalette::divider(), 1});
  d.shape = BoxShape::stadium;
  return make<DecoratedBox>({.decoration = d,
                             .child = make<Padding>({.padding = EdgeInsets::symmetric(10, 5),
                                                     .child = text(label, monoStyle(11))})});
}

ViewPtr fadingRule() {
  BoxDecoration d;
  d.gradient = LinearGradient{.colors = {kTransparent, AppPalette::divider(), kTransparent}};
  return make<SizedBox>({.height = 1, .child = make<DecoratedBox>({.decoration = d})});
}

}  // namespace

ViewPtr TourArtFrame::build(BuildContext& context) const {
  MediaData media = MediaScope::of(context);
  media.textScaleFactor = 1;
  ViewPtr canvas = a_.art ? a_.art() : SizedBox::shrink();
  ViewPtr fixed = make<MediaScope>({.data = media, .child = canvas});
  return make<Semantics>(
      {.properties = semanticsOf({.label = a_.label, .container = true}),
       .child = make<LayoutBuilder>({.builder = [fixed](BuildContext&, const BoxConstraints& box) -> ViewPtr {
         const double w = std::isfinite(box.maxWidth) ? box.maxWidth : kCanvasWidth;
         const double h = std::isfinite(box.maxHeight) ? box.maxHeight : kCanvasHeight;
         const double s = std::max(0.0, std::min(w / kCanvasWidth, h / kCanvasHeight));
         return make<Center>({.child = make<SizedBox>(
                                  {.width = kCanvasWidth * s,
                                   .height = kCanvasHeight * s,
                                   .child = make<Stack>({.children = {make<Positioned>(
                                                             {.left = 0,
                                                              .top = 0,
                                                              .width = kCanvasWidth,
                                                              .height = kCanvasHeight,
                                                              .child = make<Transform>(
                                                                  {.transform = Transform2D::scaling(s, s),
                                                                   .child = fixed})})}})})});
       }}),
       .key = a_.key});
}

ViewPtr TourGlow::build(BuildContext& context) const {
  AppTheme::watch(context);
  const double strength = AppTheme::isDark() ? 0.22 : 0.1;
  return make<CustomPaint>(
      {.painter = std::make_shared<GlowPainter>(AppPalette::onboardingAccent().withOpacity(strength),
                                                AppPalette::onboardingTagline().withOpacity(strength * 0.8))});
}

ViewPtr TourMachinesArt::build(BuildContext& context) const {
  AppTheme::watch(context);
  const Offset hub(300, 250);
  BoxDecoration hubLook;
  hubLook.color = Color::alphaBlend(AppPalette::onboardingAccent().withOpacity(0.14), AppPalette::cardBg());
  hubLook.shape = BoxShape::circle;
  hubLook.border = Border::all({AppPalette::onboardingAccent().withOpacity(0.5), 1});
  ViewPtr hubView = make<SizedBox>(
      {.width = 150,
       .height = 150,
       .child = make<DecoratedBox>(
           {.decoration = hubLook,
            .child = make<Column>({.mainAxisAlignment = MainAxisAlignment::center,
                                   .spacing = 4,
                                   .children = {make<SizedBox>({.width = 40, .height = 40}),
                                                text("Corvane", sansStyle(16, 700)),
                                                text(a_.hubLine, sansStyle(12, 400, AppPalette::textSecondary()))}})})});
  return make<Stack>(
      {.children = {
           make<Positioned>({.left = 0,
                             .top = 0,
                             .right = 0,
                             .bottom = 0,
                             .child = make<CustomPaint>({.painter = std::make_shared<SpokesPainter>(
                                                             hub, std::vector<Offset>{{95, 70}, {505, 110}, {300, 430}},
                                                             AppPalette::onboardingAccent().withOpacity(0.55))})}),
           make<Positioned>({.left = 0, .top = 0,
                             .child = machineCard(AppGlyph::computer, "MacBook", "2 agents working", {"claude", "codex"})}),
           make<Positioned>({.top = 40, .right = 0,
                             .child = machineCard(AppGlyph::computer, "Studio desktop", "1 agent working", {"opencode"})}),
           make<Positioned>({.left = 205, .bottom = 0,
                             .child = machineCard(AppGlyph::cloud, "Cloud box", "3 agents working",
                                                  {"codex", "claude", "pi"})}),
           make<Positioned>({.left = hub.dx - 75, .top = hub.dy - 75, .child = hubView}),
       }});
}

ViewPtr TourAgentsArt::build(BuildContext& context) const {
  AppTheme::watch(context);
  auto cell = [](ViewPtr pane) { return make<Expanded>({.child = pane}); };
  ViewPtr top = make<Row>(
      {.crossAxisAlignment = CrossAxisAlignment::stretch,
       .spacing = 10,
       .children = {cell(mockPane("claude", "Claude Code", "api",
                                  {{"add rate limits", Tone::user}, {"middleware.ts", Tone::ok}, {"running tests\u2026", Tone::busy}})),
                    cell(mockPane("codex", "Codex", "web",
                                  {{"fix the login page", Tone::user}, {"3 files changed", Tone::ok}, {"done in 41 s", Tone::plain}}))}});
  ViewPtr bottom = make<Row>(
      {.crossAxisAlignment = CrossAxisAlignment::stretch,
       .spacing = 10,
       .children = {cell(mockPane("opencode", "OpenCode", "docs",
                                  {{"write the changelog", Tone::user}, {"writing\u2026", Tone::busy}})),
                    cell(mockPane("cursor", "Cursor", "ios",
                                  {{"review PR #212", Tone::user}, {"needs your answer", Tone::ask}}))}});
  return make<Padding>(
      {.padding = EdgeInsets::symmetric(10, 50),
       .child = make<DecoratedBox>(
           {.decoration = cardLook(),
            .child = make<Padding>({.padding = EdgeInsets::all(12),
                                    .child = make<Column>({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                           .spacing = 10,
                                                           .children = {make<Expanded>({.child = top}),
                                                                        make<Expanded>({.child = bottom})}})})})});
}

ViewPtr TourSessionsArt::build(BuildContext& context) const {
  AppTheme::watch(context);
  ViewPtr pane = mockPane("claude", "Claude Code", "api \u00b7 main",
                          {{"Yesterday 18:02", Tone::dim},
                           {"migrate the users table", Tone::user},
                           {"migration 0042 written", Tone::ok},
                           {"\u2500\u2500\u2500 " + a_.machineWord + " restarted \u2500\u2500\u2500", Tone::dim},
                           {"Today 09:14 \u00b7 resumed", Tone::dim},
                           {"now backfill the emails", Tone::user},
                           {"working\u2026", Tone::busy}},
                          14);
  ViewPtr timeline = make<Row>({.children = {pill("Mon 18:02", false), make<Expanded>({.child = fadingRule()}),
                                             pill("restart", false), make<Expanded>({.child = fadingRule()}),
                                             pill("Tue 09:14 \u00b7 same session", true)}});
  return make<Padding>({.padding = EdgeInsets::symmetric(20, 30),
                        .child = make<Column>({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                               .spacing = 24,
                                               .children = {pane, timeline}})});
}

ViewPtr TourPhoneArt::build(BuildContext& context) const {
  AppTheme::watch(context);
  BoxDecoration phone;
  phone.color = AppPalette::windowBg();
  phone.border = Border::all({Color(0xFF111111), 8});
  phone.borderRadius = BorderRadius::circular(36);
  phone.boxShadow = AppGlass::cardShadow();
  BoxDecoration ask;
  ask.color = AppPalette::cardBg();
  ask.border = Border::all({AppPalette::onboardingAccent(), 1});
  ask.borderRadius = BorderRadius::circular(12);
  auto button = [](const std::string& label, Color fill, Color ink, bool bold) {
    BoxDecoration d;
    d.color = fill;
    d.borderRadius = BorderRadius::circular(8);
    return make<Expanded>({.child = make<DecoratedBox>(
                               {.decoration = d,
                                .child = make<Padding>({.padding = EdgeInsets::symmetric(0, 8),
                                                        .child = make<Center>({.child = text(label, sansStyle(12, bold ? 700 : 500, ink))})})})});
  };
  ViewPtr question = make<DecoratedBox>(
      {.decoration = ask,
       .child = make<Padding>(
           {.padding = EdgeInsets::all(12),
            .child = make<Column>(
                {.crossAxisAlignment = CrossAxisAlignment::stretch,
                 .spacing = 8,
                 .children = {text("Codex needs you", sansStyle(13, 700)), text("Deploy to production?", sansStyle(12)),
                              make<Row>({.spacing = 8,
                                         .children = {button("Not now", AppPalette::panelBg(), AppPalette::textPrimary(), false),
                                                      button("Deploy", AppPalette::onboardingAccent(), Color(0xFF1A1206), true)}})}})})});
  BoxDecoration notch;
  notch.color = Color(0xFF111111);
  notch.shape = BoxShape::stadium;
  ViewPtr screen = make<Padding>(
      {.padding = EdgeInsets::all(12),
       .child = make<Column>(
           {.crossAxisAlignment = CrossAxisAlignment::stretch,
            .spacing = 12,
            .children = {make<Center>({.child = make<SizedBox>({.width = 80, .height = 18, .child = make<DecoratedBox>({.decoration = notch})})}),
                         mockPane("codex", "Codex", "web",
                                  {{"ship the pricing page", Tone::user}, {"built", Tone::ok}, {"deploying\u2026", Tone::busy}}, 12),
                         question}})});
  return make<Center>({.child = make<SizedBox>(
                           {.width = 250, .height = 470, .child = make<DecoratedBox>({.decoration = phone, .child = screen})})});
}

ViewPtr TourDeviceArt::build(BuildContext& context) const {
  AppTheme::watch(context);
  return make<Padding>({.padding = EdgeInsets::symmetric(20, 40),
                        .child = make<DecoratedBox>({.decoration = cardLook(18)})});
}

}  // namespace corvane
