#include "app/screens/export_logs_dialog.h"

#include "app/core/cli_log_bridge.h"
#include "app/core/corvane_cli_runner.h"
#include "app/core/system_services.h"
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

namespace {

constexpr char kExportingText[] =
    "Zipping the last seven days of Corvane, CLI and dial logs. Secrets are stripped first.";

class ExportLogsDialogState final : public ViewState<ExportLogsDialog> {
 public:
  void initState() override { run().ignore(); }

  ViewPtr build(BuildContext& context) override {
    AppTheme::watch(context);
    BuildContext* ctx = &context;
    std::string title = "Exporting logs…";
    std::string body = kExportingText;
    Color tone = AppPalette::swarmAccent();
    std::vector<ViewPtr> actions;
    if (result_) {
      if (result_->path) {
        title = "Logs exported";
        body = "Saved to " + *result_->path + "\nSend this file with your report. It holds no credentials.";
        tone = AppPalette::online();
        const std::string path = *result_->path;
        actions.push_back(make<AppButton>({.label = "Show in Explorer",
                                           .onPressed = [this, path] { reveal(path); },
                                           .key = Key("export-logs-reveal")}));
      } else {
        title = "Could not export logs";
        body = result_->error && !result_->error->empty() ? *result_->error : "The CLI did not answer.";
        tone = AppColors::danger();
      }
      actions.push_back(make<AppButton>({.label = "Close",
                                         .kind = AppButtonKind::filled,
                                         .onPressed = [ctx] { Navigator::of(*ctx).pop(); },
                                         .key = Key("export-logs-close")}));
    }
    std::vector<ViewPtr> column{
        make<Text>({.data = title, .style = AppType::title({.color = tone}), .key = Key("export-logs-title")}),
        make<Text>({.data = body, .style = AppType::body({.color = AppPalette::textSecondary()}),
                    .key = Key("export-logs-text")})};
    return dialogCard(460, std::move(column), std::move(actions));
  }

 private:
  Future<void> run() {
    if (!view().args().exportLogs) co_return;
    auto exporting = view().args().exportLogs();
    LogExportResult result = co_await lifetime().guard(std::move(exporting));
    if (!mounted()) co_return;
    result_ = result;
    setState();
    if (result.path) reveal(*result.path);
  }
  void reveal(const std::string& path) {
    if (view().args().revealFile) view().args().revealFile(path).ignore();
  }

  std::optional<LogExportResult> result_;
};

}  // namespace

std::unique_ptr<State> ExportLogsDialog::createState() const { return std::make_unique<ExportLogsDialogState>(); }

Future<void> showExportLogsDialog(BuildContext& context) {
  auto exporting = []() -> Future<LogExportResult> {
    try {
      auto runner = std::make_shared<CorvaneCliRunner>();
      auto running = exportLogs(*runner);
      co_return co_await running;
    } catch (const std::exception& e) {
      co_return LogExportResult{std::nullopt, std::string(e.what())};
    }
  };
  auto showing = showAppDialog(
      context,
      [exporting](BuildContext&) -> ViewPtr {
        return make<ExportLogsDialog>({.exportLogs = exporting, .revealFile = [](std::string path) {
                                         return revealFile(std::move(path));
                                       }});
      },
      AppDialogOptions{.barrierDismissible = false});
  co_await showing;
}

}  // namespace corvane
