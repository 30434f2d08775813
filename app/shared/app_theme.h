// The application theme: the current brightness and active palette as
// observable values, the scope through which views subscribe to them, the
// named colour roles screens use instead of raw colours, and buildAppTheme,
// which turns a brightness and the palette into the component styles.
//
//   ViewPtr build(BuildContext& ctx) const override {
//     AppTheme::watch(ctx);                        // first line of every themed build
//     return coloredBox(AppPalette::cardBg(), text("Hi", AppType::body({.color = AppPalette::textPrimary()})));
//   }
#pragma once

#include <array>
#include <optional>
#include <utility>

#include "app/shared/app_type.h"
#include "app/shared/corvane_palette.h"
#include "ui/foundation/change_notifier.h"
#include "ui/painting/box_decoration.h"
#include "ui/widgets/menu_anchor.h"
#include "ui/widgets/text.h"
#include "ui/widgets/text_field.h"

namespace corvane {

using ui::ViewPtr;

// A brightness holder whose notifyListeners others may call to force a rebuild.
using BrightnessNotifier = ValueNotifier<Brightness>;

struct AppTheme {
  static BrightnessNotifier& brightness();
  static ValueNotifier<CorvanePalette>& palette();
  static bool isDark() { return brightness().value() == Brightness::dark; }
  // The active palette when it has brightness `b`; else graphite (dark) or paper (light).
  static CorvanePalette paletteFor(Brightness b);
  static CorvanePalette surfacePalette() { return paletteFor(brightness().value()); }
  // Makes the view depend on the terminal font, the brightness and the
  // palette; gives the current brightness.
  static Brightness watch(ui::BuildContext& context);
};

// From the outside in: terminal font scope, brightness scope, palette scope, child.
class BrightnessScope final : public ui::StatelessView {
 public:
  struct Args {
    ViewPtr child{};
  };
  explicit BrightnessScope(Args a) : a_(std::move(a)) {}
  ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

// A fixed pair chosen by the current brightness.
inline Color byBrightness(uint32_t dark, uint32_t light) { return Color(AppTheme::isDark() ? dark : light); }

// Roles read from AppTheme::surfacePalette().
struct AppPalette {
  static Color windowBg();
  static Color panelBg();
  static Color cardBg();
  static Color cardBgHover();
  static Color swarmField();
  static Color swarmWelcome();
  static Color swarmTabBar();
  static Color swarmSearchSurface();
  static Color swarmAccent();
  static Color swarmSidebar();
  static Color textPrimary();
  static Color textSecondary();
  static Color textFaint();
  static Color textFaintFor(bool dark);

  static Color dangerFill() { return byBrightness(0xFFC92E26, 0xFFB3261E); }
  static Color usageCritical() { return byBrightness(0xFFFF7068, 0xFFB3261E); }
  static Color usageLow() { return byBrightness(0xFFC4A46C, 0xFF87632A); }
  static Color warn() { return byBrightness(0xFFFFB020, 0xFF9A4708); }
  static Color online() { return byBrightness(0xFF3FB950, 0xFF146C34); }
  static Color offline() { return byBrightness(0xFF6E6E6E, 0xFF7F7E78); }
  static Color accentMuted() { return byBrightness(0xFF4E6BF0, 0xFF3550C8); }
  static Color teal() { return byBrightness(0xFF2DD4BF, 0xFF0D6B63); }
  static Color brandBolt() { return byBrightness(0xFFE0A93B, 0xFF946500); }
  static Color onboardingAccent() { return byBrightness(0xFFFF9F0A, 0xFFA65A08); }
  static Color onboardingTagline() { return byBrightness(0xFFD4A574, 0xFF7D5A2C); }
  static Color divider() { return byBrightness(0x14FFFFFF, 0x0F000000); }
};

struct AppColors {
  static Color danger() { return byBrightness(0xFFF2544B, 0xFFB3261E); }
};

// The accent every control shares.
inline constexpr Color kAccentBlue{0xFF2F5BEA};

// The menu panel style of AppMenu::style: the toolkit's menu style plus
// the width bounds the dropdown applies.
struct AppMenuStyle {
  ui::MenuStyle menu{};
  std::optional<double> minWidth{};
  std::optional<double> maxWidth{};  // none: unbounded
};

struct AppMenuStyleArgs {
  std::optional<double> minWidth{}, maxWidth{}, maxHeight{};
};

struct AppMenu {
  // Menus, tooltips, dialogs, popups and snack bars.
  static Color fill() { return byBrightness(0xFF2E2E2E, 0xFFFFFFFF); }
  // White at 0.12 on dark, 0x14000000 on light.
  static Color rim() { return byBrightness(0x1FFFFFFF, 0x14000000); }
  static AppMenuStyle style(const AppMenuStyleArgs& a = AppMenuStyleArgs());
};

// A divider row of menus; watches the theme.
class AppMenuDivider final : public ui::StatelessView {
 public:
  struct Args {};
  explicit AppMenuDivider(Args = {}) {}
  ViewPtr build(ui::BuildContext& context) const override;
};

// The label above a form field.
class FieldLabel final : public ui::StatelessView {
 public:
  struct Args {
    std::string text;
  };
  explicit FieldLabel(Args a) : a_(std::move(a)) {}
  ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

// Sidebar colours: a palette with `sidebarInk` (only plum) gives its
// sidebars their own ink. The context forms also need a SidebarInk marker
// above the view; the context-free forms check the palette only.
class SidebarInk final : public ui::InheritedView {
 public:
  explicit SidebarInk(ViewPtr child) : InheritedView(std::move(child)) {}
  bool updateShouldNotify(const InheritedView&) const override { return false; }
  // Sets the child's default text and icon colour to the sidebar ink when
  // the palette has one, and marks the subtree.
  static ViewPtr scope(ui::BuildContext& context, ViewPtr child);

