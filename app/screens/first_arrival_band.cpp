#include "app/screens/first_arrival_band.h"

#include "app/shared/app_button.h"
#include "app/shared/app_theme.h"
#include "app/shared/app_type.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/text.h"

namespace corvane {

using namespace ui;

namespace {

class FirstArrivalBandState final : public ViewState<FirstArrivalBand> {
 public:
  void initState() override {
    if (AppNotifier* app = view().args().app) changed_ = lifetime().listen(*app, [this] { setState(); });
  }

  ViewPtr build(BuildContext& context) override {
    AppTheme::watch(context);
    AppNotifier* app = view().args().app;
    if (!app) return make<SizedBox>({});
    FirstArrival& arrival = app->firstArrival();
    std::vector<ViewPtr> row;
    if (arrival.opening() && retrying_) {
      row.push_back(make<Expanded>({.child = make<Text>({.data = FirstArrivalBand::kOpening,
                                                         .style = AppType::body({.color = AppPalette::textSecondary()}),
                                                         .key = Key("first-arrival-progress")})}));
    } else if (std::optional<std::string> error = arrival.error()) {
      row.push_back(make<Expanded>(
          {.child = make<Column>(
               {.mainAxisSize = MainAxisSize::min,
                .crossAxisAlignment = CrossAxisAlignment::start,
                .children = {make<Text>({.data = FirstArrivalBand::kTitle,
                                         .style = AppType::body({.color = AppPalette::textPrimary()})}),
                             make<Text>({.data = *error,
                                         .style = AppType::caption({.color = AppPalette::textSecondary()}),
                                         .key = Key("first-arrival-error")})}})}));
      if (arrival.canRetry()) {
        row.push_back(make<AppButton>({.label = FirstArrivalBand::retryLabel(arrival),
                                       .kind = AppButtonKind::filled,
                                       .onPressed = [this] { retry(); },
                                       .key = Key("first-arrival-retry")}));
      }
      row.push_back(make<AppButton>({.label = "Open corvanes",
                                     .onPressed = [app] { app->firstArrival().dismiss(); app->notifyChanged(); },
                                     .key = Key("first-arrival-dismiss")}));
    } else {
      return make<SizedBox>({});
    }
    BoxDecoration d;
    d.color = AppPalette::cardBg();
    d.border = Border::all({AppPalette::divider(), 1});
    return make<DecoratedBox>(
        {.decoration = d,
         .child = make<Padding>({.padding = EdgeInsets::symmetric(12, 8),
                                 .child = make<Row>({.crossAxisAlignment = CrossAxisAlignment::center,
                                                     .children = std::move(row)})})});
  }

 private:
  // Runs while this band is shown and its tab stays the active one.
  void retry() {
    AppNotifier* app = view().args().app;
    const std::string tab = app->workspaceFamily().activeSwarmId();
    std::weak_ptr<bool> alive = alive_;
    auto retrying = app->retryFirstArrival([alive, app, tab] {
      return !alive.expired() && app->workspaceFamily().activeSwarmId() == tab;
    });
    retrying_ = true;
    setState();
    waitFor(std::move(retrying)).ignore();
  }
  Future<void> waitFor(Future<bool> retrying) {
    co_await lifetime().guard(std::move(retrying));
    retrying_ = false;
    if (mounted()) setState();
  }

  ListenerSubscription changed_;
  bool retrying_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<State> FirstArrivalBand::createState() const { return std::make_unique<FirstArrivalBandState>(); }

}  // namespace corvane
