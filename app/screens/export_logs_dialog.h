// The dialog that packs the recent logs into one archive for a problem
// report: it starts the export when it opens, then says where the file is
// (shown in the file manager at once) or why it failed. A tap outside
// leaves it open.
//
//   co_await showExportLogsDialog(context);
#pragma once

#include <functional>

#include "app/logging/log_export.h"
#include "ui/widgets/framework.h"

namespace corvane {

class ExportLogsDialog final : public ui::StatefulView {
 public:
  struct Args {
    // Never fails: every failure is a result without a path.
    std::function<Future<LogExportResult>()> exportLogs{};
    // Shows the file in the file manager.
    std::function<Future<bool>(std::string path)> revealFile{};
    ui::Key key{"export-logs-dialog"};
  };
  explicit ExportLogsDialog(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

// With the command-line tool's export and the desktop's file manager.
Future<void> showExportLogsDialog(ui::BuildContext& context);

}  // namespace corvane
