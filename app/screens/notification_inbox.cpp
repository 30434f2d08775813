#include "app/screens/notification_inbox.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "app/shared/app_dialog.h"
#include "app/shared/app_pressable.h"
#include "app/state/agents_services.h"
#include "app/state/agents_state.h"
#include "app/shared/app_surface.h"
#include "app/shared/app_theme.h"
#include "app/shortcuts/desktop_chrome.h"
#include "ui/foundation/lifetime.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/focus_manager.h"
#include "ui/widgets/focus_scope.h"
#include "ui/widgets/gesture_detector.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/overlay.h"
#include "ui/widgets/scroll_view.h"
#include "ui/widgets/text.h"
#include "ui/widgets/view_binding.h"

namespace corvane {

using namespace ui;

namespace {

constexpr double kInboxWidth = 440;
constexpr double kInboxMaxHeight = 520;
// Two text lines of about 17 and 16 plus 28.
constexpr double kInboxRowExtent = 17 + 16 + 28;

TextStyle inboxTitleStyle(Color color) {
  TextStyle s = DesktopChrome::control();
  s.fontWeight = 500;
  s.color = color;
  return s;
}

class NotificationInboxState final : public ViewState<NotificationInbox> {
 public:
  void initState() override {
    node_.onKeyEvent = [this](FocusNode&, const KeyEvent& e) { return onKey(e); };
    refresh();
    for (Listenable* s : view().args().sources)
      if (s) subs_.push_back(lifetime().listen(*s, [this] { setState([this] { refresh(); }); }));
    if (auto* b = ViewBinding::instanceOrNull())
      b->addPostFrameCallback(lifetime().guard([this] {
        if (mounted()) node_.requestFocus();
      }));
  }

  ViewPtr build(BuildContext& context) override {
    AppTheme::watch(context);
    const bool dark = AppTheme::isDark();
    std::vector<ViewPtr> header{make<Text>({.data = "Notifications", .style = DesktopChrome::heading()})};
    if (!shown_.empty()) {
      header.push_back(make<SizedBox>({.width = 8}));
      header.push_back(make<Text>({.data = std::to_string(shown_.size()), .style = DesktopChrome::metadata()}));
    }
    header.push_back(make<Spacer>({}));
    header.push_back(make<Tooltip>(
        {.message = "Close notifications",
         .child = make<AppPressable>(
             {.builder = [](const PressStates&) -> ViewPtr {
                return make<Text>({.data = "\u2715", .style = {.color = AppPalette::textSecondary(), .fontSize = 18}});
              },
              .onPressed = [this] { close(); },
              .focusable = false,
              .label = "Close notifications",
              .key = Key("notification-inbox-close")})}));
    const std::string headerLabel =
        shown_.empty() ? "Notifications" : "Notifications, " + std::to_string(shown_.size());

    ViewPtr list;
    if (shown_.empty()) {
      list = make<Padding>({.padding = EdgeInsets::all(24),
                            .child = make<Center>({.child = make<Text>(
                                                       {.data = "No notifications",
                                                        .style = DesktopChrome::metadata(AppPalette::textSecondary())})})});
    } else {
      std::vector<ViewPtr> rows;
      for (const InboxNotification& n : shown_) rows.push_back(row(n, dark));
      list = make<Flexible>({.child = make<SingleChildScrollView>(
                                 {.scroll = {.controller = &scroll_},
                                  .shrinkWrap = true,
                                  .child = make<Padding>({.padding = EdgeInsets::all(8),
                                                          .child = make<Column>(
                                                              {.mainAxisSize = MainAxisSize::min,
                                                               .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                               .children = std::move(rows)})})})});
    }
    SemanticsProperties headerNode;
    headerNode.label = headerLabel;
    headerNode.headingLevel = 1;
    SemanticsProperties live;
    live.liveRegion = true;
    std::vector<ViewPtr> column{
        make<Semantics>({.properties = headerNode,
                         .child = excludeSemantics(make<Padding>({.padding = EdgeInsets{16, 12, 12, 12},
                                                 .child = make<Row>({.children = std::move(header)})}))}),
        make<SizedBox>({.height = 1, .child = coloredBox(dark ? Color(0x1FFFFFFF) : Color(0x14000000))}),
        std::move(list)};
    if (error_ && !shown_.empty())
      column.push_back(make<Semantics>(
          {.properties = live,
           .child = make<Padding>({.padding = EdgeInsets{16, 4, 16, 12},
                                   .child = make<Text>({.data = *error_,
                                                        .style = DesktopChrome::metadata(AppColors::danger()),
                                                        .key = Key("notification-inbox-error")})})}));
    BoxDecoration d;
    d.color = AppMenu::fill();
    d.border = Border::all({AppMenu::rim(), 1});
    d.borderRadius = BorderRadius::circular(12);
    d.boxShadow = AppSurface::shadow();
    ViewPtr panel = make<ConstrainedBox>(
        {.constraints = BoxConstraints{kInboxWidth, kInboxWidth, 0, kInboxMaxHeight},
         .child = make<DecoratedBox>(
             {.decoration = d,
              .child = make<Clip>({.borderRadius = BorderRadius::circular(12),
                                   .child = make<Column>({.mainAxisSize = MainAxisSize::min,
                                                          .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                          .children = std::move(column)})})})});
    return make<Focus>({.focusNode = &node_, .child = std::move(panel)});
  }

