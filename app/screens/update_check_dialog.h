// The dialog of a manual update check: checking, failed (with Retry),
// updates off, up to date (with the running version), or an update on
// offer (Close, Skip, Update) that installs with its progress and cannot
// be closed while it installs.
//
//   co_await showUpdateCheckDialog(context, app, co_await app.checkForUpdates());
#pragma once

#include <cstdint>
#include <string>

#include "app/state/app_notifier.h"
#include "ui/widgets/framework.h"

namespace corvane {

// "" under 1 byte, whole KB under 1 MiB, else MB with one decimal.
std::string formatDownloadSize(int64_t bytes);

class UpdateCheckDialog final : public ui::StatefulView {
 public:
  struct Args {
    AppNotifier* app = nullptr;
    ManualUpdateCheck check{};
    ui::Key key{"update-check-dialog"};
  };
  explicit UpdateCheckDialog(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

// Shows the check's dialog (a tap outside closes it); done when it closed.
Future<void> showUpdateCheckDialog(ui::BuildContext& context, AppNotifier& app, ManualUpdateCheck check);

}  // namespace corvane
