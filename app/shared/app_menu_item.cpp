#include "app/shared/app_menu_item.h"

#include <cmath>

#include "app/shared/text_measure.h"
#include "ui/widgets/gesture_detector.h"
#include "ui/widgets/text_field.h"
#include "ui/widgets/view_binding.h"

namespace corvane {
using namespace ui;

bool AppMenuRoot::updateShouldNotify(const InheritedView& old) const {
  const auto& o = static_cast<const AppMenuRoot&>(old);
  return o.controller_ != controller_ || o.glyphs_ != glyphs_;
}

MenuController* AppMenuRoot::maybeOf(BuildContext& context) {
  const AppMenuRoot* r = context.dependOn<AppMenuRoot>();
  return r ? r->controller_ : nullptr;
}

std::optional<bool> AppMenuRoot::glyphsOf(BuildContext& context) {
  const AppMenuRoot* r = context.dependOn<AppMenuRoot>();
  if (!r) return std::nullopt;
  return r->glyphs_;
}

namespace {

struct RowLook {
  Color glyph, label, secondary, background;
};

RowLook lookOf(const AppMenuItem::Args& a, bool enabled, bool lit) {
  const Color error = buildAppTheme(AppTheme::brightness().value()).colors.error;
  RowLook l;
  if (lit) {
    l.glyph = l.label = kWhite;
  } else if (enabled) {
    l.glyph = a.danger ? error : AppPalette::textSecondary();
    l.label = a.danger ? error : AppPalette::textPrimary();
  } else {
    l.glyph = AppPalette::textSecondary().withOpacity(AppPalette::textSecondary().opacity() * 0.6);
    l.label = AppPalette::textSecondary();
  }
  l.secondary = lit ? Color(0xEBFFFFFF) : AppPalette::textSecondary();
  l.background = lit ? kAccentBlue : a.selected ? byBrightness(0x242F5BEA, 0x142F5BEA) : kTransparent;
  return l;
}

ViewPtr rowContent(BuildContext& context, const AppMenuItem::Args& a, const RowLook& l) {
  const double g = a.metrics.glyphSize;
  std::vector<ViewPtr> children;
  std::optional<bool> reserve = a.reserveGlyph ? a.reserveGlyph : AppMenuRoot::glyphsOf(context);
  if (reserve.value_or(true) || a.leading || a.icon) {
    ViewPtr glyph = a.leading ? make<IconTheme>({.color = l.glyph, .size = g, .child = a.leading})
                    : a.icon  ? make<AppIcon>({.glyph = *a.icon, .size = g, .color = l.glyph})
                              : nullptr;
    children.push_back(make<SizedBox>({.width = g, .child = glyph}));
    children.push_back(make<SizedBox>({.width = 10.0}));
  }
  TextStyle labelStyle = (a.textStyle ? *a.textStyle : AppType::body())
                             .merge({.color = l.label, .fontWeight = a.selected ? 500 : 400, .height = 1.2});
  ViewPtr label = make<Text>({.data = a.label,
                              .style = labelStyle,
                              .softWrap = false,
                              .overflow = TextOverflow::ellipsis,
                              .maxLines = 1,
                              .strutStyle = a.textStyle ? std::nullopt
                                                        : std::optional<StrutStyle>(AppType::controlStrut(1.2))});
  ViewPtr labelBlock = label;
  if (a.description) {
    labelBlock = make<Column>(
        {.mainAxisSize = MainAxisSize::min,
         .crossAxisAlignment = CrossAxisAlignment::start,
         .children = {label, make<SizedBox>({.height = 2.0}),
                      make<Text>({.data = *a.description,
                                  .style = AppType::caption({.color = l.secondary, .height = 1.25}),
                                  .softWrap = false,
                                  .overflow = TextOverflow::ellipsis,
                                  .maxLines = 1})}});
  }
  children.push_back(make<Flexible>({.child = labelBlock}));
  if (a.note) {
    children.push_back(make<SizedBox>({.width = 8.0}));
    children.push_back(make<Flexible>({.child = make<Text>({.data = *a.note,
                                                            .style = AppType::body({.color = l.secondary, .height = 1.2}),
                                                            .softWrap = false,
                                                            .overflow = TextOverflow::ellipsis,
                                                            .maxLines = 1})}));
  }
  children.push_back(make<Spacer>({}));
  if (a.trailing) {
    children.push_back(make<SizedBox>({.width = 8.0}));
    children.push_back(a.trailing);
  }
  if (a.selected) {
    children.push_back(make<SizedBox>({.width = 12.0}));
    children.push_back(make<AppIcon>({.glyph = AppGlyph::check, .size = g, .color = l.glyph}));
  }
  BoxDecoration d;
  d.color = l.background;
  d.borderRadius = BorderRadius::circular(10);
  ViewPtr row = make<DecoratedBox>(
      {.decoration = d,
       .child = make<Padding>(
           {.padding = a.metrics.padding,
            .child = make<ConstrainedBox>({.constraints = {.minHeight = std::max(g, 16.0)},
                                           .child = make<Row>({.children = children})})})});
  return make<Padding>({.padding = EdgeInsets::symmetric(6, 1), .child = row});
}

}  // namespace

ViewPtr AppMenuItem::build(BuildContext& context) const {
  AppTheme::watch(context);
  const bool enabled = this->enabled();
  MenuController* root = AppMenuRoot::maybeOf(context);
  std::function<void()> onPressed;
  if (enabled) {
    onPressed = [root, close = a_.closeOnTap, onTap = a_.onTap] {
      if (!close || !root) return onTap();
      root->close();
      // After the next frame the focus moves caused by closing have settled.
      ViewBinding& binding = ViewBinding::instance();
      binding.addPostFrameCallback(onTap);
      binding.scheduleFrame();
    };
  }
  Args a = a_;
  return make<MenuItemButton>({.onPressed = onPressed,
                               .builder = [a, enabled](BuildContext& ctx, bool active) {
                                 return rowContent(ctx, a, lookOf(a, enabled, enabled && (active || a.highlighted)));
                               },
                               .focusNode = a_.focusNode,
                               .autofocus = enabled && a_.autofocus,
                               .closeOnActivate = false});
}

std::optional<double> AppMenuItem::fitWidth(BuildContext& context, const std::vector<Args>& rows) {
  return fitWidth(MediaScope::textScaleOf(context), rows);
}

std::optional<double> AppMenuItem::fitWidth(double scale, const std::vector<Args>& rows) {
  if (rows.empty()) return std::nullopt;
  double widest = 0;
  bool glyphs = false, selected = false;
  for (const Args& r : rows) {
    if (r.trailing) return std::nullopt;
    TextStyle labelStyle = (r.textStyle ? *r.textStyle : AppType::sans(13, 400)).merge({.fontWeight = 500});
    double w = singleLineWidth(r.label, labelStyle, scale);
    if (r.description) w = std::max(w, singleLineWidth(*r.description, AppType::sans(12, 400), scale));
    if (r.note) w += singleLineWidth(*r.note, AppType::sans(13, 400), scale) + 8;
    widest = std::max(widest, w);
    glyphs = glyphs || r.leading || r.icon || r.reserveGlyph == true;
    selected = selected || r.selected;
  }
  const AppMenuRowMetrics& m = rows.front().metrics;
  double total = widest + 12 + m.padding.left + m.padding.right;
  if (glyphs) total += m.glyphSize + 10;
  if (selected) total += m.glyphSize + 12;
  return std::ceil(total);
}

ViewPtr AppMenuSearchField::build(BuildContext& context) const {
  AppTheme::watch(context);
  InputDecoration deco;
  deco.hintText = "Search";
  deco.hintColor = AppPalette::textFaint();
  deco.filled = false;
  deco.contentPadding = EdgeInsets::symmetric(0, 6);
  deco.enabledBorder = deco.focusedBorder = deco.disabledBorder = deco.errorBorder = {kTransparent, 0, 0};
  TextStyle style = a_.textStyle ? *a_.textStyle : AppType::body({.color = AppPalette::textPrimary()});
  ViewPtr line = make<Row>({.children = {
                                make<AppIcon>({.glyph = AppGlyph::search, .size = 16, .color = AppPalette::textFaint()}),
                                make<SizedBox>({.width = 10.0}),
                                make<Expanded>({.child = make<TextField>({.controller = a_.controller,
                                                                          .focusNode = a_.focusNode,
                                                                          .decoration = deco,
                                                                          .style = style,
                                                                          .onChanged = a_.onChanged})}),
                            }});
  BoxDecoration hairline;
  hairline.border = Border{.bottom = {byBrightness(0x1FFFFFFF, 0x14000000), 1}};
  ViewPtr box = make<DecoratedBox>(
      {.decoration = hairline, .child = make<Padding>({.padding = EdgeInsets::only(16, 1, 16, 5), .child = line})});
  return make<Focus>({.onKeyEvent = a_.onKeyEvent,
                      .canRequestFocus = false,
                      .skipTraversal = true,
                      .child = make<Padding>({.padding = EdgeInsets::only(0, 0, 0, 5), .child = box})});
}

}  // namespace corvane
