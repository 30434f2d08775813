#include "app/screens/session_work_dialog.h"

#include <algorithm>

#include "app/core/system_services.h"
#include "app/screens/session_work_model.h"
#include "app/shared/app_dialog.h"
#include "app/shared/app_pane_icon.h"
#include "app/shared/app_pressable.h"
#include "app/shared/app_theme.h"
#include "app/shortcuts/desktop_chrome.h"
#include "app/shortcuts/desktop_pill.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/focus_scope.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/overlay.h"
#include "ui/widgets/scroll_view.h"
#include "ui/widgets/text.h"

namespace corvane {
using namespace ui;

Size sessionWorkDialogSize(Size window) {
  return {720, std::max(0.0, std::min(620.0, window.height - 32))};
}

namespace {

const char* const kMiddot = " \xC2\xB7 ";

ViewPtr workLine(const std::string& s, TextStyle style) {
  return make<Text>({.data = s, .style = std::move(style), .softWrap = false, .overflow = TextOverflow::ellipsis, .maxLines = 1});
}

ViewPtr pullRequestRow(const GitPullRequestEntry& pr, bool showRepository, bool lookupFailed,
                       std::function<void()> onOpen) {
  const PullRequestRowTexts t = pullRequestRowTexts(pr, showRepository, lookupFailed);
  const Color stateInk = pullRequestIconColor(t.state, StatusLineScheme{.foreground = AppPalette::textSecondary()},
                                              {.brightness = AppTheme::brightness().value()});
  std::string spoken = t.tooltip;
  for (size_t at = spoken.find('\n'); at != std::string::npos; at = spoken.find('\n')) spoken.replace(at, 1, kMiddot);
  ViewPtr row = make<AppPressable>(
      {.builder =
           [t, stateInk](const PressStates& s) -> ViewPtr {
             std::vector<ViewPtr> first{
                 make<Expanded>({.child = workLine(t.title, DesktopChrome::control(std::nullopt, true))}),
                 make<SizedBox>({.width = 12}),
                 make<SizedBox>({.width = 16,
                                 .height = 16,
                                 .child = make<Center>({.child = text("\xE2\x97\x8F", {.color = stateInk, .fontSize = 11})})}),
                 make<SizedBox>({.width = 6}),
                 workLine(t.state, DesktopChrome::metadata(AppPalette::textPrimary()))};
             std::vector<ViewPtr> lines{make<Row>({.children = first})};
             if (!t.metadata.empty() || t.date) {
               std::vector<ViewPtr> second{make<Expanded>({.child = workLine(t.metadata, DesktopChrome::metadata())})};
               if (t.date) {
                 second.push_back(make<SizedBox>({.width = 12}));
                 second.push_back(workLine(*t.date, DesktopChrome::metadata()));
               }
               lines.push_back(make<SizedBox>({.height = 4}));
               lines.push_back(make<Row>({.children = second}));
             }
             BoxDecoration d;
             d.borderRadius = BorderRadius::circular(10);
             d.border = Border::all({s.focused ? AppGlass::hair() : kTransparent, 1.5});
             d.color = AppPalette::textPrimary().withOpacity(s.pressed ? 0.12 : s.hovered ? 0.05 : 0);
             return make<ConstrainedBox>(
                 {.constraints = {.minHeight = 48},
                  .child = make<DecoratedBox>(
                      {.decoration = d,
                       .child = make<Padding>({.padding = EdgeInsets::all(12),
                                               .child = make<Column>({.mainAxisSize = MainAxisSize::min,
                                                                      .crossAxisAlignment = CrossAxisAlignment::start,
                                                                      .children = lines})})})});
           },
       .onPressed = std::move(onOpen),
       .label = spoken,
       .key = Key("work-pr-" + pr.url)});
  return make<Tooltip>({.message = t.tooltip, .excludeFromSemantics = true, .child = row});
}

ViewPtr branchRow(const GitBranchRow& r, std::optional<std::string> repository) {
  std::vector<std::string> tip{r.branch, repository.value_or(""), r.checkedOut ? "Checked out" : ""};
  std::string tooltip;
  for (const std::string& s : tip)
    if (!s.empty()) tooltip += (tooltip.empty() ? "" : "\n") + s;
  const std::string branch = r.branch;
  const bool checked = r.checkedOut;
  ViewPtr body = make<LayoutBuilder>({.builder = [branch, checked, repository](BuildContext& c, const BoxConstraints& box) -> ViewPtr {
    const bool narrow = box.maxWidth < 400 * MediaScope::textScaleOf(c);
    std::vector<ViewPtr> first{make<Flexible>({.child = workLine(branch, DesktopChrome::control(std::nullopt, true))})};
    if (!narrow && checked) {
      first.push_back(make<SizedBox>({.width = 12}));
      first.push_back(workLine("Checked out", DesktopChrome::metadata()));
    }
    std::vector<ViewPtr> lines{make<Row>({.children = first})};
    std::string second = repository.value_or("");
    if (narrow && checked) second += (second.empty() ? "" : kMiddot) + std::string("Checked out");
    if (!second.empty()) {
      lines.push_back(make<SizedBox>({.height = 4}));
      lines.push_back(workLine(second, DesktopChrome::metadata()));
    }
    return make<Padding>({.padding = EdgeInsets::all(12),
                          .child = make<Column>({.mainAxisSize = MainAxisSize::min,
                                                 .crossAxisAlignment = CrossAxisAlignment::start,
                                                 .children = lines})});
  }});
  return make<Tooltip>({.message = tooltip, .excludeFromSemantics = true, .child = body, .key = Key("work-branch-" + r.branch)});
}

class SessionWorkDialogState final : public ViewState<SessionWorkDialog> {
 public:
  void initState() override {
    model_.context = view().args().agent.gitContext;
    if (view().args().online) refresh(0).ignore();
  }
  void dispose() override { ++generation_; }