  static Color foreground(ui::BuildContext& context);
  static Color muted(ui::BuildContext& context);
  static Color faint(ui::BuildContext& context);
  static Color hoverFill(ui::BuildContext& context);
  static Color selectedFill(ui::BuildContext& context);
  static std::optional<TextStyle> textStyle(ui::BuildContext& context);

  static Color ink();
  static Color inkMuted();
  static Color hover();
  static Color selected();
};

// Colours of agent faces in Swarm views.
struct SwarmPalette {
  static const std::array<std::pair<Color, Color>, 8>& faces();
  static Color leadRing();
};

// HSL (degrees, percent, percent) to an opaque colour, channels rounded.
Color colorFromHsl(double hue, double saturation, double lightness);

// The icon colour its subtree inherits (the theme's icon colour above it).
class IconTheme final : public ui::InheritedView {
 public:
  struct Args {
    std::optional<Color> color{};
    std::optional<double> size{};
    std::optional<double> opacity{};
    ViewPtr child{};
  };
  explicit IconTheme(Args a) : InheritedView(a.child), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  bool updateShouldNotify(const InheritedView& old) const override;
  static const IconTheme* of(ui::BuildContext& context) { return context.dependOn<IconTheme>(); }

 private:
  Args a_;
};

// ---- The component styles (buildAppTheme) ----

struct AppColorScheme {
  Color primary, secondary, onPrimary, onSecondary, error, onError, surface, onSurface, surfaceContainerHighest,
      onSurfaceVariant, outline, outlineVariant, background, onBackground;
};

// The states a style is resolved for.
struct ControlStates {
  bool disabled = false, hovered = false, focused = false, pressed = false, selected = false;
};

struct AppButtonStyle {
  Color background, foreground;
  Color disabledBackground, disabledForeground;
  std::optional<Color> pressOverlay{};
  bool filled = false;
  double minHeight = 32;
  ui::EdgeInsets padding{};
  TextStyle textStyle{};
  // The control rim by state.
  ui::BorderSide rim(const ControlStates& s) const;
  bool highContrast = false;
  Color onSurface{};
};

struct AppScrollbarStyle {
  double thickness = 3, radius = 1.5, crossMargin = 1, mainMargin = 4;
  Color thumbActive, thumbIdle;
};

struct AppTooltipStyle {
  double maxWidth = 420;
  ui::EdgeInsets padding = ui::EdgeInsets::symmetric(10, 8);
  ui::BoxDecoration decoration{};
  TextStyle textStyle{};
  Duration waitDuration = std::chrono::milliseconds(500);
};

struct AppIconButtonStyle {
  Color pressedOverlay, hoverOverlay;
  double sideWidth = 1.5;
  double radius = 7;
  Color overlay(const ControlStates& s) const;
};

struct AppSwitchStyle {
  Color thumb, trackSelected, track;
};

struct AppMenuButtonStyle {
  TextStyle textStyle{};
  Color onSurface{};
  double minHeight = 32, radius = 10;
  Color background(const ControlStates& s) const;
  Color foreground(const ControlStates& s) const;
};

struct AppDialogStyle {
  Color background, shadow;
  double elevation = 16, radius = 20;
  ui::BorderSide side{};
  TextStyle titleStyle{}, contentStyle{};
};

struct AppSnackBarStyle {
  Color background, actionText;
  TextStyle contentStyle{};
  double elevation = 10, radius = 13, width = 520;
};

struct AppTextTheme {
  TextStyle displayLarge, displayMedium, displaySmall, headlineLarge, headlineMedium, headlineSmall, titleLarge,
      titleMedium, titleSmall, bodyLarge, bodyMedium, bodySmall, labelLarge, labelMedium, labelSmall;
};

struct AppThemeData {
  Brightness brightness = Brightness::dark;
  bool highContrast = false;
  AppColorScheme colors{};
  AppTextTheme text{};
  AppButtonStyle filledButton{}, outlinedButton{}, textButton{};
  double dividerThickness = 1;
  AppScrollbarStyle scrollbar{};
  AppTooltipStyle tooltip{};
  double iconSize = 18;
  Color iconColor{};
  AppIconButtonStyle iconButton{};
  AppSwitchStyle switches{};
  ui::InputDecoration input{};
  double inputMinHeight = 36;
  ui::BoxDecoration popupMenu{};
  AppMenuStyle menu{};
  AppMenuButtonStyle menuButton{};
  AppDialogStyle dialog{};
  Color progress{};
  AppSnackBarStyle snackBar{};
};

struct BuildThemeArgs {
  bool highContrast = false;
};
// Pure: the same brightness, flag and active palette give the same theme.
AppThemeData buildAppTheme(Brightness brightness, BuildThemeArgs a = {});

// A filled style for destructive actions.
AppButtonStyle dangerButtonStyle();
// Input fields: body in the primary text colour.
TextStyle kFieldTextStyle();

struct AppControl {
  static constexpr double kScale = 1;
  static ui::EdgeInsets paddingScaled() { return ui::EdgeInsets::symmetric(12 * kScale, 6 * kScale); }
};

}  // namespace corvane
