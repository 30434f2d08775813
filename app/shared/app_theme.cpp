#include "app/shared/app_theme.h"

#include <cmath>

#include "app/shared/terminal_font.h"

namespace corvane {
using namespace ui;

namespace {

class BrightnessScopeView final : public InheritedNotifier {
 public:
  explicit BrightnessScopeView(ViewPtr child) : InheritedNotifier(&AppTheme::brightness(), std::move(child)) {}
};

class PaletteScopeView final : public InheritedNotifier {
 public:
  explicit PaletteScopeView(ViewPtr child) : InheritedNotifier(&AppTheme::palette(), std::move(child)) {}
};

const PaletteColors& surface() { return colorsOf(AppTheme::surfacePalette()); }

bool hasOwnInk() { return surface().sidebarInk.has_value(); }
bool hasOwnInk(BuildContext& context) { return hasOwnInk() && context.read<SidebarInk>() != nullptr; }

}  // namespace

BrightnessNotifier& AppTheme::brightness() {
  static BrightnessNotifier b(Brightness::dark);
  return b;
}

ValueNotifier<CorvanePalette>& AppTheme::palette() {
  static ValueNotifier<CorvanePalette> p(CorvanePalette::graphite);
  return p;
}

CorvanePalette AppTheme::paletteFor(Brightness b) {
  CorvanePalette active = palette().value();
  if (brightnessOf(active) == b) return active;
  return b == Brightness::dark ? CorvanePalette::graphite : CorvanePalette::paper;
}

Brightness AppTheme::watch(BuildContext& context) {
  TerminalFontScope::watch(context);
  context.dependOn<BrightnessScopeView>();
  context.dependOn<PaletteScopeView>();
  return brightness().value();
}

ViewPtr BrightnessScope::build(BuildContext&) const {
  return make<TerminalFontScope>(
      {.child = std::make_shared<BrightnessScopeView>(std::make_shared<PaletteScopeView>(a_.child))});
}

Color AppPalette::windowBg() { return surface().windowBg; }
Color AppPalette::panelBg() { return surface().panelBg; }
Color AppPalette::cardBg() { return surface().cardBg; }
Color AppPalette::cardBgHover() { return surface().cardBgHover; }
Color AppPalette::swarmField() { return surface().workspace; }
Color AppPalette::swarmWelcome() { return surface().workspace; }
Color AppPalette::swarmTabBar() { return surface().tabBar; }
Color AppPalette::swarmSearchSurface() { return surface().search; }
Color AppPalette::swarmAccent() { return surface().accent; }
Color AppPalette::swarmSidebar() { return surface().sidebar.value_or(surface().workspace); }
Color AppPalette::textPrimary() { return surface().textPrimary.value_or(byBrightness(0xFFF5F5F5, 0xFF1A1A18)); }
Color AppPalette::textSecondary() { return surface().textSecondary.value_or(byBrightness(0xFFA8A8A2, 0xFF62615B)); }
Color AppPalette::textFaint() { return textFaintFor(AppTheme::isDark()); }
Color AppPalette::textFaintFor(bool dark) {
  const PaletteColors& p = colorsOf(AppTheme::paletteFor(dark ? Brightness::dark : Brightness::light));
  return p.textFaint.value_or(Color(dark ? 0xFF6E6E68 : 0xFF7A7973));
}

AppMenuStyle AppMenu::style(const AppMenuStyleArgs& a) {
  AppMenuStyle s;
  BoxDecoration d;
  d.color = fill();
  d.borderRadius = BorderRadius::circular(16);
  d.border = Border::all({rim(), 1});
  s.menu.decoration = d;
  s.menu.padding = EdgeInsets::symmetric(0, 5);
  s.menu.maxHeight = a.maxHeight.value_or(240);
  s.minWidth = a.minWidth;
  s.maxWidth = a.maxWidth;
  return s;
}

ViewPtr AppMenuDivider::build(BuildContext& context) const {
  AppTheme::watch(context);
  return make<Padding>({.padding = EdgeInsets::symmetric(6, 5),
                        .child = make<SizedBox>({.height = 1.0, .child = coloredBox(AppPalette::divider())})});
}

ViewPtr FieldLabel::build(BuildContext& context) const {
  AppTheme::watch(context);
  return make<Padding>({.padding = EdgeInsets::only(0, 0, 0, 6),
                        .child = text(a_.text, AppType::label({.color = AppPalette::textSecondary()}))});
}

ViewPtr SidebarInk::scope(BuildContext& context, ViewPtr child) {
  if (hasOwnInk()) {
    Color ink = *surface().sidebarInk;
    child = make<IconTheme>({.color = ink, .child = DefaultTextStyle::merge(context, {.color = ink}, std::move(child))});
  }
  return std::make_shared<SidebarInk>(std::move(child));
}

Color SidebarInk::foreground(BuildContext& c) { return hasOwnInk(c) ? *surface().sidebarInk : AppPalette::textPrimary(); }
Color SidebarInk::muted(BuildContext& c) {
  return hasOwnInk(c) ? surface().sidebarInkMuted.value_or(*surface().sidebarInk) : AppPalette::textSecondary();
}
Color SidebarInk::faint(BuildContext& c) {
  return hasOwnInk(c) ? surface().sidebarInk->withOpacity(0.5) : AppPalette::textFaint();
}
Color SidebarInk::hoverFill(BuildContext& c) { return hasOwnInk(c) ? hover() : byBrightness(0x0DFFFFFF, 0x07000000); }
Color SidebarInk::selectedFill(BuildContext& c) {
  return hasOwnInk(c) ? selected() : byBrightness(0x14FFFFFF, 0x0D000000);
}
std::optional<TextStyle> SidebarInk::textStyle(BuildContext& c) {
  if (!hasOwnInk(c)) return std::nullopt;
  return AppType::body({.color = *surface().sidebarInk});
}
Color SidebarInk::ink() { return hasOwnInk() ? *surface().sidebarInk : AppPalette::textPrimary(); }
Color SidebarInk::inkMuted() {
  return hasOwnInk() ? surface().sidebarInkMuted.value_or(*surface().sidebarInk) : AppPalette::textSecondary();
}
Color SidebarInk::hover() {
  if (!hasOwnInk()) return byBrightness(0x0DFFFFFF, 0x07000000);
  return surface().sidebarHover.value_or(surface().cardBgHover);
}
Color SidebarInk::selected() {
  if (!hasOwnInk()) return byBrightness(0x14FFFFFF, 0x0D000000);
  return surface().sidebarSelected.value_or(surface().cardBgHover);
}

Color colorFromHsl(double hue, double saturation, double lightness) {
  double s = saturation / 100, l = lightness / 100;
  double chroma = (1 - std::fabs(2 * l - 1)) * s;
  double h = std::fmod(hue, 360) / 60;
  double x = chroma * (1 - std::fabs(std::fmod(h, 2) - 1));
  double r = 0, g = 0, b = 0;
  if (h < 1) {
    r = chroma, g = x;
  } else if (h < 2) {
    r = x, g = chroma;
  } else if (h < 3) {
    g = chroma, b = x;
  } else if (h < 4) {
    g = x, b = chroma;
  } else if (h < 5) {
    r = x, b = chroma;
  } else {
    r = chroma, b = x;
  }
  double m = l - chroma / 2;
  auto ch = [m](double v) { return int(std::lround((v + m) * 255)); };
  return Color::fromARGB(255, ch(r), ch(g), ch(b));
}

const std::array<std::pair<Color, Color>, 8>& SwarmPalette::faces() {
  static const std::array<std::pair<Color, Color>, 8> faces = {{
      {colorFromHsl(14, 86, 72), colorFromHsl(10, 76, 62)},
      {colorFromHsl(38, 92, 70), colorFromHsl(32, 84, 59)},
      {colorFromHsl(146, 46, 64), colorFromHsl(150, 42, 52)},
      {colorFromHsl(178, 44, 60), colorFromHsl(182, 48, 48)},
      {colorFromHsl(206, 82, 70), colorFromHsl(212, 72, 59)},
      {colorFromHsl(238, 72, 76), colorFromHsl(242, 60, 65)},
      {colorFromHsl(274, 60, 76), colorFromHsl(278, 48, 64)},
      {colorFromHsl(334, 76, 76), colorFromHsl(338, 66, 65)},
  }};
  return faces;
}

Color SwarmPalette::leadRing() {
  static const Color ring = colorFromHsl(42, 92, 58);
  return ring;
}

bool IconTheme::updateShouldNotify(const InheritedView& old) const {
  const Args& o = static_cast<const IconTheme&>(old).a_;
  return o.color != a_.color || o.size != a_.size || o.opacity != a_.opacity;
}

// ---- buildAppTheme ----

BorderSide AppButtonStyle::rim(const ControlStates& s) const {
  double width = highContrast ? 2 : 1.5;
  if (filled) return {kTransparent, width};
  double alpha = s.disabled ? 0.06 : (highContrast ? 0.6 : 0.09);
  return {onSurface.withOpacity(alpha), width};
}

Color AppIconButtonStyle::overlay(const ControlStates& s) const {
  if (s.disabled) return kTransparent;
  if (s.pressed) return pressedOverlay;
  if (s.hovered || s.focused) return hoverOverlay;
  return kTransparent;
}

Color AppMenuButtonStyle::background(const ControlStates& s) const {
  if (s.disabled) return kTransparent;
  return s.hovered || s.focused ? kAccentBlue : kTransparent;
}

Color AppMenuButtonStyle::foreground(const ControlStates& s) const {
  if (s.disabled) return onSurface.withOpacity(0.38);
  return s.hovered || s.focused ? kWhite : onSurface;
}

AppThemeData buildAppTheme(Brightness brightness, BuildThemeArgs a) {
  const bool dark = brightness == Brightness::dark;
  const PaletteColors& p = colorsOf(AppTheme::paletteFor(brightness));
  auto pick = [dark](uint32_t d, uint32_t l) { return Color(dark ? d : l); };
  AppThemeData t;
  t.brightness = brightness;
  t.highContrast = a.highContrast;

  AppColorScheme& cs = t.colors;
  cs.primary = cs.secondary = kAccentBlue;
  cs.onPrimary = kWhite;
  cs.onSecondary = kBlack;
  cs.error = p.danger.value_or(pick(0xFFFF7068, 0xFFB3261E));
  cs.onError = dark ? kBlack : kWhite;
  cs.surface = p.windowBg;
  cs.onSurface = dark ? p.textPrimary.value_or(Color(0xFFF5F5F5)) : p.foreground;
  cs.surfaceContainerHighest = dark ? p.cardBg : p.panelBg;
  cs.onSurfaceVariant = p.textSecondary.value_or(pick(0xFFA8A8A2, 0xFF62615B));
  cs.outline = cs.outlineVariant = pick(0x14FFFFFF, 0x0F000000);
  cs.background = pick(0xFF121212, 0xFFFFFFFF);
  cs.onBackground = dark ? kWhite : kBlack;
  if (a.highContrast) {
    cs.outline = cs.onSurface.withOpacity(0.6);
    cs.outlineVariant = cs.onSurface.withOpacity(0.4);
  }
  const Color variant = cs.onSurfaceVariant;
  const Color rimColor = pick(0x1FFFFFFF, 0x14000000);
  const Color menuFill = pick(0xFF2E2E2E, 0xFFFFFFFF);
  const Color on = cs.onSurface;

  AppTextTheme& tx = t.text;
  tx.displayLarge = tx.displayMedium = tx.displaySmall = AppType::display({.color = on});
  tx.headlineLarge = tx.headlineMedium = tx.headlineSmall = tx.titleLarge = AppType::title({.color = on});
  tx.titleMedium = AppType::heading({.color = on});
  tx.titleSmall = AppType::label({.color = on});
  tx.bodyLarge = tx.bodyMedium = AppType::body({.color = on});
  tx.bodySmall = AppType::body({.color = variant});
  tx.labelLarge = tx.labelMedium = AppType::label({.color = on});
  tx.labelSmall = AppType::caption({.color = on, .fontWeight = 500});

  AppButtonStyle base;
  base.padding = AppControl::paddingScaled();
  base.textStyle = AppType::body({.fontWeight = 500, .height = 1.25});
  base.highContrast = a.highContrast;
  base.onSurface = on;
  base.disabledBackground = on.withOpacity(0.08);
  base.disabledForeground = on.withOpacity(0.38);
  t.filledButton = base;
  t.filledButton.filled = true;
  t.filledButton.background = cs.primary;
  t.filledButton.foreground = cs.onPrimary;
  t.filledButton.pressOverlay = kWhite.withOpacity(0.12);
  t.outlinedButton = base;
  t.outlinedButton.background = on.withOpacity(0.04);
  t.outlinedButton.foreground = on;
  t.textButton = base;
  t.textButton.background = on.withOpacity(0.055);
  t.textButton.foreground = on;
  t.textButton.pressOverlay = pick(0x0DFFFFFF, 0x07000000);

  t.scrollbar.thumbActive = pick(0x70FFFFFF, 0x80000000);
  t.scrollbar.thumbIdle = pick(0x47FFFFFF, 0x59000000);

  BoxDecoration tip;
  tip.color = menuFill;
  tip.border = Border::all({rimColor, 1});
  tip.borderRadius = BorderRadius::circular(16);
  tip.boxShadow = {{pick(0x66000000, 0x14000000), {0, 10}, 24, -10}, {pick(0x40000000, 0x0A000000), {0, 1}, 4, 0}};
  t.tooltip.decoration = tip;
  t.tooltip.textStyle = AppType::caption({.color = on, .height = 1.45});

  t.iconColor = variant;
  t.iconButton.pressedOverlay = dark ? kWhite.withOpacity(0.1) : Color(0x0D000000);
  t.iconButton.hoverOverlay = pick(0x0DFFFFFF, 0x07000000);
  t.iconButton.sideWidth = a.highContrast ? 2 : 1.5;

  t.switches = {kWhite, kAccentBlue, pick(0xFF3A3A3A, 0xFF858480)};

  InputDecoration& in = t.input;
  in.filled = true;
  in.fillColor = cs.surfaceContainerHighest;
  in.contentPadding = EdgeInsets::only(10, 9.225, 10, 9.225);
  in.hintColor = AppPalette::textFaintFor(dark);
  in.enabledBorder = {cs.outline, 1, 10};
  in.focusedBorder = {cs.outline, 1, 10};
  in.disabledBorder = {cs.outline, 1, 10};
  in.errorBorder = {cs.error, 1, 10};

  t.popupMenu.color = menuFill;
  t.popupMenu.borderRadius = BorderRadius::circular(16);
  t.popupMenu.border = Border::all({rimColor, 1});
  t.menu = AppMenu::style();
  t.menu.menu.decoration.color = menuFill;
  t.menu.menu.decoration.border = Border::all({rimColor, 1});
  t.menuButton.textStyle = AppType::body({.height = 1.25});
  t.menuButton.onSurface = on;

  t.dialog.background = menuFill;
  t.dialog.shadow = Color(0x3D000000);
  t.dialog.side = {rimColor, 1};
  t.dialog.titleStyle = AppType::heading({.color = on});
  t.dialog.contentStyle = AppType::body({.color = on});

  t.progress = pick(0xFF8BA9FF, 0xFF2F5BEA);
  t.snackBar.background = menuFill;
  t.snackBar.actionText = kAccentBlue;
  t.snackBar.contentStyle = AppType::body({.color = on});
  return t;
}

AppButtonStyle dangerButtonStyle() {
  AppButtonStyle s;
  s.filled = true;
  s.background = AppPalette::dangerFill();
  s.foreground = kWhite;
  s.padding = AppControl::paddingScaled();
  return s;
}

TextStyle kFieldTextStyle() { return AppType::body({.color = AppPalette::textPrimary()}); }

}  // namespace corvane
