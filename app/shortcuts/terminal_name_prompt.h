// The prompt with one name field: renames an agent, a workspace tab or an
// agent inside a Swarm. A save runs on; the prompt may close while it
// finishes, and one opened meanwhile adopts it.
//
//   std::optional<std::string> name = co_await showTerminalNamePrompt(ctx, {.title = "Rename Tab", ...});
//   co_await showAgentRenameDialog(ctx, {.machineName = "Studio", .currentName = "fix", .rename = rename});
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/shortcuts/app_keymap.h"
#include "ui/foundation/future.h"
#include "ui/widgets/framework.h"

namespace corvane {

// A save's answer: an error text, or none on success.
using NameSaveResult = std::optional<std::string>;

class TerminalNamePrompt final : public ui::StatefulView {
 public:
  struct Args {
    std::string title{};
    std::string initialText{};
    std::string label{};
    std::string fieldKey{};
    std::optional<std::string> subtitle{};
    std::optional<int> maxLength{};  // user-perceived characters
    std::function<Future<NameSaveResult>(std::string name)> onSave{};
    std::optional<Future<NameSaveResult>> pendingSave{};  // a save in flight for this name
    // Closes the prompt's route with the name, or with none.
    std::function<void(std::optional<std::string>)> onClose{};
    ui::Key key{"terminal-name-prompt"};
  };
  static constexpr const char* kEmpty = "Name cannot be empty";
  static constexpr const char* kSaveFailed = "Could not save the name. Try again.";
  static constexpr const char* kSaving = "Saving name\u2026 You can close this dialog while it finishes.";
  explicit TerminalNamePrompt(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

// Opens the prompt as a dialog; the saved (or, without a save, the typed)
// name, none when it was dismissed.
Future<std::optional<std::string>> showTerminalNamePrompt(ui::BuildContext& context, TerminalNamePrompt::Args args,
                                                          AppKeymap* keymap = nullptr);

// What renaming an agent needs of the application state.
struct AgentRename {
  std::optional<std::string> machineName{};  // none: the machine is unknown
  std::string currentName{};
  std::optional<std::string> pendingName{};  // a rename in flight for the agent
  std::optional<Future<NameSaveResult>> pendingSave{};
  std::function<Future<NameSaveResult>(std::string name)> rename{};
};

// "Rename Corvane": the name prompt for an agent of a machine.
Future<void> showAgentRenameDialog(ui::BuildContext& context, AgentRename rename, AppKeymap* keymap = nullptr);

}  // namespace corvane
