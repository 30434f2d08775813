#include "app/screens/move_pane_palette.h"

#include <algorithm>
#include <map>

#include "app/measurement/views/desktop_dialog_header.h"
#include "app/shared/app_dialog.h"
#include "app/shared/app_pressable.h"
#include "app/shared/app_surface.h"
#include "app/shared/app_theme.h"
#include "app/shortcuts/desktop_chrome.h"
#include "app/state/workspace_state.h"
#include "ui/rendering/render_box.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/focus_scope.h"
#include "ui/widgets/gesture_detector.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/scroll_view.h"
#include "ui/widgets/text.h"
#include "ui/widgets/view_binding.h"

namespace corvane {

using namespace ui;

namespace {

std::string corvaneCount(std::size_t n) {
  if (n == 0) return "No corvanes";
  if (n == 1) return "1 corvane";
  return std::to_string(n) + " corvanes";
}

bool takesPanes(const Swarm& tab) {
  if (tab.kind == kStoreTabKind || tab.kind == kCompanionsTabKind || tab.kind == kDevicesTabKind) return false;
  return !(tab.kind == kOrchestratorTabKind && tab.orchestratorId && tab.orchestratorMachineId);
}

}  // namespace

std::vector<MovePaneDestination> movePaneDestinations(const WorkspaceState& workspace, const std::string& fromSwarmId) {
  std::vector<MovePaneDestination> out;
  for (const SwarmPtr& tab : workspace.swarms()) {
    if (tab->id == fromSwarmId || !takesPanes(*tab)) continue;
    const auto agents = static_cast<std::size_t>(
        std::count_if(tab->panes.begin(), tab->panes.end(), [](const TerminalPanePtr& p) { return p->agentId.has_value(); }));
    out.push_back({tab->id, tab->name, corvaneCount(agents)});
  }
  out.push_back({std::nullopt, "New Tab", "Create a tab"});
  return out;
}

namespace {

class MovePanePaletteState final : public ViewState<MovePanePalette> {
 public:
  void initState() override {
    node_.onKeyEvent = [this](FocusNode&, const KeyEvent& e) { return onKey(e); };
    if (auto* b = ViewBinding::instanceOrNull())
      b->addPostFrameCallback(lifetime().guard([this] {
        if (mounted()) node_.requestFocus();
      }));
  }

  ViewPtr build(BuildContext& context) override {
    AppTheme::watch(context);
    const std::vector<MovePaneDestination> all = destinations();
    const int cursor = clamped(static_cast<int>(all.size()));
    std::vector<ViewPtr> rows;
    for (std::size_t i = 0; i < all.size(); ++i) rows.push_back(row(all[i], static_cast<int>(i), cursor == static_cast<int>(i)));
    const Color line = AppTheme::isDark() ? Color(0xFFFFFFFF).withOpacity(0.12) : Color(0xFF000000).withAlpha(0x14);
    auto divider = [line] { return make<SizedBox>({.height = 1, .child = coloredBox(line)}); };
    BoxDecoration d;
    d.color = AppMenu::fill();
    d.border = Border::all({AppMenu::rim(), 1});
    d.borderRadius = BorderRadius::circular(20);
    d.boxShadow = AppSurface::shadow();
    ViewPtr surface = make<DecoratedBox>(
        {.decoration = d,
         .child = make<Clip>(
             {.borderRadius = BorderRadius::circular(20),
              .child = make<Column>(
                  {.mainAxisSize = MainAxisSize::min,
                   .crossAxisAlignment = CrossAxisAlignment::stretch,
                   .children = {make<DesktopDialogHeader>({.title = "Move Pane",
                                                           .subtitle = "Choose a destination tab.",
                                                           .onClose = [this] { close(); }}),
                                divider(),
                                make<Flexible>({.child = make<SingleChildScrollView>(
                                                    {.scroll = {.controller = &scroll_},
                                                     .shrinkWrap = true,
                                                     .child = make<Padding>({.padding = EdgeInsets::all(8),
                                                                             .child = make<Column>(
                                                                                 {.mainAxisSize = MainAxisSize::min,
                                                                                  .crossAxisAlignment =
                                                                                      CrossAxisAlignment::stretch,
                                                                                  .spacing = 2,
                                                                                  .children = std::move(rows)})})})}),
                                divider(),
                                make<Padding>({.padding = EdgeInsets{24, 24, 12, 14},
                                               .child = make<Text>({.data = "↑↓ Select  ·  Return Move  ·  Esc Cancel",
                                                                    .style = DesktopChrome::metadata(),
                                                                    .key = Key("move-pane-footer")})})}})})});
    return make<Focus>(
        {.focusNode = &node_,
         .child = make<Center>({.child = make<Padding>(
                                    {.padding = EdgeInsets::all(24),
                                     .child = make<SizedBox>({.width = 460, .child = surface})})})});
  }

 private:
  std::vector<MovePaneDestination> destinations() const {
    return movePaneDestinations(*view().args().workspace, view().args().fromSwarmId);
  }
  int clamped(int count) const { return std::clamp(cursor_, 0, std::max(count - 1, 0)); }