  ViewPtr build(BuildContext& context) override {
    AppTheme::watch(context);
    const auto& a = view().args();
    const std::vector<GitPullRequestEntry> prs =
        model_.context ? sessionWorkPullRequests(*model_.context) : std::vector<GitPullRequestEntry>{};
    const std::vector<GitBranchRow> rows =
        model_.context ? sessionWorkBranchRows(*model_.context) : std::vector<GitBranchRow>{};
    const std::optional<std::string> label = sessionWorkRepositoryLabel(rows, prs);
    const std::string name = a.agent.displayName();

    std::vector<ViewPtr> col;
    SemanticsProperties header;
    header.flags = bit(SemanticsFlag::isHeader);
    col.push_back(make<Tooltip>({.message = name,
                                 .child = make<Semantics>({.properties = header, .child = workLine(name, DesktopChrome::heading())})}));
    if (label) {
      col.push_back(make<SizedBox>({.height = 4}));
      col.push_back(make<Tooltip>({.message = *label, .child = workLine(*label, DesktopChrome::metadata())}));
    }
    col.push_back(make<SizedBox>({.height = 16}));
    const bool known = model_.context.has_value();
    const std::string prLabel = known ? "Pull requests (" + std::to_string(prs.size()) + ")" : "Pull requests";
    const std::string branchLabel = known ? "Branches (" + std::to_string(rows.size()) + ")" : "Branches";
    col.push_back(make<Focus>(
        {.onKeyEvent = [this](FocusNode&, const KeyEvent& e) { return onTabKey(e); },
         .skipTraversal = true,
         .child = make<Row>({.children = {make<DesktopPill>({.label = prLabel,
                                                             .onPressed = [this] { showTab(false); },
                                                             .selected = !showBranches_,
                                                             .focusNode = &prFocus_,
                                                             .key = Key("git-prs-tab")}),
                                          make<SizedBox>({.width = 8}),
                                          make<DesktopPill>({.label = branchLabel,
                                                             .onPressed = [this] { showTab(true); },
                                                             .selected = showBranches_,
                                                             .focusNode = &branchFocus_,
                                                             .key = Key("git-branches-tab")})}})}));
    col.push_back(make<SizedBox>({.height = 12}));
    col.push_back(make<SizedBox>({.height = 1, .child = coloredBox(AppPalette::divider())}));

    std::vector<ViewPtr> items;
    if (showBranches_) {
      for (const GitBranchRow& r : rows) items.push_back(branchRow(r, label ? std::nullopt : r.repository));
    } else {
      for (const GitPullRequestEntry& pr : prs) {
        const std::string url = pr.url;
        items.push_back(pullRequestRow(pr, !label, model_.unavailable.count(url) > 0, [this, url] { open(url).ignore(); }));
      }
    }
    if (items.empty()) {
      const std::string empty = loading_ ? "Loading\xE2\x80\xA6"
                                : !known ? "Work history is unavailable"
                                : showBranches_ ? "No branches"
                                                : "No pull requests";
      col.push_back(make<Padding>({.padding = EdgeInsets::symmetric(0, 20),
                                   .child = text(empty, DesktopChrome::text({.color = AppPalette::textSecondary()}))}));
    } else {
      col.push_back(make<Flexible>(
          {.child = make<SingleChildScrollView>(
               {.scroll = {.controller = showBranches_ ? &branchScroll_ : &prScroll_},
                .shrinkWrap = true,
                .child = make<Column>({.mainAxisSize = MainAxisSize::min,
                                       .crossAxisAlignment = CrossAxisAlignment::stretch,
                                       .children = items}),
                .key = Key(showBranches_ ? "git-branches-list" : "git-prs-list")})}));
    }
    if (model_.nextOffset && a.online) {
      col.push_back(make<SizedBox>({.height = 8}));
      col.push_back(make<Align>({.alignment = Alignment::centerLeft(),
                                 .child = make<DesktopPill>({.label = "Load more",
                                                             .onPressed = loading_ ? std::function<void()>() : [this] {
                                                               refresh(*model_.nextOffset).ignore();
                                                             },
                                                             .key = Key("work-load-more")})}));
    }
    if (std::optional<std::string> status = model_.statusText(a.online)) {
      const bool isError = a.online && model_.error.has_value();
      SemanticsProperties live;
      live.liveRegion = isError;
      col.push_back(make<SizedBox>({.height = 8}));
      col.push_back(make<Semantics>(
          {.properties = live,
           .child = text(*status, DesktopChrome::metadata(isError ? AppColors::danger() : AppPalette::textSecondary()))}));
    }
    if (model_.context && model_.context->truncated) {
      col.push_back(make<SizedBox>({.height = 4}));
      col.push_back(make<Tooltip>({.message = "Only recorded branches and pull requests are available.",
                                   .child = text("Partial history", DesktopChrome::metadata())}));
    }
    ViewPtr left = make<SizedBox>({});
    if (a.online)
      left = make<DesktopPill>({.label = loading_ ? "Refreshing\xE2\x80\xA6" : "Refresh",
                                .onPressed = loading_ ? std::function<void()>() : [this] { refresh(0).ignore(); },
                                .key = Key("work-refresh")});
    col.push_back(make<SizedBox>({.height = 16}));
    col.push_back(make<Row>({.mainAxisAlignment = MainAxisAlignment::spaceBetween,
                             .children = {left, make<DesktopPill>({.label = "Close",
                                                                   .onPressed = a.onClose,
                                                                   .key = Key("work-close")})}}));

    ViewPtr body = make<Focus>({.focusNode = &bodyFocus_,
                                .autofocus = true,
                                .onKeyEvent = [this](FocusNode&, const KeyEvent& e) { return onKey(e); },
                                .child = make<Column>({.mainAxisSize = MainAxisSize::min,
                                                       .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                       .children = col})});
    return make<DesktopChrome>({.child = body});
  }

