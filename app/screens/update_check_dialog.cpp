#include "app/screens/update_check_dialog.h"

#include <cmath>
#include <cstdio>

#include "app/core/process_facts.h"
#include "app/screens/dialog_card.h"
#include "app/shared/app_button.h"
#include "app/shared/app_dialog.h"
#include "app/shared/app_theme.h"
#include "app/shared/app_type.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/text.h"

namespace corvane {

using namespace ui;

std::string formatDownloadSize(int64_t bytes) {
  if (bytes < 1) return "";
  if (bytes < 1048576) return std::to_string(static_cast<int64_t>(std::llround(bytes / 1024.0))) + " KB";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1048576.0);
  return text;
}

namespace {

struct UpdateView {
  std::string title;
  std::string message;
  Color tone;
  bool busy = false;
};

class UpdateCheckDialogState final : public ViewState<UpdateCheckDialog> {
 public:
  void initState() override {
    check_ = view().args().check;
    if (AppNotifier* app = view().args().app) changed_ = lifetime().listen(*app, [this] { setState(); });
  }

  ViewPtr build(BuildContext& context) override {
    AppTheme::watch(context);
    std::vector<ViewPtr> actions;
    const UpdateView shown = viewFor(actions, context);
    std::vector<ViewPtr> column{
        make<Text>({.data = shown.title, .style = AppType::title({.color = shown.tone}), .key = Key("update-title")}),
        make<Text>({.data = shown.message,
                    .style = AppType::body({.color = AppPalette::textSecondary()}),
                    .key = Key("update-message")})};
    return make<PopScope>({.canPop = !installing_, .child = dialogCard(420, std::move(column), std::move(actions))});
  }

 private:
  UpdateView viewFor(std::vector<ViewPtr>& actions, BuildContext& context) {
    BuildContext* ctx = &context;
    auto close = [ctx] { Navigator::of(*ctx).pop(); };
    auto button = [&](std::string label, std::function<void()> pressed, bool primary, std::string key) {
      actions.push_back(make<AppButton>({.label = std::move(label),
                                         .kind = primary ? AppButtonKind::filled : AppButtonKind::text,
                                         .onPressed = std::move(pressed),
                                         .key = Key(std::move(key))}));
    };
    if (checking_) return {"Checking for updates…", "Looking for a newer version of Corvane.", AppPalette::swarmAccent(), true};
    const DesktopUpdateCheck& c = check_.check;
    if (c.status == DesktopUpdateCheckStatus::failed) {
      button("Close", close, false, "close-update-dialog-button");
      button("Retry", [this] { retry().ignore(); }, true, "retry-update-check-button");
      return {"Couldn’t check for updates",
              "Corvane couldn’t read the latest version. Check your connection and try again.", AppPalette::warn()};
    }
    if (c.status == DesktopUpdateCheckStatus::disabled) {
      button("Close", close, false, "close-update-dialog-button");
      return {"Updates are off for this build", "This build does not check for or install desktop updates.",
              AppPalette::swarmAccent()};
    }
    if (!c.update) {
      button("Close", close, false, "close-update-dialog-button");
      if (!version_) readVersion();
      const std::string message = version_ && !version_->empty()
                                      ? "Corvane " + *version_ + " is the latest version."
                                      : "This copy of Corvane already has the latest version.";
      return {"You’re up to date", message, AppPalette::online()};
    }
    AppNotifier* app = view().args().app;
    const UpdateInfo update = *c.update;
    if (installing_) {
      const std::string version = app && app->availableUpdate() ? app->availableUpdate()->version : update.version;
      std::string message = "Don’t quit Corvane. It will restart on its own.";
      if (std::optional<int> percent = app ? app->updateDownloadPercent() : std::nullopt) {
        message = "Downloading… " + std::to_string(*percent) + "%. " + message;
      }
      return {"Installing Corvane " + version + "…", message, AppPalette::swarmAccent(), true};
    }
    button("Close", close, false, "close-update-dialog-button");
    if (!check_.skipped) button("Skip " + update.version, [this, update] { skip(update).ignore(); }, false, "skip-update-button");
    button("Update", [this, update] { install(update).ignore(); }, true, "install-update-button");
    std::string message = check_.skipped ? "You skipped this version earlier. You can still install it."
                                         : "Download and install it now? Corvane will restart when it finishes.";
    if (const std::string size = formatDownloadSize(update.size); !size.empty()) message += " (" + size + ")";
    return {"Corvane " + update.version + " is available", message, AppPalette::swarmAccent()};
  }

  void readVersion() {
    version_ = "";
    [](UpdateCheckDialogState* self) -> Future<void> {
      auto reading = runningAppVersion();
      std::string v = co_await self->lifetime().guard(std::move(reading));
      self->version_ = v;
      if (self->mounted()) self->setState();
    }(this).ignore();
  }

  Future<void> retry() {
    AppNotifier* app = view().args().app;
    if (!app) co_return;
    checking_ = true;
    setState();
    auto checking = app->checkForUpdates();
    ManualUpdateCheck result = co_await lifetime().guard(std::move(checking));
    if (!mounted()) co_return;
    check_ = result;
    checking_ = false;
    setState();
  }

  Future<void> skip(UpdateInfo update) {
    AppNotifier* app = view().args().app;
    if (!app) co_return;
    auto skipping = app->skipAvailableUpdate(update);
    co_await lifetime().guard(std::move(skipping));
    if (mounted()) Navigator::of(context()).pop();
  }

  Future<void> install(UpdateInfo update) {
    AppNotifier* app = view().args().app;
    if (!app) co_return;
    installing_ = true;
    setState();
    auto installing = app->installAvailableUpdate(update);
    const bool applied = co_await lifetime().guard(std::move(installing));
    if (applied || !mounted()) co_return;
    installing_ = false;
    if (!app->updateLeftPartial() && !app->availableUpdate()) {
      check_ = ManualUpdateCheck{{DesktopUpdateCheckStatus::upToDate, std::nullopt}, false};
      setState();
      co_return;
    }
    // The failure shows in the update notice band.
    Navigator::of(context()).pop();
  }

  ManualUpdateCheck check_;
  bool checking_ = false;
  bool installing_ = false;
  std::optional<std::string> version_;
  ListenerSubscription changed_;
};

}  // namespace

std::unique_ptr<State> UpdateCheckDialog::createState() const { return std::make_unique<UpdateCheckDialogState>(); }

Future<void> showUpdateCheckDialog(BuildContext& context, AppNotifier& app, ManualUpdateCheck check) {
  auto showing = showAppDialog(context, [app = &app, check](BuildContext&) -> ViewPtr {
    return make<UpdateCheckDialog>({.app = app, .check = check});
  });
  co_await showing;
}

}  // namespace corvane