 private:
  std::vector<InboxNotification> fresh() const {
    return view().args().inbox ? view().args().inbox() : std::vector<InboxNotification>{};
  }

  void refresh() {
    shown_ = mergeInboxRows(shown_, fresh());
    if (selected_ && std::none_of(shown_.begin(), shown_.end(),
                                  [this](const InboxNotification& n) { return n.id() == *selected_; }))
      selected_.reset();
  }

  ViewPtr row(const InboxNotification& n, bool dark) {
    const bool opening = opening_ == n.id();
    const bool selected = selected_ == n.id();
    const bool keyboard = selected && node_.hasPrimaryFocus();
    const std::string status = inboxStatusText(n, opening);
    const CorvaneActivity activity = inboxStatusActivity(n, opening);
    const Color tone(inboxStatusColor(activity, dark, AppColors::danger().argb, AppPalette::textSecondary().argb));
    const bool tappable = !n.unavailable && !opening_;
    const Color titleColor = n.unavailable ? AppPalette::textSecondary() : AppPalette::textPrimary();
    const std::string id = n.id();
    TextStyle glyph = DesktopChrome::control();
    glyph.fontSize = 16;
    glyph.fontWeight = 500;
    glyph.color = tone;
    glyph.fontFamilyFallback.push_back("Apple Symbols");
    glyph.fontFamilyFallback.push_back("DejaVu Sans");
    return make<MouseRegion>(
        {.onEnter =
             [this, id](const auto&) {
               if (opening_ || selected_ == id) return;
               selected_ = id;
               setState([] {});
             },
         .child = make<AppPressable>(
             {.builder =
                  [n, selected, keyboard, dark, titleColor, glyph, status, activity](const PressStates& s) -> ViewPtr {
                    BoxDecoration face;
                    Color tint = AppPalette::textPrimary().withOpacity(s.pressed ? 0.10 : s.hovered ? 0.05 : 0);
                    face.color = selected ? DesktopChrome::selection() : tint;
                    face.borderRadius = BorderRadius::circular(8);
                    if (keyboard) face.border = Border::all({Color(dark ? 0xFF8BA9FF : 0xFF2F5BEA), 1.5});
                    ViewPtr texts = make<Tooltip>(
                        {.message = n.title + "\n" + n.detail,
                         .excludeFromSemantics = true,
                         .child = make<Column>(
                             {.mainAxisSize = MainAxisSize::min,
                              .crossAxisAlignment = CrossAxisAlignment::start,
                              .spacing = 4,
                              .children = {make<Text>({.data = n.title, .style = inboxTitleStyle(titleColor),
                                                       .overflow = TextOverflow::ellipsis, .maxLines = 1}),
                                           make<Text>({.data = n.detail, .style = DesktopChrome::metadata(),
                                                       .overflow = TextOverflow::ellipsis, .maxLines = 1})}})});
                    ViewPtr mark = make<Tooltip>(
                        {.message = status,
                         .excludeFromSemantics = true,
                         .child = make<SizedBox>(
                             {.width = 20,
                              .child = make<Center>({.child = make<Text>({.data = activityMark(activity), .style = glyph})})})});
                    return make<DecoratedBox>(
                        {.decoration = face,
                         .child = make<Padding>(
                             {.padding = EdgeInsets{12, 12, 12, 12},
                              .child = make<Row>({.children = {make<Expanded>({.child = texts}),
                                                               make<SizedBox>({.width = 12}), mark}})})});
                  },
              .onPressed = tappable ? std::function<void()>([this, n] { open(n); }) : nullptr,
              .focusable = false,
              .label = n.title + ", " + status + ", " + n.detail,
              .selected = selected,
              .key = Key("notification:" + id)})});
  }

  void close() {
    if (view().args().close) view().args().close();
  }

  void move(int delta) {
    if (shown_.empty() || opening_) return;
    selected_ = movedInboxSelection(shown_, selected_, delta);
    setState([] {});
    int index = 0;
    for (std::size_t i = 0; i < shown_.size(); ++i)
      if (shown_[i].id() == selected_) index = static_cast<int>(i);
    if (auto* b = ViewBinding::instanceOrNull())
      b->addPostFrameCallback(lifetime().guard([this, index] {
        if (!mounted() || !scroll_.hasClients()) return;
        ScrollPosition& p = scroll_.position();
        p.jumpTo(inboxScrollFor(index, kInboxRowExtent, p.pixels(), p.viewportDimension(), p.maxScrollExtent()));
      }));
  }

