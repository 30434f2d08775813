#include "app/terminal/pane/pull_request_badge.h"

#include "app/core/system_services.h"
#include "app/shared/app_pressable.h"
#include "app/shared/app_theme.h"
#include "app/shared/app_type.h"
#include "ui/foundation/loop.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/snack_bar.h"
#include "ui/widgets/text.h"

namespace corvane {
using namespace ui;

std::string pullRequestBadgeLabel(const PullRequestStatus& pr) {
  return "#" + std::to_string(pr.number) + " " + pr.state;
}

namespace {

class PullRequestBadgeState final : public ViewState<PullRequestBadge> {
 public:
  void initState() override {
    if (ValueNotifier<bool>* f = view().args().foreground)
      foregroundSub_ = lifetime().listen(*f, [this] { scheduleRefresh(); });
    restart();
  }
  void didChangeDependencies() override { followTicker(); }
  void activate() override {
    active_ = true;
    followTicker();
  }
  void deactivate() override {
    active_ = false;
    timer_.cancel();
  }
  void didUpdate(const PullRequestBadge& old) override {
    if (old.args().identity != view().args().identity) {
      restart();
    } else {
      scheduleRefresh();
    }
  }
  void dispose() override {
    ++generation_;
    timer_.cancel();
  }

  ViewPtr build(BuildContext& context) override {
    AppTheme::watch(context);
    const std::optional<PullRequestStatus> pr =
        lastResult_ ? PullRequestStatus::fromResult(&*lastResult_) : std::nullopt;
    if (!pr) return make<SizedBox>({});
    const std::string label = pullRequestBadgeLabel(*pr);
    const std::string url = pr->url;
    ViewPtr button = make<AppPressable>(
        {.builder =
             [label](const PressStates& s) -> ViewPtr {
               const Color ink = s.hovered || s.focused ? AppPalette::textPrimary() : AppPalette::textSecondary();
               return make<ConstrainedBox>(
                   {.constraints = {0, kInfinity, 28, kInfinity},
                    .child = make<Padding>(
                        {.padding = EdgeInsets::symmetric(6, 0),
                         .child = make<Center>({.widthFactor = 1.0,
                                                .heightFactor = 1.0,
                                                .child = make<Text>({.data = label,
                                                                     .style = AppType::monoLabel({.color = ink}),
                                                                     .softWrap = false,
                                                                     .overflow = TextOverflow::ellipsis,
                                                                     .maxLines = 1})})})});
             },
         .onPressed = [this, url] { openPage(url); },
         .label = label});
    return make<Tooltip>({.message = label + " \xE2\x80\x94 Open on GitHub", .child = button, .key = Key("pull-request-badge")});
  }

 private:
  bool visible() const {
    const ValueNotifier<bool>* f = view().args().foreground;
    return active_ && ticker_ == true && (!f || f->value());
  }

  void followTicker() {
    const bool on = TickerMode::of(context());
    if (ticker_ != on) ticker_ = on;
    scheduleRefresh();
  }

  void restart() {
    timer_.cancel();
    lastResult_.reset();
    lastRefresh_.reset();
    ++generation_;
    scheduleRefresh();
  }

  void scheduleRefresh() {
    timer_.cancel();
    if (!mounted() || !visible() || inFlight_ == generation_) return;
    const Duration since = lastRefresh_ ? Loop::current().clock().now() - *lastRefresh_ : PullRequestBadge::kRefreshEvery;
    if (since < Duration::zero() || since >= PullRequestBadge::kRefreshEvery) {
      refresh(generation_).ignore();
      return;
    }
    const int64_t g = generation_;
    timer_ = lifetime().startTimer(PullRequestBadge::kRefreshEvery - since, [this, g] { refresh(g).ignore(); });
  }

  Future<void> refresh(int64_t g) {
    if (!mounted() || !visible() || g != generation_ || inFlight_ == g || !view().args().fetch) co_return;
    inFlight_ = g;
    boost::json::object reply;
    try {
      Future<boost::json::object> asked = view().args().fetch();
      reply = co_await lifetime().guard(std::move(asked));
    } catch (const std::exception&) {
      reply = {{"status", "unavailable"}};
    }
    if (inFlight_ == g) inFlight_.reset();
    if (!mounted() || g != generation_) co_return;
    setState([&] {
      lastResult_ = std::move(reply);
      lastRefresh_ = Loop::current().clock().now();
    });
    scheduleRefresh();
  }

  Future<void> openPage(std::string url) {
    Future<bool> opening = openOutside(view().args().open, std::move(url));
    const bool opened = co_await lifetime().guard(std::move(opening));
    if (opened || !mounted()) co_return;
    if (auto* m = SnackBarMessenger::maybeOf(context()))
      m->showSnackBar({.content = text(PullRequestBadge::kOpenFailed), .duration = std::chrono::seconds(4)});
  }

  Timer timer_;
  ListenerSubscription foregroundSub_;
  std::optional<bool> ticker_;
  int64_t generation_ = 0;
  std::optional<int64_t> inFlight_;
  std::optional<MonoTime> lastRefresh_;
  bool active_ = true;
  std::optional<boost::json::object> lastResult_;
};

}  // namespace

std::unique_ptr<State> PullRequestBadge::createState() const { return std::make_unique<PullRequestBadgeState>(); }

}  // namespace corvane
