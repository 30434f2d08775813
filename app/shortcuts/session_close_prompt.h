// The close review: closing a pane or tab whose sessions are still busy
// asks first, lists what needs attention and answers "now" (stop them and
// close), "close_view" (close only the view) or nothing (keep it open).
//
//   std::optional<std::string> choice = co_await showSessionCloseDialog(ctx, rows, std::nullopt, nullptr, "Build");
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/shortcuts/app_keymap.h"
#include "ui/foundation/future.h"
#include "ui/widgets/framework.h"

namespace corvane {

struct SessionCloseItem {
  std::string name{};
  std::string activity{};  // "working", "needs_input", "draft", "idle", "stopped", "deferred", "unconfirmed", …
  std::optional<std::string> machine{};
  std::optional<std::string> protectionReason{};
  std::optional<std::string> coordinator{};
  bool completed() const { return activity == "stopped" || activity == "deferred"; }
};

// What the prompt says, from its rows.
struct SessionCloseTexts {
  std::string headline;
  std::string detail;
  std::vector<SessionCloseItem> rows;     // the rows listed
  std::optional<std::string> closedLine;  // "1 session has already closed."
  bool keepRunning = false;               // a row leads a project of an open Swarm
};
SessionCloseTexts sessionCloseTexts(const std::vector<SessionCloseItem>& items, const std::optional<std::string>& error,
                                    const std::optional<std::string>& tabName);
std::string sessionActivityLabel(const std::string& activity);

class SessionClosePrompt final : public ui::StatefulView {
 public:
  struct Args {
    std::vector<SessionCloseItem> items{};
    std::optional<std::string> tabName{};
    std::optional<std::string> error{};
    ui::Key key{"session-close-prompt"};
  };
  explicit SessionClosePrompt(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

Future<std::optional<std::string>> showSessionCloseDialog(ui::BuildContext& context, std::vector<SessionCloseItem> rows,
                                                          std::optional<std::string> error, AppKeymap* keymap = nullptr,
                                                          std::optional<std::string> tabName = std::nullopt);

}  // namespace corvane