  void open(const InboxNotification& n) { runOpen(n.id()).ignore(); }

  Future<void> runOpen(std::string id) {
    if (opening_ || !view().args().open) co_return;
    std::vector<InboxNotification> now = fresh();
    auto it = std::find_if(now.begin(), now.end(), [&id](const InboxNotification& x) { return x.id() == id; });
    if (it == now.end() || it->unavailable) co_return;
    InboxNotification target = *it;
    opening_ = id;
    error_.reset();
    setState([] {});
    bool opened = false;
    try {
      auto opening = lifetime().guard(view().args().open(std::move(target)));
      opened = co_await opening;
    } catch (...) {
      opened = false;
    }
    if (!mounted()) co_return;
    opening_.reset();
    if (opened) {
      close();
      co_return;
    }
    error_ = kInboxOpenFailed;
    setState([] {});
  }

  KeyEventResult onKey(const KeyEvent& e) {
    if (e.kind != KeyEventKind::down || !node_.hasPrimaryFocus()) return KeyEventResult::ignored;
    const HardwareKeyboard& kb = FocusManager::instance().keyboard();
    if (kb.isMetaPressed() || kb.isControlPressed() || kb.isAltPressed()) return KeyEventResult::ignored;
    const LogicalKey k = e.logical;
    if (k == LogicalKey::arrowDown() || k == LogicalKey::arrowUp()) {
      move(k == LogicalKey::arrowDown() ? 1 : -1);
      return KeyEventResult::handled;
    }
    if (k == LogicalKey::enter()) {
      for (const InboxNotification& n : shown_)
        if (n.id() == selected_) {
          open(n);
          break;
        }
      return KeyEventResult::handled;
    }
    return KeyEventResult::ignored;
  }

  FocusNode node_{"Notifications"};
  ScrollController scroll_;
  std::vector<ListenerSubscription> subs_;
  std::vector<InboxNotification> shown_;
  std::optional<std::string> selected_;
  std::optional<std::string> opening_;
  std::optional<std::string> error_;
};

}  // namespace

std::unique_ptr<State> NotificationInbox::createState() const { return std::make_unique<NotificationInboxState>(); }

}  // namespace corvane

namespace corvane {

std::vector<InboxNotification> notificationInbox(
    AgentsState& agents, const std::function<bool(const std::string&, const std::string&)>& hasOpenedCorvane) {
  AgentsServices* services = agents.services();
  if (!services) return {};
  const std::vector<SessionMachine> table = services->sessionMachines();
  NotificationInboxSource src{.machines = &table,
                              .sessions = corvaneSessions(table, services->paneAgents(), hasOpenedCorvane),
                              .unread = &agents.unread()};
  src.questionFor = [&agents](const std::string& m, const std::string& a) { return agents.questionFor(m, a); };
  src.questionNotificationRead = [&agents](const std::string& m, const std::string& a) {
    return agents.questionNotificationRead(m, a);
  };
  return notificationInbox(src);
}

Future<bool> openInboxNotification(AgentsState& agents, InboxNotification n,
                                   std::function<Future<bool>(const std::string& machineId,
                                                              const std::string& agentId)> openAgent) {
  const std::optional<std::string> token = agents.unread().readTokenFor(n.machineId, n.agentId);
  auto requestOf = [&agents, &n]() -> std::optional<std::string> {
    std::optional<PendingQuestion> q = agents.questionFor(n.machineId, n.agentId);
    return q ? std::optional(q->requestId) : std::nullopt;
  };
  const std::optional<std::string> request = requestOf();
  bool opened = false;
  if (openAgent) {
    auto opening = openAgent(n.machineId, n.agentId);
    opened = co_await opening;
  }
  if (opened && agents.unread().readTokenFor(n.machineId, n.agentId) == token && requestOf() == request)
    agents.readAgentNotification(n.machineId, n.agentId, token);
  co_return opened;
}

Future<std::any> showNotificationInbox(BuildContext& context, AgentsState& agents,
                                       std::function<bool(const std::string&, const std::string&)> hasOpenedCorvane,
                                       std::function<Future<bool>(InboxNotification)> open) {
  AgentsState* a = &agents;
  return showAppDialog(
      context,
      [a, hasOpenedCorvane, open](BuildContext& c) -> ViewPtr {
        BuildContext* ctx = &c;
        return make<Align>(
            {.alignment = Alignment::topRight(),
             .child = make<Padding>(
                 {.padding = EdgeInsets{0, 56, 16, 0},
                  .child = make<NotificationInbox>(
                      {.inbox = [a, hasOpenedCorvane] { return notificationInbox(*a, hasOpenedCorvane); },
                       .sources = {a, &a->unread()},
                       .open = open,
                       .close = [ctx] { Navigator::of(*ctx).pop(); }})})});
      },
      {.veilTint = Color(0)});
}

}  // namespace corvane
