#include "app/settings_screen/experimental_section.h"

#include "app/measurement/views/setup_usage_choice.h"
#include "app/shared/app_button.h"
#include "app/shared/app_switch.h"
#include "app/shared/app_theme.h"
#include "app/shared/app_type.h"
#include "app/shared/section_scaffold.h"
#include "app/shared/setting_row.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/scroll_view.h"
#include "ui/widgets/snack_bar.h"

namespace corvane {

using namespace ui;

std::vector<ExperimentalFeature> listedExperimentalFeatures() {
  std::vector<ExperimentalFeature> out;
  for (ExperimentalFeature f : kExperimentalFeatures) {
    const bool offered = f == ExperimentalFeature::focusBarCreature || f == ExperimentalFeature::shareButton;
    if (offered && experimentalFeatureBuilt(f)) out.push_back(f);
  }
  return out;
}

namespace {

ViewPtr noteText(const std::string& text, Color color, Key key = {}) {
  return make<Text>({.data = text, .style = AppType::body({.color = color}), .key = std::move(key)});
}

class ExperimentalSectionState final : public ViewState<ExperimentalSection> {
 public:
  void initState() override {
    if (ExperimentalFeaturesStore* store = view().args().features) {
      changed_ = lifetime().listen(*store, [this] { setState(); });
      store->refresh().ignore();
    }
  }

  ViewPtr build(BuildContext& context) override {
    AppTheme::watch(context);
    std::vector<ViewPtr> items;
    ExperimentalFeaturesStore* store = view().args().features;
    if (store) {
      const std::optional<std::string>& failure = store->failureText();
      const bool generalFailure = failure && !store->failedFeature();
      if (!store->loaded() || generalFailure) items.push_back(notice(*store));
      for (ExperimentalFeature f : listedExperimentalFeatures()) items.push_back(featureRow(*store, f));
    }
    items.push_back(make<ProductUsageSetting>({.app = view().args().app}));
    ViewPtr column = make<Column>({.crossAxisAlignment = CrossAxisAlignment::stretch, .spacing = 10, .children = items});
    return make<SectionScaffold>(
        {.title = "Experimental",
         .subtitle = "Try features that are still taking shape. Account experiments sync across your devices.",
         .body = make<SingleChildScrollView>({.child = column})});
  }

 private:
  ViewPtr notice(ExperimentalFeaturesStore& store) {
    const std::optional<std::string>& failure = store.failureText();
    AppNotifier* app = view().args().app;
    const bool signedIn = app && app->currentUser() && app->currentUser()->id;
    std::string text = failure ? *failure
                       : signedIn ? "Loading your account settings\u2026"
                                  : "Sign in to choose experiments for your account.";
    std::vector<ViewPtr> parts{noteText(text, failure ? AppColors::danger() : AppPalette::textSecondary(),
                                        Key("experimental-notice"))};
    if (failure) {
      parts.push_back(make<AppButton>({.label = "Refresh settings",
                                       .onPressed = [&store] { store.refresh().ignore(); },
                                       .key = Key("experimental-refresh")}));
    }
    return make<Column>({.crossAxisAlignment = CrossAxisAlignment::start, .spacing = 6, .children = parts});
  }

  ViewPtr featureRow(ExperimentalFeaturesStore& store, ExperimentalFeature f) {
    const bool on = store.choice(f) == true;
    const bool unavailable = store.loaded() && !store.isAvailable(f);
    const bool disabled = !store.loaded() || store.writingFeature() || (unavailable && !on);
    const std::string key(experimentalFeatureWireKey(f));
    std::function<void(bool)> toggle;
    if (!disabled) toggle = [&store, f](bool v) { store.set(f, v).ignore(); };
    ViewPtr detail;
    if (store.writingFeature() == f) {
      detail = noteText("Saving\u2026", AppPalette::textSecondary(), Key("experimental-detail-" + key));
    } else if (store.failedFeature() == f && store.failureText()) {
      detail = make<Column>(
          {.crossAxisAlignment = CrossAxisAlignment::start,
           .spacing = 4,
           .children = {noteText(*store.failureText(), AppColors::danger(), Key("experimental-detail-" + key)),
                        make<AppButton>({.label = "Refresh setting", .onPressed = [&store] { store.refresh().ignore(); }})}});
    } else if (unavailable) {
      detail = noteText("This experiment is unavailable on this server.", AppPalette::textSecondary(),
                        Key("experimental-detail-" + key));
    }
    const std::string title(experimentalFeatureTitle(f));
    return make<SettingRow>({.title = title,
                             .description = std::string(experimentalFeatureDescription(f)),
                             .control = make<AppSwitch>({.value = on, .onChanged = toggle, .label = title,
                                                         .key = Key("experimental-" + key)}),
                             .below = detail});
  }