 private:
  Future<void> refresh(int64_t offset) {
    const int64_t g = ++generation_;
    setState([&] {
      loading_ = true;
      model_.error.reset();
    });
    boost::json::object reply;
    try {
      Future<boost::json::object> asked = view().args().fetch ? view().args().fetch(offset)
                                                              : Future<boost::json::object>::ready({{"status", "unavailable"}});
      reply = co_await lifetime().guard(std::move(asked));
    } catch (const std::exception&) {
      reply = {{"status", "unavailable"}};
    }
    if (!mounted() || g != generation_) co_return;
    setState([&] {
      loading_ = false;
      model_.apply(reply);
    });
  }

  Future<void> open(std::string url) {
    Future<bool> opening = openOutside(view().args().open, std::move(url));
    const bool opened = co_await lifetime().guard(std::move(opening));
    if (!opened && mounted()) setState([&] { model_.error = kWorkOpenFailed; });
  }

  void showTab(bool branches) {
    setState([&] { showBranches_ = branches; });
  }

  KeyEventResult onTabKey(const KeyEvent& e) {
    if (e.kind != KeyEventKind::down) return KeyEventResult::ignored;
    if (e.logical != LogicalKey::arrowRight() && e.logical != LogicalKey::arrowLeft())
      return KeyEventResult::ignored;
    const bool branches = e.logical == LogicalKey::arrowRight();
    showTab(branches);
    (branches ? branchFocus_ : prFocus_).requestFocus();
    return KeyEventResult::handled;
  }

