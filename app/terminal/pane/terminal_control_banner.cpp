#include "app/terminal/pane/terminal_control_banner.h"

#include <cmath>

#include "app/shared/app_theme.h"
#include "app/shared/toolbar_pill.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/gesture_detector.h"
#include "ui/widgets/text.h"

namespace corvane {

std::string TerminalControlBanner::title(const Args& a) {
  if (a.notice) return a.notice->title;
  if (a.taking) return "Taking control\u2026";
  if (a.holder) return *a.holder + " took control of this terminal";
  return "Another app took control of this terminal";
}

std::optional<std::string> TerminalControlBanner::detail(const Args& a) {
  if (a.notice) return a.notice->detail.empty() ? std::nullopt : std::optional<std::string>(a.notice->detail);
  if (a.taking) return std::nullopt;
  if (a.nudged) return "Keys are ignored \u2014 press \u23CE to take control.";
  return "Typing is paused. Click here or press \u23CE to take control.";
}

ui::Color TerminalControlBanner::colorOf(const Args& a) {
  if (a.notice && a.notice->icon == PaneNoticeIcon::restart) return byBrightness(0xFFF2544B, 0xFFB3261E);
  return AppPalette::warn();
}

ui::ViewPtr TerminalControlBanner::build(ui::BuildContext& context) const {
  AppTheme::watch(context);
  const Color amber = colorOf(a_);
  const Color ground = Color::alphaBlend(amber.withOpacity(a_.nudged ? 0.30 : 0.12), AppPalette::panelBg());
  std::vector<ViewPtr> content{
      ui::make<ui::Text>({.data = title(a_),
                          .style = AppType::mono({.color = AppPalette::textPrimary(), .fontWeight = 600}),
                          .overflow = ui::TextOverflow::ellipsis,
                          .maxLines = 1})};
  if (auto d = detail(a_)) {
    content.push_back(
        ui::make<ui::Text>({.data = *d,
                            .style = AppType::mono({.color = a_.nudged ? amber : AppPalette::textSecondary()}),
                            .overflow = ui::TextOverflow::ellipsis,
                            .maxLines = 4}));
  }
  std::vector<ViewPtr> row{ui::make<ui::Expanded>(
      {.child = ui::make<ui::Column>(
           {.crossAxisAlignment = ui::CrossAxisAlignment::start, .spacing = 2, .children = std::move(content)})})};
  if (a_.notice) {
    std::vector<ViewPtr> buttons;
    if (a_.notice->hasSecondary()) {
      buttons.push_back(ui::make<ToolbarPill>(
          {.content = ui::text(*a_.notice->secondaryLabel, AppType::mono({.color = ToolbarPill::tint(true, false)})),
           .onTap = a_.notice->onSecondary,
           .key = ui::Key("pane-notice-secondary")}));
    }
    if (a_.notice->hasAction()) {
      buttons.push_back(ui::make<ToolbarPill>(
          {.content = ui::text(*a_.notice->actionLabel, AppType::mono({.color = ToolbarPill::tint(true, false)})),
           .onTap = a_.notice->onAction,
           .outlined = true,
           .key = ui::Key("pane-notice-action")}));
    }
    row.insert(row.begin(), ui::make<AppIcon>({.glyph = paneNoticeGlyph(a_.notice->icon), .size = 16, .color = amber}));
    if (!buttons.empty()) row.push_back(ui::make<ui::Row>({.mainAxisSize = ui::MainAxisSize::min, .spacing = 8, .children = std::move(buttons)}));
  } else if (!a_.taking) {
    row.push_back(ui::make<ToolbarPill>(
        {.content = ui::text("Take control \u23CE", AppType::mono({.color = ToolbarPill::tint(true, false)})),
         .onTap = a_.onTakeControl,
         .outlined = true,
         .key = ui::Key("terminal-take-control")}));
  }
  return ui::make<ui::DecoratedBox>(
      {.decoration = {.color = ground, .border = ui::Border{.bottom = {amber.withOpacity(0.55), 1}}},
       .child = ui::make<ui::Padding>({.padding = ui::EdgeInsets::symmetric(12, 8),
                                       .child = ui::make<ui::Row>({.spacing = 12, .children = std::move(row)})})});
}

std::string TerminalTransferBadge::text(const Args& a) {
  std::string s = a.label;
  if (a.progress) s += " \u00B7 " + std::to_string(std::lround(std::clamp(*a.progress, 0.0, 1.0) * 100)) + "%";
  return s;
}

ui::ViewPtr TerminalTransferBadge::build(ui::BuildContext& context) const {
  AppTheme::watch(context);
  const double p = a_.progress.value_or(0);
  std::vector<ViewPtr> bar{
      ui::make<ui::Expanded>({.flex = std::max(1, static_cast<int>(std::lround(p * 1000))),
                              .child = ui::make<ui::SizedBox>({.height = 4.0, .child = ui::coloredBox(kAccentBlue)})})};
  if (p < 1)
    bar.push_back(ui::make<ui::Expanded>({.flex = std::max(1, static_cast<int>(std::lround((1 - p) * 1000))),
                                          .child = ui::make<ui::SizedBox>({.height = 4.0})}));
  return ui::make<ui::DecoratedBox>(
      {.decoration = {.color = AppPalette::panelBg().withOpacity(0.93),
                      .border = ui::Border::all({AppPalette::divider(), 1}),
                      .borderRadius = ui::BorderRadius::circular(6)},
       .child = ui::make<ui::Padding>(
           {.padding = ui::EdgeInsets::symmetric(10, 6),
            .child = ui::make<ui::Column>(
                {.mainAxisSize = ui::MainAxisSize::min,
                 .spacing = 4,
                 .children = {
                     ui::make<ui::Row>(
                         {.spacing = 8,
                          .children = {ui::make<ui::Expanded>(
                                           {.child = ui::make<ui::Text>(
                                                {.data = text(a_),
                                                 .style = AppType::mono({.color = AppPalette::textSecondary()}),
                                                 .overflow = ui::TextOverflow::ellipsis,
                                                 .maxLines = 1})}),
                                       ui::make<ToolbarPill>(
                                           {.content = ui::text(
                                                "CANCEL", AppType::mono({.color = ToolbarPill::tint(true, false)})),
                                            .onTap = a_.onCancel,
                                            .key = ui::Key("terminal-transfer-cancel")})}}),
                     ui::make<ui::Row>({.children = std::move(bar)})}})})});
}

}  // namespace corvane
