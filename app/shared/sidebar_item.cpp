#include "app/shared/sidebar_item.h"

#include "app/core/text_units.h"
#include "app/shared/app_theme.h"
#include "app/shared/semantics_props.h"
#include "ui/widgets/gesture_detector.h"
#include "ui/widgets/overlay.h"
#include "ui/widgets/shader_mask.h"

namespace corvane {
using namespace ui;

LinearGradientShader tailFade(const Rect& bounds) {
  const double w = bounds.width();
  Offset from{bounds.left, bounds.top}, to{bounds.right, bounds.top};
  if (w <= 20) return {from, to, {kWhite, kWhite}, {0, 1}};
  return {from, to, {kWhite, kWhite, kWhite.withAlpha(0)}, {0, 1 - 20 / w, 1}};
}

namespace {

class SidebarItemState final : public ViewState<SidebarItem> {
 public:
  ViewPtr build(BuildContext& context) override {
    AppTheme::watch(context);
    const auto& a = view().args();
    const bool dark = AppTheme::isDark();
    const double sel = a.selected ? 1 : 0, hov = hovered_ ? 1 : 0;
    Color fill = Color::lerp(Color::lerp(kTransparent, Color(dark ? 0x0DFFFFFF : 0x07000000), hov),
                             Color(dark ? 0x14FFFFFF : 0x0D000000), sel);
    Color ink = Color::lerp(AppPalette::textSecondary(), AppPalette::textPrimary(), sel);
    ViewPtr icon = make<Transform>({.transform = Transform2D::translation(2 * hov, 0),
                                    .child = make<AppIcon>({.glyph = a.icon, .size = 16, .color = ink})});
    TextStyle labelStyle = AppType::label({.color = ink, .fontWeight = a.selected ? 500 : 400, .height = 1.25});
    ViewPtr label = make<ShaderMask>(
        {.shaderFor = tailFade,
         .child = make<Text>({.data = a.label,
                              .style = labelStyle,
                              .softWrap = false,
                              .overflow = TextOverflow::clip,
                              .maxLines = 1,
                              .strutStyle = AppType::controlStrut(1.25, 13)})});
    double reserved = a.trailing ? a.trailingWidth * (a.trailingAlwaysVisible ? 1 : hov) : 0;
    std::vector<ViewPtr> row = {icon, make<SizedBox>({.width = 10.0}), make<Expanded>({.child = make<Clip>({.child = label})}),
                                make<SizedBox>({.width = reserved})};
    BoxDecoration d;
    d.color = fill;
    d.borderRadius = BorderRadius::circular(10);
    std::vector<ViewPtr> stack = {make<DecoratedBox>(
        {.decoration = d, .child = make<Padding>({.padding = EdgeInsets::only(10, 0, 5, 0), .child = make<Row>({.children = row})})})};
    if (a.trailing) {
      const bool live = hovered_ || a.trailingAlwaysVisible;
      stack.push_back(make<Positioned>(
          {.top = 0.0, .right = 5.0, .bottom = 0.0,
           .child = make<Center>({.child = make<IgnorePointer>(
                                      {.ignoring = !live,
                                       .child = make<Opacity>({.opacity = a.trailingAlwaysVisible ? 1 : hov,
                                                               .child = make<SizedBox>({.width = a.trailingWidth, .height = 24.0, .child = a.trailing})})})})}));
    }
    ViewPtr body = make<SizedBox>({.height = 36.0, .child = make<Stack>({.fit = StackFit::expand, .children = stack})});
    body = make<Transform>({.transform = Transform2D::scaling(pressed_ ? 0.97 : 1, pressed_ ? 0.97 : 1),
                            .origin = Alignment::center(),
                            .child = body});
    body = make<Semantics>({.properties = semanticsOf({.label = a.label, .flags = buttonFlags(true, a.selected)}),
                            .child = excludeSemantics(body)});
    body = make<MouseRegion>({.onEnter = [this](const PointerEvent&) { set(hovered_, true); },
                              .onExit = [this](const PointerEvent&) { set(hovered_, false); },
                              .cursor = MouseCursor::click,
                              .child = make<GestureDetector>({.onTapDown = [this](const TapDetails&) { set(pressed_, true); },
                                                              .onTapUp = [this](const TapDetails&) { set(pressed_, false); },
                                                              .onTap = a.onTap,
                                                              .onTapCancel = [this] { set(pressed_, false); },
                                                              .behavior = HitTestBehavior::opaque,
                                                              .child = body})});
    body = make<Padding>({.padding = EdgeInsets::symmetric(0, 1), .child = body});
    if (auto tip = SidebarItem::shownTooltip(a)) return make<Tooltip>({.message = *tip, .child = body});
    return body;
  }

 private:
  void set(bool& flag, bool v) {
    if (flag != v) setState([&] { flag = v; });
  }
  bool hovered_ = false, pressed_ = false;
};

}  // namespace

std::unique_ptr<State> SidebarItem::createState() const { return std::make_unique<SidebarItemState>(); }

std::optional<std::string> SidebarItem::shownTooltip(const Args& a) {
  if (!a.tooltip) return std::nullopt;
  std::string tip(trimWhiteSpace(*a.tooltip));
  if (tip.empty() || tip == trimWhiteSpace(a.label)) return std::nullopt;
  return tip;
}

ViewPtr RailSectionHeader::build(BuildContext& context) const {
  AppTheme::watch(context);
  return make<Padding>(
      {.padding = EdgeInsets::only(10, 12, 2, 2),
       .child = make<Padding>({.padding = EdgeInsets::symmetric(0, 4),
                               .child = make<SizedBox>({.width = kInfinity,
                                                        .child = text(a_.title, AppType::caption({.color = AppPalette::textSecondary(),
                                                                                                  .fontWeight = 600}))})})});
}

}  // namespace corvane
