#include "app/terminal/pane/terminal_pane_header.h"

#include <algorithm>
#include <cctype>

#include "app/shared/app_icon_button.h"
#include "app/shared/app_theme.h"
#include "app/shared/text_measure.h"
#include "app/shared/toolbar_pill.h"
#include "app/shared/workspace_bar_style.h"
#include "app/terminal/pane/pane_header_actions.h"
#include "app/terminal/pane/prompt_context_view.h"
#include "app/terminal/pane/super_pane.h"
#include "app/terminal/pane/terminal_font_store.h"
#include "app/terminal/pane/terminal_link_mode_mark.h"
#include "app/terminal/pane/terminal_theme.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/gesture_detector.h"
#include "ui/widgets/overlay.h"
#include "ui/widgets/text.h"

namespace corvane {

AppGlyph paneNoticeGlyph(PaneNoticeIcon icon) {
  switch (icon) {
    case PaneNoticeIcon::loader: return AppGlyph::hourglass;
    case PaneNoticeIcon::problem: return AppGlyph::warning;
    case PaneNoticeIcon::link: return AppGlyph::link;
    case PaneNoticeIcon::terminal: return AppGlyph::terminal;
    case PaneNoticeIcon::unknown: return AppGlyph::info;
    case PaneNoticeIcon::restart: return AppGlyph::refresh;
    case PaneNoticeIcon::machine: return AppGlyph::computer;
    case PaneNoticeIcon::stream: return AppGlyph::sync;
    case PaneNoticeIcon::readOnly: return AppGlyph::lock;
  }
  return AppGlyph::info;
}

// ---- Starting chip ----

std::string paneStartingChipLabel(PaneStartPhase phase) {
  return phase == PaneStartPhase::starting ? "Starting up\u2026" : "Still starting \u2014 this can take up to a minute";
}

namespace {

constexpr const char* kRestingSentence = "Resting to save resources. It starts by itself when you send a message.";

ui::TextStyle chipTextStyle() { return AppType::monoLabel({.color = AppPalette::textSecondary(), .fontWeight = 400}); }

}  // namespace

double paneStartingChipWidth(PaneStartPhase phase, double textScale, bool narrow) {
  const double content = narrow ? 14 : singleLineWidth(paneStartingChipLabel(phase), chipTextStyle(), textScale) + 20;
  return content + 12;
}

std::string PaneStartingChip::tooltip(const Args& a) {
  return a.narrow ? paneStartingChipLabel(a.phase) + "\n" + kRestingSentence : kRestingSentence;
}

ui::ViewPtr PaneStartingChip::build(ui::BuildContext& context) const {
  AppTheme::watch(context);
  std::vector<ui::ViewPtr> row{
      ui::make<AppIcon>({.glyph = AppGlyph::hourglass, .size = 14, .color = AppPalette::textSecondary()})};
  if (!a_.narrow) {
    row.push_back(ui::make<ui::Flexible>({.child = ui::make<ui::Text>({.data = paneStartingChipLabel(a_.phase),
                                                                       .style = chipTextStyle(),
                                                                       .overflow = ui::TextOverflow::ellipsis,
                                                                       .maxLines = 1})}));
  }
  ui::SemanticsProperties semantics;
  semantics.label = paneStartingChipLabel(a_.phase);
  semantics.liveRegion = true;
  return ui::make<ui::Tooltip>(
      {.message = tooltip(a_),
       .excludeFromSemantics = true,
       .child = ui::make<ui::Semantics>(
           {.properties = std::move(semantics),
            .child = ui::make<ui::Padding>(
                {.padding = ui::EdgeInsets::only(6, 4, 6, 4),
                 .child = ui::make<ui::Row>(
                     {.mainAxisSize = ui::MainAxisSize::min, .spacing = 6, .children = std::move(row)})})})});
}

// ---- Neighbour rules ----

bool modelPickerSupports(std::string_view engine) {
  while (!engine.empty() && std::isspace(static_cast<unsigned char>(engine.front()))) engine.remove_prefix(1);
  while (!engine.empty() && std::isspace(static_cast<unsigned char>(engine.back()))) engine.remove_suffix(1);
  std::string id(engine);
  std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return id == "claude" || id == "codex" || id == "opencode" || id == "pi";
}

std::string gridNoteSentence(const GridNote& note) {
  if (const auto* off = std::get_if<GridNoteOffline>(&note.kind))
    return off->machine + " seems offline \u2014 " + off->model + " won\u2019t answer until it\u2019s back";
  return std::get<GridNoteNotServed>(note.kind).model + " isn\u2019t being served right now";
}

// ---- Status ----

std::optional<ui::Color> terminalStatusColor(TerminalSessionStatus status) {
  switch (status) {
    case TerminalSessionStatus::controlling: return byBrightness(0xFF3FB950, 0xFF146C34);
    case TerminalSessionStatus::opening:
    case TerminalSessionStatus::resyncing:
    case TerminalSessionStatus::takenOver: return byBrightness(0xFFFFB020, 0xFF9A4708);
    case TerminalSessionStatus::error: return byBrightness(0xFFF2544B, 0xFFB3261E);
    case TerminalSessionStatus::closed: return AppPalette::textSecondary();
  }
  return std::nullopt;
}

std::optional<PaneNotice> terminalStatusNotice(
    const TerminalSession& session, const std::function<std::optional<std::string>(const std::string&)>& machineNameOf) {
  switch (session.status()) {
    case TerminalSessionStatus::opening:
      return PaneNotice{.title = "Connecting",
                        .detail = "Connecting to this terminal. Retained output is read only.",
                        .icon = PaneNoticeIcon::stream};
    case TerminalSessionStatus::resyncing:
      return PaneNotice{.title = "Restoring",
                        .detail = "Restoring this terminal. Retained output is read only.",
                        .icon = PaneNoticeIcon::stream};
    case TerminalSessionStatus::takenOver: {
      std::string taker = "another app";
      if (const auto& by = session.takenBy()) {
        auto resolve = machineNameOf ? machineNameOf
                                     : std::function<std::optional<std::string>(const std::string&)>(
                                           [](const std::string&) { return std::optional<std::string>(); });
        std::string label = by->label(resolve);
        if (!label.empty()) taker = std::move(label);
      }
      return PaneNotice{
          .title = "Take control",
          .detail = "Read only: " + taker + " controls this terminal. Take control moves input ownership to this app.",
          .icon = PaneNoticeIcon::readOnly};
    }
    case TerminalSessionStatus::error:
    case TerminalSessionStatus::closed: {
      std::string detail = "This stream is closed. Retained output is read only.";
      if (session.errorMessage() && !session.errorMessage()->empty()) {
        detail = *session.errorMessage();
      } else if (session.errorCode() && !session.errorCode()->empty()) {
        detail = *session.errorCode();
      }
      return PaneNotice{.title = "Reconnect", .detail = std::move(detail), .icon = PaneNoticeIcon::stream};
    }
    case TerminalSessionStatus::controlling: break;
  }
  return std::nullopt;
}

// ---- Width budget ----

TerminalHeaderBudget terminalHeaderBudget(const TerminalHeaderBudgetInput& in) {
  TerminalHeaderBudget b;
  const double w = in.width;
  b.narrow = w < 1120;
  b.closeWidth = in.close ? 28 : 0;
  const double reservedActions = (in.modelPicker ? 232 : 0) + (in.agentKnown ? 140 : 0);
  b.reserve = reservedActions + b.closeWidth;
  b.statusOnly = in.compact && w < 280 && in.notice;
  if (!in.compact && in.badgeAllowed && w >= 720) b.badgeWidth = b.narrow ? 150 : 180;
  const double tail = in.notice ? 120 : in.startPhase ? in.chipWidth : 16;
  b.titleRoom = std::min(0.45 * w, (in.engineMark ? 27 : 0) + in.titleTextWidth + 8 + tail + 8);
  double h = b.narrow ? std::max(0.36 * w, (in.modelPicker ? 96 : 0) + b.closeWidth + (in.agentKnown ? 90 : 0) +
                                               b.badgeWidth)
                      : std::max(b.reserve + b.badgeWidth, w - b.titleRoom);
  b.leadWidth = b.statusOnly ? 34 : in.engineMark ? 27 : 0;
  if (in.notice && !b.statusOnly) {
    b.chipWidth = 36;
  } else if (in.startPhase) {
    b.chipWidth = (b.narrow ? in.chipNarrowWidth : in.chipWidth) + 8;
  }
  double limit;
  if (in.compact) {
    h = b.reserve;
    limit = w - (b.leadWidth + 56 + in.activityWidth + b.chipWidth + 8);
  } else {
    limit = w - 99;
  }
  limit = std::max(limit, 0.0);
  h = std::min(h, limit);
  b.actionsWidth = std::max(h - b.closeWidth, 0.0);
  return b;
}

// ---- The header ----

namespace {

using ui::ViewPtr;

struct HeaderLook {
  ui::TextStyle text;  // the bar style in the terminal theme's foreground
  ui::Color ink;
};

}  // namespace

std::string TerminalPaneHeader::titleTooltip(const Args& a, const std::string& title, bool overridden) {
  std::vector<std::string> lines{title};
  const TerminalHeaderFacts& f = a.facts;
  if (f.agent && f.agent->starter) lines.push_back("Started by " + *f.agent->starter);
  lines.push_back(f.machine ? f.machine->name : a.session->options().machineId);
  if (f.agent && f.agent->project) {
    if (!f.agent->project->folder.empty()) lines.push_back(f.agent->project->folder);
    if (f.agent->project->branchDetail) lines.push_back(*f.agent->project->branchDetail);
  }
  if (f.agent && f.agent->codexProfile) lines.push_back("Codex profile: " + *f.agent->codexProfile);
  if (!overridden) lines.push_back("Double-click to rename");
  std::string out;
  for (const std::string& l : lines) {
    if (l.empty()) continue;
    if (!out.empty()) out += "\n";
    out += l;
  }
  return out;
}

std::string TerminalPaneHeader::detailsTooltip(const Args& a) {
  std::vector<std::string> lines;
  const TerminalHeaderFacts& f = a.facts;
  if (f.agent && f.agent->forkedFrom) lines.push_back("Forked from " + *f.agent->forkedFrom);
  if (f.agent && f.agent->starter) lines.push_back("Started by " + *f.agent->starter);
  if (f.agent && f.agent->project) {
    if (!f.agent->project->folder.empty()) lines.push_back(f.agent->project->folder);
    if (f.agent->project->branchDetail) lines.push_back(*f.agent->project->branchDetail);
  }
  lines.push_back(f.machine ? f.machine->name : a.session->options().machineId);
  std::string out;
  for (const std::string& l : lines) {
    if (!out.empty()) out += "\n";
    out += l;
  }
  return out;
}

ui::ViewPtr TerminalPaneHeader::build(ui::BuildContext& context) const {
  AppTheme::watch(context);
  TerminalFontScope::watch(context);
  const Args a = a_;
  const TerminalSession& s = *a.session;
  const TerminalHeaderFacts& f = a.facts;
  const TerminalTheme& theme = terminalThemeFor(AppTheme::surfacePalette(), terminalThemeStore().value());
  const HeaderLook look{workspaceBarTextStyle({.color = theme.foreground}), theme.foreground};
  const SuperPane* superPane = SuperPane::maybeOf(context);
  const std::optional<std::string> override =
      superPane ? superPane->titleFor(s.options().machineId, s.options().agentId) : std::nullopt;
  const std::string title = override.value_or(s.options().name);
  const bool agentKnown = f.agent.has_value();
  const bool shared = f.machine && f.machine->hasShare;
  const bool picker = f.modelPicker && modelPickerSupports(s.options().engine) && !shared;
  const bool engineMark = !agentKnown || f.agent->packaged;

  const std::optional<PaneNotice> notice = a.notice ? a.notice : terminalStatusNotice(s, f.machineNameOf);
  std::function<void()> statusAction;
  if (a.notice) {
    statusAction = a.notice->onAction;
  } else if (!a.watchOnly && (s.status() == TerminalSessionStatus::error ||
                              s.status() == TerminalSessionStatus::closed ||
                              s.status() == TerminalSessionStatus::takenOver)) {
    statusAction = a.onTakeControl;
  }
  const std::optional<PaneStartPhase> phase = notice ? std::nullopt : a.startPhase;
  const std::optional<ui::Color> statusColor = terminalStatusColor(s.status());
  const ui::Size cell = workspaceBarCellSizeOf(context);
  const std::optional<TerminalHeaderProject> project =
      f.agent && f.agent->project ? f.agent->project : std::optional<TerminalHeaderProject>();

  TerminalSession* session = a.session;
  auto layout = [=](ui::BuildContext&, const ui::BoxConstraints& constraints) -> ViewPtr {
    const TerminalSession& s = *session;
    const double W = std::isfinite(constraints.maxWidth) ? constraints.maxWidth : 1200;
    const TerminalHeaderBudget b = terminalHeaderBudget({
        .width = W,
        .compact = a.compact,
        .notice = notice.has_value(),
        .close = a.onClose != nullptr,
        .modelPicker = picker,
        .agentKnown = agentKnown,
        .badgeAllowed = f.pullRequestBadge && project && project->branch,
        .engineMark = engineMark,
        .titleTextWidth = singleLineWidth(title, look.text, 1),
        .startPhase = phase,
        .chipWidth = phase ? paneStartingChipWidth(*phase, 1) : 0,
        .chipNarrowWidth = phase ? paneStartingChipWidth(*phase, 1, true) : 0,
        .activityWidth = agentKnown && f.agent->hasActivity ? 2 * cell.width : 0,
    });
    const double activityWidth = agentKnown && f.agent->hasActivity ? 2 * cell.width : 0;
    const ui::Color colorOrSecondary = statusColor.value_or(AppPalette::textSecondary());

    auto statusButton = [=]() -> ViewPtr {
      return ui::make<ui::Tooltip>(
          {.message = notice->title + ": " + notice->detail,
           .child = ui::make<ui::SizedBox>(
               {.width = 28.0,
                .height = 28.0,
                .child = ui::make<AppIconButton>({.icon = paneNoticeGlyph(notice->icon),
                                                  .onPressed = statusAction,
                                                  .tooltip = notice->actionLabel.value_or(notice->title),
                                                  .iconSize = 14,
                                                  .color = colorOrSecondary,
                                                  .key = ui::Key("terminal-status-button")})})});
    };
    auto statusChip = [=]() -> ViewPtr {
      const ui::Color ink = statusAction ? colorOrSecondary : AppPalette::textSecondary();
      return ui::make<ui::Tooltip>(
          {.message = notice->detail,
           .child = ui::make<ToolbarPill>(
               {.content = ui::make<ui::Row>(
                    {.mainAxisSize = ui::MainAxisSize::min,
                     .spacing = 6,
                     .children = {ui::make<AppIcon>({.glyph = paneNoticeGlyph(notice->icon), .size = 14, .color = ink}),
                                  ui::make<ui::Flexible>(
                                      {.child = ui::make<ui::Text>({.data = notice->title,
                                                                    .style = AppType::monoLabel({.color = ink}),
                                                                    .overflow = ui::TextOverflow::ellipsis,
                                                                    .maxLines = 1})})}}),
                .onTap = statusAction,
                .key = ui::Key("terminal-status-chip")})});
    };

    std::vector<ViewPtr> row;
    if (b.statusOnly) {
      row.push_back(statusButton());
    } else if (engineMark) {
      const std::string engine = agentKnown ? f.agent->engine : s.options().engine;
      const std::string letter = engine.empty() ? "?" : std::string(1, static_cast<char>(std::toupper(
                                                                            static_cast<unsigned char>(engine[0]))));
      row.push_back(ui::make<ui::Tooltip>(
          {.message = engine.empty() ? "Agent" : engine,
           .child = ui::make<ui::SizedBox>(
               {.width = 17.0,
                .height = 17.0,
                .child = ui::make<ui::DecoratedBox>(
                    {.decoration = {.color = look.ink.withOpacity(0.14), .borderRadius = ui::BorderRadius::circular(4)},
                     .child = ui::make<ui::Center>({.child = ui::text(letter, look.text.merge({.fontSize = 11}))})}),
                .key = ui::Key("terminal-engine-mark")})}));
    }
    if (b.statusOnly || engineMark) row.push_back(ui::make<ui::SizedBox>({.width = b.statusOnly ? 6.0 : 10.0}));

    // The title area.
    auto titleArea = [=](ui::BuildContext&, const ui::BoxConstraints& c) -> ViewPtr {
      const double w = std::isfinite(c.maxWidth) ? c.maxWidth : W;
      double allowance;
      if (!notice || b.statusOnly) {
        allowance = phase ? paneStartingChipWidth(*phase, 1) + 16 : 0;
      } else {
        allowance = b.narrow ? 36 + 8 : 0.22 * W + 8;
      }
      const double budget = std::min(0.45 * w, w - activityWidth - allowance - 128);
      std::vector<ViewPtr> items;
      ViewPtr titleText = ui::make<ui::Text>({.data = title,
                                              .style = look.text,
                                              .overflow = ui::TextOverflow::ellipsis,
                                              .maxLines = 1,
                                              .key = ui::Key("terminal-pane-title")});
      titleText = ui::make<ui::GestureDetector>(
          {.onDoubleTap = override ? std::function<void()>() : f.onRename, .child = titleText});
      items.push_back(ui::make<ui::Flexible>({.child = ui::make<ui::Tooltip>(
                                                  {.message = titleTooltip(a, title, override.has_value()),
                                                   .child = titleText})}));
      if (f.activityMark) items.push_back(f.activityMark);
      if (agentKnown && f.agent->starter && (a.compact || b.narrow) && budget - cell.width >= 144) {
        items.push_back(ui::make<ui::SizedBox>({.width = cell.width}));
        items.push_back(ui::make<ui::ConstrainedBox>(
            {.constraints = {0, budget - cell.width, 0, ui::kInfinity},
             .child = ui::make<ui::Text>({.data = "started by " + *f.agent->starter,
                                          .style = look.text.merge({.color = look.ink.withOpacity(0.55)}),
                                          .overflow = ui::TextOverflow::ellipsis,
                                          .maxLines = 1,
                                          .key = ui::Key("pane-started-by")})}));
      }
      if (f.sharedChips) items.push_back(f.sharedChips);
      if ((notice && !b.statusOnly) || phase || !a.compact) items.push_back(ui::make<ui::SizedBox>({.width = 8.0}));
      if (notice && !b.statusOnly) {
        if (b.narrow) {
          items.push_back(statusButton());
        } else {
          const double max = std::max(std::min(0.22 * W, W - b.reserve - 110), 0.0);
          items.push_back(ui::make<ui::ConstrainedBox>({.constraints = {0, max, 0, ui::kInfinity},
                                                        .child = statusChip()}));
        }
      } else if (!notice && phase) {
        if (b.narrow) {
          items.push_back(ui::make<PaneStartingChip>({.phase = *phase, .narrow = true}));
        } else {
          const double max = std::max(std::min(0.45 * W - 61, W - b.reserve - b.badgeWidth - 61), 0.0);
          items.push_back(ui::make<ui::ConstrainedBox>(
              {.constraints = {0, max, 0, ui::kInfinity}, .child = ui::make<PaneStartingChip>({.phase = *phase})}));
        }
      } else if (!notice && !a.compact) {
        items.push_back(ui::make<ui::Tooltip>(
            {.message = "Terminal connected",
             .child = ui::make<ui::SizedBox>(
                 {.width = 8.0,
                  .height = 8.0,
                  .child = ui::make<ui::DecoratedBox>(
                      {.decoration = {.color = colorOrSecondary, .shape = ui::BoxShape::circle}}),
                  .key = ui::Key("terminal-status-dot")})}));
      }
      return ui::make<ui::Row>({.children = std::move(items)});
    };
    row.push_back(ui::make<ui::Expanded>({.child = ui::make<ui::LayoutBuilder>({.builder = titleArea})}));
    row.push_back(ui::make<ui::SizedBox>({.width = 8.0}));
    if (agentKnown && f.shareBadge) row.push_back(f.shareBadge);
    if (!a.compact && !b.narrow && s.linkMode()) row.push_back(ui::make<TerminalLinkModeMark>({.mode = *s.linkMode()}));

    ViewPtr primary;
    if (!a.compact && !b.narrow) {
      PromptContext ctx;
      if (f.machine && !f.machine->local) ctx.machine = f.machine->name;
      if (project) {
        ctx.project = project->label;
        ctx.branch = project->branch;
      }
      if (agentKnown && f.agent->forkedFrom) {
        ctx.note = "forked from " + *f.agent->forkedFrom;
      } else if (agentKnown && f.agent->starter) {
        ctx.note = "started by " + *f.agent->starter;
      }
      primary = ui::make<ui::Tooltip>({.message = detailsTooltip(a), .child = ui::make<PromptContextView>({.context = ctx})});
    }
    ViewPtr secondary;
    if (b.badgeWidth > 0)
      secondary = ui::make<ui::ConstrainedBox>(
          {.constraints = {0, b.badgeWidth, 0, ui::kInfinity}, .child = f.pullRequestBadge});
    ViewPtr control = agentKnown ? f.agentControl : nullptr;
    if (primary || secondary || control || picker) {
      row.push_back(ui::make<ui::ConstrainedBox>(
          {.constraints = {0, b.actionsWidth, 0, ui::kInfinity},
           .child = ui::make<PaneHeaderActions>({.primary = primary,
                                                 .secondary = secondary,
                                                 .modelPicker = picker ? f.modelPicker : nullptr,
                                                 .agentControl = control})}));
    }
    if (a.onClose) {
      const bool hide = superPane != nullptr;
      row.push_back(ui::make<AppIconButton>({.icon = AppGlyph::close,
                                             .onPressed = a.onClose,
                                             .tooltip = hide ? "Hide terminal" : "Close Pane",
                                             .iconSize = 14,
                                             .color = look.ink.withOpacity(0.75),
                                             .key = ui::Key("pane-close")}));
    }
    return ui::make<ui::Padding>({.padding = ui::EdgeInsets::only(14, 0, 4, 0),
                                  .child = ui::make<ui::Row>({.children = std::move(row)})});
  };
  ViewPtr header = ui::make<ui::SizedBox>({.height = a.compact ? kCompactHeight : kFullHeight,
                                           .child = ui::make<ui::LayoutBuilder>({.builder = layout})});
  if (!a.dragHandle) return header;
  // The ghost shows the same header, not draggable itself.
  Args still = a;
  still.dragHandle.reset();
  still.key = ui::Key("pane-ghost-header");
  return draggablePaneHeader(*a.dragHandle, still.session->options().name, header,
                             [still] { return ui::make<TerminalPaneHeader>(still); });
}

// ---- Grid note ----

bool PaneModelNote::picks(const Args& a) {
  return a.onPick && std::holds_alternative<GridNoteNotServed>(a.note.kind);
}

std::string PaneModelNote::text(const Args& a) {
  return picks(a) ? gridNoteSentence(a.note) + " \u2014" : gridNoteSentence(a.note);
}

std::string PaneModelNote::tooltip(const Args& a) {
  return picks(a) ? gridNoteSentence(a.note) + " \u2014 Pick another" : gridNoteSentence(a.note);
}

ui::ViewPtr PaneModelNote::build(ui::BuildContext& context) const {
  AppTheme::watch(context);
  const ui::Color amber = byBrightness(0xFFFFB020, 0xFF9A4708);
  const bool offline = std::holds_alternative<GridNoteOffline>(a_.note.kind);
  std::vector<ViewPtr> row{
      ui::make<AppIcon>({.glyph = offline ? AppGlyph::cloudOff : AppGlyph::block, .size = 14, .color = amber}),
      ui::make<ui::SizedBox>({.width = 8.0}),
      ui::make<ui::Flexible>({.child = ui::make<ui::Tooltip>(
                                  {.message = tooltip(a_),
                                   .excludeFromSemantics = true,
                                   .child = ui::make<ui::Text>({.data = text(a_),
                                                                .style = AppType::body({.color = AppPalette::textSecondary()}),
                                                                .overflow = ui::TextOverflow::ellipsis,
                                                                .maxLines = 1})})})};
  if (picks(a_)) {
    row.push_back(ui::make<ToolbarPill>(
        {.content = ui::text("Pick another", AppType::monoLabel({.color = byBrightness(0xFF8BA9FF, 0xFF2F5BEA)})),
         .onTap = a_.onPick,
         .key = ui::Key("pane-model-note-pick")}));
  }
  ui::SemanticsProperties semantics;
  semantics.label = tooltip(a_);
  semantics.liveRegion = true;
  return ui::make<ui::Semantics>(
      {.properties = std::move(semantics),
       .child = ui::make<ui::SizedBox>(
           {.height = kHeight,
            .child = ui::make<ui::DecoratedBox>(
                {.decoration = {.color = ui::Color::alphaBlend(amber.withOpacity(0.10), AppPalette::panelBg()),
                                .border = ui::Border{.bottom = {byBrightness(0x14FFFFFF, 0x0F000000), 1}}},
                 .child = ui::make<ui::Padding>({.padding = ui::EdgeInsets::only(14, 0, 8, 0),
                                                 .child = ui::make<ui::Row>({.children = std::move(row)})})})})});
}

}  // namespace corvane
