// The settings page: pushed over the window, a navigation column of the
// sections (with a search field) beside the chosen section's page. Escape,
// the close-tab key and "Back to app" close it; "Appearance" closes it and
// runs the customise step instead.
//
//   co_await showSettingsScreen(ctx, app, SettingsSection::experimental);
#pragma once

#include <functional>
#include <optional>

#include "app/settings/experimental_features_store.h"
#include "app/settings_screen/settings_sections.h"
#include "app/state/app_notifier.h"
#include "ui/foundation/change_notifier.h"
#include "ui/widgets/framework.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/text_editing_controller.h"

namespace corvane {

// Holds the settings page's route while that route is the top one.
ValueNotifier<ui::Route*>& settingsPageOnTop();

struct SettingsScreenOptions {
  // None: the page keeps a store of its own for the signed-in account.
  ExperimentalFeaturesStore* experimentalFeatures = nullptr;
  // Runs for `customize`; none: nothing opens (no customise pane here).
  std::function<Future<void>()> onCustomize{};
};

// Completes once the page has closed (and the customise step, when chosen,
// has finished).
Future<void> showSettingsScreen(ui::BuildContext& context, AppNotifier& app, std::optional<SettingsSection> section,
                                SettingsScreenOptions options = {});

class SettingsScreen final : public ui::StatefulView {
 public:
  struct Args {
    AppNotifier* app = nullptr;
    ExperimentalFeaturesStore* experimentalFeatures = nullptr;
    std::optional<SettingsSection> section{};
    ui::Key key{};
  };
  static constexpr double kNavWidth = 276;
  explicit SettingsScreen(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;
  // `privacy` shows the experimental page; none shows the default.
  static SettingsSection firstSection(std::optional<SettingsSection> asked);

 private:
  Args a_;
};

class SettingsNav final : public ui::StatefulView {
 public:
  struct Args {
    SettingsSection section = kDefaultSettingsSection;
    std::function<void(SettingsSection)> onSelect{};
    double width = SettingsScreen::kNavWidth;
    // The search text; none: the column keeps its own.
    ui::TextEditingController* search = nullptr;
    ui::Key key{};
  };
  explicit SettingsNav(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

}  // namespace corvane
