// The two prompts that end an agent: Stop (the agent stops; its files and
// conversation are kept) and Delete (the agent and its conversation go).
// Neither acts on an agent that leads a project of an open Swarm: the
// reason shows and the confirm button is disabled. The operation belongs
// to the application state and runs on when the prompt closes.
//
//   co_await confirmDeleteAgent(ctx, {.name = "fix-login", .machineName = "Studio", .stop = stop});
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/shortcuts/app_keymap.h"
#include "ui/foundation/change_notifier.h"
#include "ui/foundation/future.h"
#include "ui/widgets/framework.h"

namespace corvane {

// An operation's answer: an error text, or none on success.
using AgentEndResult = std::optional<std::string>;

struct AgentEndRequest {
  std::string name{};
  std::optional<std::string> machineName{};  // or the cloud record's place
  bool terminal = false;                     // a plain shell session
  // The agent runs in the cloud; its engine id.
  std::optional<std::string> cloudEngine{};
  // The reason the agent may not go now (it leads a project of an open
  // Swarm), read at every build; `changes` tells when to read it again.
  std::function<std::optional<std::string>()> protectionReason{};
  Listenable* changes = nullptr;
  // The operation (prepared when the prompt opens), and one in flight.
  std::function<Future<AgentEndResult>()> run{};
  std::optional<Future<AgentEndResult>> pending{};
};

enum class AgentEndKind { stop, remove };

class AgentEndPrompt final : public ui::StatefulView {
 public:
  struct Args {
    AgentEndKind kind = AgentEndKind::stop;
    AgentEndRequest request{};
    ui::Key key{"agent-end-prompt"};
  };
  explicit AgentEndPrompt(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;
  // The main sentence of the prompt.
  static std::string mainText(const Args& a, const std::optional<std::string>& reason);

 private:
  Args a_;
};

// "Stop Corvane" / "Stop Terminal". A stop in flight is adopted.
Future<void> confirmDeleteAgent(ui::BuildContext& context, AgentEndRequest request, AppKeymap* keymap = nullptr);
// "Delete Corvane". A delete in flight is not adopted.
Future<void> confirmDeleteCorvane(ui::BuildContext& context, AgentEndRequest request, AppKeymap* keymap = nullptr);

}  // namespace corvane