  KeyEventResult onKey(const KeyEvent& e) {
    const LogicalKey k = e.logical;
    if (k == LogicalKey::pageDown() || k == LogicalKey::pageUp()) {
      if (e.kind == KeyEventKind::up) return KeyEventResult::ignored;
      const HardwareKeyboard& kb = FocusManager::instance().keyboard();
      if (kb.isMetaPressed() || kb.isControlPressed() || kb.isAltPressed() || kb.isShiftPressed())
        return KeyEventResult::ignored;
      page(k == LogicalKey::pageDown() ? 1 : -1);
      return KeyEventResult::handled;
    }
    if (e.kind == KeyEventKind::down && (k == LogicalKey::arrowDown() || k == LogicalKey::arrowUp())) {
      if (FocusNode* f = FocusManager::instance().primaryFocus())
        k == LogicalKey::arrowDown() ? f->nextFocus() : f->previousFocus();
      return KeyEventResult::handled;
    }
    return KeyEventResult::ignored;
  }

  void page(int direction) {
    ScrollController& c = showBranches_ ? branchScroll_ : prScroll_;
    if (!c.hasClients()) return;
    ScrollPosition& p = c.position();
    p.jumpTo(std::clamp(p.pixels() + direction * 0.9 * p.viewportDimension(), p.minScrollExtent(), p.maxScrollExtent()));
  }

  SessionWorkModel model_;
  bool loading_ = false;
  bool showBranches_ = false;
  int64_t generation_ = 0;
  ScrollController prScroll_, branchScroll_;
  FocusNode prFocus_, branchFocus_, bodyFocus_;
};

}  // namespace

std::unique_ptr<State> SessionWorkDialog::createState() const { return std::make_unique<SessionWorkDialogState>(); }

Future<void> showSessionWorkDialog(BuildContext& context, SessionWorkDialog::Args args) {
  auto shared = std::make_shared<SessionWorkDialog::Args>(std::move(args));
  Future<std::any> shown = showAppDialog(context, [shared](BuildContext& c) -> ViewPtr {
    const Size size = sessionWorkDialogSize(MediaScope::of(c).size);
    Route* route = Route::of(c);
    SessionWorkDialog::Args a = *shared;
    a.onClose = [route] {
      if (route && route->isCurrent()) route->navigator()->pop();
    };
    BoxDecoration d = DesktopChrome::shape();
    d.color = AppMenu::fill();
    return make<Center>(
        {.child = make<Padding>(
             {.padding = EdgeInsets::all(16),
              .child = make<ConstrainedBox>(
                  {.constraints = {.maxWidth = size.width, .maxHeight = size.height},
                   .child = make<DecoratedBox>(
                       {.decoration = d,
                        .child = make<Padding>({.padding = EdgeInsets::all(24), .child = make<SessionWorkDialog>(std::move(a))}),
                        .key = Key("work-dialog-surface")})})})});
  });
  co_await shown;
}

}  // namespace corvane
