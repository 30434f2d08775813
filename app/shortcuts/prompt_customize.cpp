#include "app/shortcuts/prompt_customize.h"

#include "app/shared/app_icon.h"
#include "app/shared/app_pressable.h"
#include "app/shared/app_theme.h"
#include "app/shared/app_type.h"
#include "app/shared/workspace_bar_style.h"
#include "app/shortcuts/desktop_chrome.h"
#include "app/shortcuts/desktop_pill.h"
#include "app/terminal/pane/status_line.h"
#include "app/terminal/pane/terminal_font_store.h"
#include "app/terminal/pane/terminal_theme.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/scroll_view.h"
#include "ui/widgets/text.h"

namespace corvane {
namespace {

using ui::ViewPtr;

constexpr StatusLineStyle kStyles[] = {
    StatusLineStyle::standard,          StatusLineStyle::quillfen,
    StatusLineStyle::pure,              StatusLineStyle::powerlevel10k,
    StatusLineStyle::spaceship,         StatusLineStyle::starship,
    StatusLineStyle::bramblest,         StatusLineStyle::powerlevel10kRainbow,
    StatusLineStyle::pastelPowerline,   StatusLineStyle::catppuccinPowerline,
    StatusLineStyle::tokyoNight,        StatusLineStyle::gruvboxRainbow,
};

ui::Color selectionBlue() { return byBrightness(0xFF8BA9FF, 0xFF2F5BEA); }

void savePrompt(AppearancePrefsStore* store, PromptPrefs next) { store->setPrompt(next).ignore(); }

// The frame of a preview line, in the terminal's background.
ViewPtr previewWell(ui::BuildContext& context, ui::Color background, double lineHeight, ViewPtr child, ui::Key key) {
  ui::MediaData media = ui::MediaScope::of(context);
  media.textScaleFactor = 1;
  return ui::make<ui::DecoratedBox>(
      {.decoration = {.color = background,
                      .border = ui::Border::all({AppTheme::isDark() ? ui::Color(0x1FFFFFFF) : ui::Color(0x14000000), 1}),
                      .borderRadius = ui::BorderRadius::circular(6)},
       .child = ui::make<ui::Padding>(
           {.padding = ui::EdgeInsets::symmetric(10, 8),
            .child = ui::make<ui::MediaScope>(
                {.data = media,
                 .child = ui::make<ui::SizedBox>(
                     {.height = lineHeight,
                      .child = ui::make<ui::SingleChildScrollView>(
                          {.scroll = {.scrollDirection = ui::Axis::horizontal}, .child = std::move(child)})})})}),
       .key = key});
}

ViewPtr groupHeading(const char* text) {
  return ui::make<ui::Padding>(
      {.padding = ui::EdgeInsets::only(0, 24, 0, 8),
       .child = ui::make<ui::Text>({.data = text, .style = AppType::sans(13, 500, {.color = AppPalette::textPrimary()})})});
}

ViewPtr sectionHeading(const char* text) {
  return ui::make<ui::Padding>({.padding = ui::EdgeInsets::only(0, 24, 0, 8),
                                .child = ui::make<ui::Text>({.data = text, .style = DesktopChrome::heading()})});
}

ViewPtr styleChoice(StatusLineStyle style, bool selected, bool highContrast, std::function<void()> onPressed,
                    ViewPtr preview) {
  const std::string& id = statusLineStyleId(style);
  const std::string label = statusLineStyleLabel(style);
  return ui::make<AppPressable>(
      {.builder = [=](const PressStates& st) -> ViewPtr {
         ui::Color fill = selected ? DesktopChrome::selection() : ui::kTransparent;
         const double wash = st.pressed ? 0.12 : st.hovered ? (highContrast ? 0.10 : 0.05) : 0;
         if (wash > 0) fill = ui::Color::alphaBlend(AppPalette::textPrimary().withOpacity(wash), fill);
         ui::BoxDecoration d{.color = fill, .borderRadius = ui::BorderRadius::circular(10)};
         if (highContrast && selected) d.border = ui::Border::all({AppPalette::textPrimary().withOpacity(0.45), 1.5});
         ui::TextStyle text = DesktopChrome::control();
         if (selected) text.fontWeight = 500;
         ViewPtr head = ui::make<ui::Row>(
             {.children = {ui::make<AppIcon>({.glyph = selected ? AppGlyph::checkCircle : AppGlyph::circleOutline,
                                              .size = 18.0,
                                              .color = selected ? selectionBlue() : AppPalette::textSecondary()}),
                           ui::make<ui::SizedBox>({.width = 8.0}),
                           ui::make<ui::Expanded>({.child = ui::make<ui::Text>({.data = label, .style = text})})}});
         return ui::make<ui::ConstrainedBox>(
             {.constraints = {.minHeight = 32},
              .child = ui::make<ui::DecoratedBox>(
                  {.decoration = d,
                   .child = ui::make<ui::Padding>(
                       {.padding = ui::EdgeInsets::all(10),
                        .child = ui::make<ui::Column>({.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                       .children = {head, ui::make<ui::SizedBox>({.height = 8.0}),
                                                                    preview}})})})});
       },
       .onPressed = std::move(onPressed),
       .label = label,
       .selected = selected,
       .key = ui::Key("prompt-style-" + id)});
}

ViewPtr statusToggle(const std::string& label, bool value, std::function<void(bool)> onChanged, ui::Key key) {
  return ui::make<AppPressable>(
      {.builder = [=](const PressStates& st) -> ViewPtr {
         const ui::Color blue = selectionBlue();
         ui::BoxDecoration box{.border = ui::Border::all({AppPalette::textSecondary(), 1.5}),
                               .borderRadius = ui::BorderRadius::circular(3)};
         ViewPtr mark;
         if (value) {
           box.color = blue;
           box.border = ui::Border::all({blue, 1.5});
           mark = ui::make<AppIcon>({.glyph = AppGlyph::check,
                                     .size = 14.0,
                                     .color = relativeLuminance(blue) > 0.179 ? ui::Color(0xFF000000)
                                                                              : ui::Color(0xFFFFFFFF)});
         }
         ui::BoxDecoration row{.borderRadius = ui::BorderRadius::circular(10)};
         if (st.focused) row.border = ui::Border::all({blue, 1.5});
         return ui::make<ui::ConstrainedBox>(
             {.constraints = {.minHeight = 32},
              .child = ui::make<ui::DecoratedBox>(
                  {.decoration = row,
                   .child = ui::make<ui::Padding>(
                       {.padding = ui::EdgeInsets::symmetric(8, 0),
                        .child = ui::make<ui::Row>(
                            {.children = {ui::make<ui::SizedBox>(
                                              {.width = 18.0,
                                               .height = 18.0,
                                               .child = ui::make<ui::DecoratedBox>(
                                                   {.decoration = box,
                                                    .child = mark ? ui::make<ui::Center>({.child = mark}) : nullptr})}),
                                          ui::make<ui::SizedBox>({.width = 8.0}),
                                          ui::make<ui::Text>({.data = label, .style = DesktopChrome::control()})}})})})});
       },
       .onPressed = [value, onChanged] { onChanged(!value); },
       .label = label,
       .value = value ? "checked" : "unchecked",
       .key = std::move(key)});
}

}  // namespace

StatusLineParts promptSampleParts(const PromptPrefs& prefs, StatusLineStyle style) {
  return statusLineParts(prefs.branch ? std::optional<std::string>("main") : std::nullopt, prefs.machine ? "M2" : "",
                         prefs.project ? "app" : "", {.style = style, .separateMachine = true});
}

ViewPtr PromptCustomize::build(ui::BuildContext&) const {
  AppearancePrefsStore* store = a_.store;
  return ui::make<ui::ListenableBuilder>(
      {.listenable = &terminalThemeStore(),
       .builder = [store](ui::BuildContext&, const ViewPtr&) -> ViewPtr {
         return ui::make<ui::ListenableBuilder>(
             {.listenable = store,
              .builder = [store](ui::BuildContext& context, const ViewPtr&) -> ViewPtr {
                AppTheme::watch(context);
                TerminalFontScope::watch(context);
                const PromptPrefs prefs = store->value().prompt;
                const TerminalTheme& theme =
                    terminalThemeFor(AppTheme::surfacePalette(), terminalThemeStore().value());
                const bool highContrast = ui::MediaScope::of(context).highContrast;
                std::vector<ViewPtr> page{
                    ui::make<ui::Text>({.data = "Status line", .style = DesktopChrome::heading()}),
                    ui::make<ui::SizedBox>({.height = 6.0}),
                    ui::make<ui::Text>({.data = kIntro, .style = DesktopChrome::metadata()}),
                };
                for (StatusLineStyle style : kStyles) {
                  if (style == StatusLineStyle::standard) page.push_back(groupHeading("Minimal"));
                  if (style == StatusLineStyle::bramblest) page.push_back(groupHeading("Powerline"));
                  const std::string& id = statusLineStyleId(style);
                  ViewPtr example = previewWell(
                      context, theme.background, terminalCellSizeOf(context).height,
                      ui::make<StatusLine>({.parts = promptSampleParts(prefs, style),
                                            .color = prefs.color,
                                            .key = ui::Key("prompt-example-" + id)}),
                      ui::Key("prompt-example-well-" + id));
                  PromptPrefs next = prefs;
                  next.statusStyle = style;
                  page.push_back(styleChoice(style, prefs.statusStyle == style, highContrast,
                                             [store, next] { savePrompt(store, next); }, example));
                  page.push_back(ui::make<ui::SizedBox>({.height = 4.0}));
                }
                // The footer as it will look: the line, then the pull request label.
                const StatusLineParts sample = promptSampleParts(prefs, prefs.statusStyle);
                const bool joined = isSegmented(prefs.statusStyle) && !sample.segments.empty();
                std::optional<ui::Color> trailing;
                if (joined) {
                  auto pr = statusLinePaintSegments(pullRequestStatusLineParts(298, "Merged", prefs.statusStyle),
                                                    statusLineSchemeOf(theme), prefs.color,
                                                    static_cast<int>(sample.segments.size()));
                  if (!pr.empty()) trailing = pr.front().background;
                }
                std::vector<ViewPtr> footer{ui::make<StatusLine>({.parts = sample,
                                                                  .color = prefs.color,
                                                                  .trailingBackground = trailing,
                                                                  .bar = true,
                                                                  .key = ui::Key("prompt-preview")})};
                if (!joined) footer.push_back(ui::make<ui::SizedBox>({.width = terminalCellSizeOf(context).width}));
                footer.push_back(ui::make<WorkspacePullRequestLabel>(
                    {.number = 298,
                     .state = "Merged",
                     .color = prefs.color,
                     .style = prefs.statusStyle,
                     .segmentOffset = static_cast<int>(sample.segments.size())}));
                page.push_back(sectionHeading("Preview"));
                page.push_back(previewWell(context, theme.background, workspaceBarCellSizeOf(context).height,
                                           ui::make<ui::Row>({.mainAxisSize = ui::MainAxisSize::min,
                                                              .children = std::move(footer)}),
                                           ui::Key("prompt-preview-well")));
                page.push_back(sectionHeading("Show in the footer"));
                auto toggle = [&](const char* label, bool PromptPrefs::*field, const char* key) {
                  page.push_back(statusToggle(
                      label, prefs.*field,
                      [store, prefs, field](bool on) {
                        PromptPrefs next = prefs;
                        next.*field = on;
                        savePrompt(store, next);
                      },
                      ui::Key(key)));
                };
                toggle("Machine", &PromptPrefs::machine, "prompt-machine");
                toggle("Project", &PromptPrefs::project, "prompt-project");
                toggle("Branch", &PromptPrefs::branch, "prompt-branch");
                page.push_back(ui::make<ui::SizedBox>({.height = 8.0}));
                toggle("Use color", &PromptPrefs::color, "prompt-color");
                page.push_back(ui::make<ui::SizedBox>({.height = 16.0}));
                PromptPrefs reset = prefs;
                reset.statusStyle = StatusLineStyle::standard;
                reset.machine = reset.project = reset.branch = reset.color = true;
                page.push_back(ui::make<ui::Align>(
                    {.alignment = ui::Alignment::centerLeft(),
                     .child = ui::make<DesktopPill>({.label = "Reset status line",
                                                     .onPressed = [store, reset] { savePrompt(store, reset); },
                                                     .icon = AppGlyph::refresh,
                                                     .key = ui::Key("prompt-reset")})}));
                return ui::make<ui::SingleChildScrollView>(
                    {.child = ui::make<ui::Padding>(
                         {.padding = ui::EdgeInsets::all(24),
                          .child = ui::make<ui::Column>({.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                         .children = std::move(page)})})});
              }});
       }});
}

}  // namespace corvane