  ListenerSubscription changed_;
};

// A free coroutine: its frame holds `app` past the await, while the lambda
// that calls it may be freed by a rebuild.
Future<boost::json::object> readProductUsage(AppNotifier* app, std::optional<bool> enabled) {
  auto reading = app->productUsageSettings(enabled);
  boost::json::object reply = co_await reading;
  app->productMeasurement().savedChoice(reply, enabled.has_value());
  co_return reply;
}

class ProductUsageSettingState final : public ViewState<ProductUsageSetting> {
 public:
  void initState() override {
    if (AppNotifier* app = view().args().app) changed_ = lifetime().listen(*app, [this] { setState(); });
  }

  ViewPtr build(BuildContext&) override {
    AppNotifier* app = view().args().app;
    if (!app) return SizedBox::shrink();
    if (!app->signedIn() || app->status() != AppStatus::authenticated) {
      return make<SetupUsageChoice>({.measurement = &app->productMeasurement()});
    }
    ApiClient* client = &app->api();
    return make<ProductUsagePreference>(
        {.read = [app](std::optional<bool> enabled) { return readProductUsage(app, enabled); },
         .key = Key(std::to_string(reinterpret_cast<std::uintptr_t>(client)))});
  }

 private:
  ListenerSubscription changed_;
};

class ProductUsagePreferenceState final : public ViewState<ProductUsagePreference> {
 public:
  void initState() override { read(std::nullopt).ignore(); }

  ViewPtr build(BuildContext& context) override {
    AppTheme::watch(context);
    ViewPtr control;
    if (!enabled_ && busy_) {
      control = noteText("\u2026", AppPalette::textSecondary(), Key("product-usage-busy"));
    } else if (!enabled_) {
      control = noteText("Unavailable", AppPalette::textSecondary(), Key("product-usage-unavailable"));
    } else {
      std::function<void(bool)> toggle;
      if (!busy_) toggle = [this](bool v) { read(v).ignore(); };
      control = make<AppSwitch>({.value = *enabled_, .onChanged = toggle, .key = Key("product-usage-sharing")});
    }
    return make<SettingRow>({.title = "Share product usage data",
                             .description = "Help improve Corvane by sharing usage counts and duration statistics. "
                                            "Your prompts, code, files, and conversations are never included.",
                             .control = control,
                             .semanticLabel = "Share product usage data"});
  }

 private:
  Future<void> read(std::optional<bool> enabled) {
    if (!mounted()) co_return;
    SnackBarMessengerState* messenger = SnackBarMessenger::maybeOf(context());
    if ((enabled || error_) && messenger) messenger->hideCurrentSnackBar();
    setState([this] {
      busy_ = true;
      error_.reset();
    });
    bool failed = false;
    try {
      auto reading = view().args().read(enabled);
      boost::json::object reply = co_await lifetime().guard(std::move(reading));
      const boost::json::value* got = reply.if_contains("enabled");
      if (!got || !got->is_bool()) throw std::runtime_error("no choice in the reply");
      enabled_ = got->as_bool();
    } catch (const std::exception&) {
      failed = true;
    }
    if (!mounted()) co_return;
    if (failed) {
      error_ = enabled ? "Couldn\u2019t confirm the change. Reload to check your saved setting."
                       : "Couldn\u2019t load this setting. Update Corvane or try again.";
      if (enabled) enabled_.reset();
      if (SnackBarMessengerState* m = SnackBarMessenger::maybeOf(context())) {
        m->showSnackBar({.content = text(*error_),
                         .action = SnackBarAction{"Reload", lifetime().guard([this] { read(std::nullopt).ignore(); })},
                         .duration = std::chrono::hours(24 * 365),
                         .persistent = true,
                         .key = Key("product-usage-error")});
      }
    }
    setState([this] { busy_ = false; });
  }

  std::optional<bool> enabled_;
  bool busy_ = true;
  std::optional<std::string> error_;
};

}  // namespace

std::unique_ptr<State> ExperimentalSection::createState() const { return std::make_unique<ExperimentalSectionState>(); }
std::unique_ptr<State> ProductUsageSetting::createState() const { return std::make_unique<ProductUsageSettingState>(); }
std::unique_ptr<State> ProductUsagePreference::createState() const {
  return std::make_unique<ProductUsagePreferenceState>();
}

}  // namespace corvane
