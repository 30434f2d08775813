#include "app/screens/swarm_tab_view.h"

#include "app/platform/failure.h"
#include "app/shared/app_button.h"
#include "app/shared/app_theme.h"
#include "app/shared/app_type.h"
#include "app/super_tabs/super_tab_client.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/scroll_view.h"
#include "ui/widgets/text.h"

namespace corvane {

using namespace ui;

namespace {

constexpr double kSidebarWidth = 240;

class SwarmTabViewState final : public ViewState<SwarmTabView> {
 public:
  void initState() override { bind(); }

  void didUpdate(const SwarmTabView&) override {
    AppNotifier* app = view().args().app;
    SuperTabClient* client = app ? app->swarmClient() : nullptr;
    // Another Swarm, or the client's account came (or changed) since.
    if (superTabId() != boundId_ || (client && client->account() != boundAccount_)) bind();
  }

  void dispose() override {
    unbind();
    if (WorkspaceState* ws = view().args().workspace) ws->setSuperTabTerminalsShown(view().args().tabId, false);
  }

  ViewPtr build(BuildContext& context) override {
    AppTheme::watch(context);
    SwarmPtr tab = tabOf();
    if (!tab) return view().args().canvas;
    if (!tab->superTabId) return draft(*tab);
    std::vector<ViewPtr> side;
    auto snapshot = controller_ ? controller_->snapshot() : nullptr;
    side.push_back(make<Text>({.data = snapshot ? snapshot->name : tab->name,
                               .style = AppType::heading({.color = AppPalette::textPrimary()}),
                               .maxLines = 1,
                               .key = Key("swarm-tab-name")}));
    side.push_back(make<SizedBox>({.height = 8}));
    const std::optional<std::string> trouble = failure_ ? failure_ : controller_ ? controller_->errorText() : std::nullopt;
    if (trouble) side.push_back(caption(*trouble, "swarm-tab-failure"));
    if (trouble && !snapshot) {
      side.push_back(make<AppButton>({.label = SwarmTabView::kRetry,
                                      .onPressed = [this] { setState([&] { bind(true); }); },
                                      .key = Key("swarm-tab-retry")}));
    } else if (!snapshot) {
      side.push_back(caption("Opening " + tab->name + "…", "swarm-tab-opening"));
    } else {
      for (const auto& conversation : snapshot->conversations) {
        side.push_back(make<Padding>(
            {.padding = EdgeInsets::symmetric(0, 4),
             .child = make<Text>({.data = "# " + conversation->title,
                                  .style = AppType::body({.color = AppPalette::textSecondary()}),
                                  .maxLines = 1,
                                  .key = Key("swarm-conversation-" + conversation->id)})}));
      }
    }
    BoxDecoration d;
    d.color = AppPalette::swarmSidebar();
    ViewPtr sidebar = make<SizedBox>(
        {.width = kSidebarWidth,
         .child = make<DecoratedBox>(
             {.decoration = d,
              .child = make<Padding>(
                  {.padding = EdgeInsets::all(12),
                   .child = make<SingleChildScrollView>(
                       {.child = make<Column>({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                               .children = std::move(side)})})})}),
         .key = Key("swarm-tab-sidebar")});
    return make<Row>({.crossAxisAlignment = CrossAxisAlignment::stretch,
                      .children = {sidebar, make<Expanded>({.child = view().args().canvas})}});
  }

 private:
  SwarmPtr tabOf() const {
    WorkspaceState* ws = view().args().workspace;
    return ws ? ws->swarmById(view().args().tabId) : nullptr;
  }
  std::optional<std::string> superTabId() const {
    SwarmPtr tab = tabOf();
    return tab ? tab->superTabId : std::nullopt;
  }
  static ViewPtr caption(const std::string& text, const std::string& key) {
    return make<Text>({.data = text, .style = AppType::caption({.color = AppPalette::textSecondary()}), .key = Key(key)});
  }

  // Opens the tab's Swarm (again) and follows its controller.
  void bind(bool retry = false) {
    unbind();
    AppNotifier* app = view().args().app;
    boundId_ = superTabId();
    if (!app || !boundId_) return;
    SuperTabClient& client = app->superTabs();
    boundAccount_ = client.account();
    client.show(boundId_);
    // Without an account the Swarm opens once the client has one.
    if (!boundAccount_) return;
    view().args().workspace->setSuperTabTerminalsShown(view().args().tabId, true);
    if (auto open = client.peek(*boundId_)) {
      follow(open);
      if (retry) open->retryRead().ignore();
      return;
    }
    opening(client.open(*boundId_), *boundId_).ignore();
  }
  Future<void> opening(Future<SuperTabClient::ControllerPtr> open, std::string id) {
    try {
      SuperTabClient::ControllerPtr controller = co_await lifetime().guard(std::move(open));
      if (boundId_ != id) co_return;
      follow(controller);
    } catch (...) {
      if (boundId_ != id) co_return;
      std::optional<SuperTabFailure> held;
      const SuperTabFailure* failure = superTabFailureIn(std::current_exception(), held);
      failure_ = failure ? failure->message() : describeException(std::current_exception());
    }
    if (mounted()) setState();
  }
  void follow(SuperTabClient::ControllerPtr controller) {
    controller_ = std::move(controller);
    failure_.reset();
    changed_ = lifetime().listen(*controller_, [this] { setState(); });
  }
  void unbind() {
    changed_ = ListenerSubscription();
    controller_.reset();
    failure_.reset();
    AppNotifier* app = view().args().app;
    SuperTabClient* client = app ? app->swarmClient() : nullptr;
    if (client && boundId_ && client->shownTab() == boundId_) client->show(std::nullopt);
    boundId_.reset();
  }

  ViewPtr draft(const Swarm& tab) {
    std::vector<ViewPtr> rows;
    rows.push_back(make<Text>({.data = SwarmTabView::kDraftTitle,
                               .style = AppType::title({.color = AppPalette::textPrimary()}),
                               .key = Key("swarm-draft-title")}));
    rows.push_back(make<SizedBox>({.height = 12}));
    WorkspaceState* ws = view().args().workspace;
    const std::string into = tab.id;
    for (const auto& [id, name] : ws->superTabNames()) {
      rows.push_back(make<AppButton>({.label = name,
                                      .kind = AppButtonKind::outlined,
                                      .onPressed = [ws, id = id, name = name, into] { ws->openSuperTab(id, name, into); },
                                      .key = Key("swarm-draft-" + id)}));
    }
    if (ws->superTabNames().empty()) rows.push_back(caption(SwarmTabView::kNoSwarms, "swarm-draft-empty"));
    return make<Center>({.child = make<Column>({.mainAxisSize = MainAxisSize::min, .children = std::move(rows)}),
                         .key = Key("swarm-draft")});
  }

  std::optional<std::string> boundId_;
  std::optional<std::string> boundAccount_;
  SuperTabClient::ControllerPtr controller_;
  std::optional<std::string> failure_;
  ListenerSubscription changed_;
};

}  // namespace

std::unique_ptr<State> SwarmTabView::createState() const { return std::make_unique<SwarmTabViewState>(); }

}  // namespace corvane