  ViewPtr row(const MovePaneDestination& dest, int index, bool highlighted) {
    GlobalKey& key = rowKeys_[index];
    return make<MouseRegion>(
        {.onEnter =
             [this, index](const auto&) {
               if (cursor_ == index) return;
               cursor_ = index;
               setState([] {});
             },
         .child = make<AppPressable>(
             {.builder =
                  [dest, highlighted](const PressStates& s) -> ViewPtr {
                    BoxDecoration face;
                    face.color = DesktopChrome::rowFill(highlighted, s.hovered, s.pressed);
                    face.borderRadius = BorderRadius::circular(8);
                    return make<DecoratedBox>(
                        {.decoration = face,
                         .child = make<Padding>(
                             {.padding = EdgeInsets{16, 16, 8, 8},
                              .child = make<Column>(
                                  {.mainAxisSize = MainAxisSize::min,
                                   .crossAxisAlignment = CrossAxisAlignment::start,
                                   .spacing = 2,
                                   .children = {make<Text>({.data = dest.title, .style = DesktopChrome::control(),
                                                            .overflow = TextOverflow::ellipsis, .maxLines = 1}),
                                                make<Text>({.data = dest.subtitle,
                                                            .style = DesktopChrome::metadata()})}})})});
                  },
              .onPressed = [this, dest] { take(dest); },
              .focusable = false,
              .label = dest.title,
              .value = dest.subtitle,
              .selected = highlighted,
              .key = Key("move-pane-row:" + std::to_string(index + 1))}),
         .key = Key(key)});
  }

  void close() {
    if (Route* route = Route::of(context()); route && route->navigator()) route->navigator()->pop();
  }

  void select(int i) {
    cursor_ = i;
    setState([] {});
    if (auto* b = ViewBinding::instanceOrNull())
      b->addPostFrameCallback(lifetime().guard([this, i] {
        if (mounted()) reveal(i);
      }));
  }

  // Aligns the row's top with the list's top as far as the list scrolls.
  void reveal(int i) {
    auto it = rowKeys_.find(i);
    Element* e = it == rowKeys_.end() ? nullptr : it->second.currentElement();
    if (!e || !scroll_.hasClients()) return;
    RenderBox* viewport = scrollViewportOf(*e);
    RenderBox* box = e->findRenderObject();
    if (!viewport || !box || !box->hasSize()) return;
    ScrollPosition& p = scroll_.position();
    const double top = box->transformTo(viewport).applyRect(Rect::fromOffsetSize({}, box->size())).top;
    p.jumpTo(std::clamp(p.pixels() + top, 0.0, p.maxScrollExtent()));
  }

  void take(const MovePaneDestination& dest) {
    WorkspaceState* w = view().args().workspace;
    const std::string from = view().args().fromSwarmId;
    const int paneId = view().args().paneId;
    close();
    const SwarmPtr source = w->swarmById(from);
    if (!source || std::none_of(source->panes.begin(), source->panes.end(),
                                [paneId](const TerminalPanePtr& p) { return p->id == paneId; }))
      return;
    std::string to;
    if (dest.swarmId) {
      to = *dest.swarmId;
    } else {
      w->newSwarm({.newTabPage = true});
      to = w->activeSwarm().id;
      if (to == from) return;
    }
    w->movePaneToSwarm(paneId, to, from);
  }

  KeyEventResult onKey(const KeyEvent& e) {
    if (e.kind == KeyEventKind::up) return KeyEventResult::ignored;
    const std::vector<MovePaneDestination> all = destinations();
    const int count = static_cast<int>(all.size());
    const LogicalKey k = e.logical;
    if (k == LogicalKey::escape()) {
      close();
      return KeyEventResult::handled;
    }
    if (k == LogicalKey::enter() || k == LogicalKey::space()) {
      take(all[static_cast<std::size_t>(clamped(count))]);
      return KeyEventResult::handled;
    }
    if (k == LogicalKey::arrowDown()) {
      select((cursor_ + 1) % count);
      return KeyEventResult::handled;
    }
    if (k == LogicalKey::arrowUp()) {
      select((cursor_ - 1 + count) % count);
      return KeyEventResult::handled;
    }
    for (int d = 1; d <= 9; ++d) {
      if (k != LogicalKey::character(static_cast<char32_t>(U'0' + d))) continue;
      if (d <= count) take(all[static_cast<std::size_t>(d - 1)]);
      return KeyEventResult::handled;
    }
    return KeyEventResult::ignored;
  }

  FocusNode node_{"move-pane-palette"};
  ScrollController scroll_;
  std::map<int, GlobalKey> rowKeys_;
  int cursor_ = 0;
};

}  // namespace

std::unique_ptr<State> MovePanePalette::createState() const { return std::make_unique<MovePanePaletteState>(); }

Future<std::any> showMovePanePalette(BuildContext& context, WorkspaceState& workspace) {
  const std::optional<int> paneId = workspace.focusedPaneId();
  if (!paneId) return Future<std::any>::ready(std::any{});
  WorkspaceState* w = &workspace;
  const std::string from = workspace.activeSwarm().id;
  return showAppDialog(
      context, [w, from, id = *paneId](BuildContext&) -> ViewPtr {
        return make<MovePanePalette>({.workspace = w, .fromSwarmId = from, .paneId = id});
      });
}

}  // namespace corvane
