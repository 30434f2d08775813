// The one-line strip at the top of a terminal pane: the session's title
// (double-click renames), the stream's status with the one action that
// repairs it, the agent's marks, the pane's actions and its close button;
// and the grid note strip below it when the agent's grid model is not
// reachable.
//
//   make<TerminalPaneHeader>({.session = &s, .facts = facts, .compact = true, .onClose = close});
//
// What the application state knows of the agent, its machine and project
// comes in `TerminalHeaderFacts`, together with the views other screens own
// (model picker, agent control, pull-request badge, share badge, activity
// mark, shared chips); the header only places them. Its text ignores the
// text scale, so every width here is plain pixels.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/agent.h"
#include "app/terminal/pane/pane_drag.h"
#include "app/terminal/pane/pane_notice.h"
#include "app/terminal/terminal_session.h"
#include "ui/painting/color.h"
#include "ui/text/text_style.h"
#include "ui/widgets/framework.h"

namespace corvane {

// A local model agent starting up.
enum class PaneStartPhase { starting, stillStarting };

// "Starting up…" / "Still starting — this can take up to a minute".
std::string paneStartingChipLabel(PaneStartPhase phase);
// The width the starting chip needs: 14 narrow, else the label's width plus
// 20; plus 12 of padding either way.
double paneStartingChipWidth(PaneStartPhase phase, double textScale, bool narrow = false);

class PaneStartingChip final : public ui::StatelessView {
 public:
  struct Args {
    PaneStartPhase phase = PaneStartPhase::starting;
    bool narrow = false;  // the icon alone
    ui::Key key{"pane-starting-chip"};
  };
  explicit PaneStartingChip(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  ui::ViewPtr build(ui::BuildContext& context) const override;
  static std::string tooltip(const Args& a);

 private:
  Args a_;
};

// Engines whose sessions offer the model picker (trimmed, any case).
bool modelPickerSupports(std::string_view engine);
// "qwen isn't being served right now"; "Studio seems offline — qwen won't answer until it's back".
std::string gridNoteSentence(const GridNote& note);

struct TerminalHeaderProject {
  std::string label{};
  std::string folder{};
  std::optional<std::string> branch{};        // the branch shown for the project
  std::optional<std::string> branchDetail{};  // e.g. "main · 2 ahead"
};

struct TerminalHeaderAgent {
  std::string displayName{};
  std::string engine{};
  bool packaged = false;                     // made from a packaged environment
  std::optional<std::string> starter{};      // the parent agent's name
  std::optional<std::string> forkedFrom{};   // the origin's name
  std::optional<std::string> codexProfile{};  // codex agents only
  std::optional<GridNote> gridNote{};
  bool hasActivity = false;
  std::optional<TerminalHeaderProject> project{};
};

struct TerminalHeaderMachine {
  std::string name{};
  bool local = false;
  bool hasShare = false;    // someone shared this machine with the user
  bool sharedFlag = false;  // another account's machine
  bool daemonOffline = false;
};

struct TerminalHeaderFacts {
  std::optional<TerminalHeaderMachine> machine{};  // none: the machine state is unknown
  std::optional<TerminalHeaderAgent> agent{};      // none: the agent is not listed
  // A machine id's display name, for the client that took the stream over.
  std::function<std::optional<std::string>(const std::string& machineId)> machineNameOf{};
  // Opens the rename dialog for the session's agent.
  std::function<void()> onRename{};
  // Picks another model through the header's model picker.
  std::function<void()> onPickModel{};
  // Views other screens build; none: left out.
  ui::ViewPtr modelPicker{}, agentControl{}, pullRequestBadge{}, shareBadge{}, activityMark{}, sharedChips{};
};

// The status colour: green while controlling, amber while opening,
// restoring or taken over, red on error, the secondary text colour when
// closed.
std::optional<ui::Color> terminalStatusColor(TerminalSessionStatus status);

// The header's own notice from the session's status; none while controlling.
std::optional<PaneNotice> terminalStatusNotice(
    const TerminalSession& session,
    const std::function<std::optional<std::string>(const std::string&)>& machineNameOf = {});

// The widths of the header's row for a width W (the rules of the header's
// layout, apart from the views).
struct TerminalHeaderBudgetInput {
  double width = 0;
  bool compact = false;
  bool notice = false;
  bool close = false;
  bool modelPicker = false;
  bool agentKnown = false;
  bool badgeAllowed = false;  // everything the badge needs but the width
  bool engineMark = false;
  double titleTextWidth = 0;
  std::optional<PaneStartPhase> startPhase{};
  double chipWidth = 0, chipNarrowWidth = 0;  // the starting chip's widths
  double activityWidth = 0;
};
struct TerminalHeaderBudget {
  bool narrow = false;
  bool statusOnly = false;
  double closeWidth = 0;
  double reserve = 0;  // reserved actions plus the close button
  double badgeWidth = 0;
  double titleRoom = 0;
  double actionsWidth = 0;  // what the actions row may take
  double leadWidth = 0;
  double chipWidth = 0;
};
TerminalHeaderBudget terminalHeaderBudget(const TerminalHeaderBudgetInput& in);

struct TerminalPaneHeaderArgs {
  TerminalSession* session = nullptr;
  TerminalHeaderFacts facts{};
  std::optional<PaneNotice> notice{};  // the host's; none: the header's own
  bool watchOnly = false;
  bool compact = false;  // the grid's 38-pixel form; else 46
  std::function<void()> onClose{};
  std::function<void()> onTakeControl{};
  std::optional<PaneStartPhase> startPhase{};
  // Makes the whole header the pane's drag handle; none: no drag.
  std::optional<PaneDragHandle> dragHandle{};
  ui::Key key{"terminal-pane-header"};
};

class TerminalPaneHeader final : public ui::StatelessView {
 public:
  using Args = TerminalPaneHeaderArgs;
  static constexpr double kCompactHeight = 38, kFullHeight = 46;
  explicit TerminalPaneHeader(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  ui::ViewPtr build(ui::BuildContext& context) const override;

  // The title's tooltip lines, joined by line breaks.
  static std::string titleTooltip(const Args& a, const std::string& title, bool overridden);
  // The details' tooltip lines.
  static std::string detailsTooltip(const Args& a);

 private:
  Args a_;
};

// The 30-pixel strip under the header while the agent's grid model is not
// reachable; "Pick another" only for a model no machine serves.
class PaneModelNote final : public ui::StatelessView {
 public:
  static constexpr double kHeight = 30;
  struct Args {
    GridNote note{};
    std::function<void()> onPick{};
    ui::Key key{"pane-model-note"};
  };
  explicit PaneModelNote(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  ui::ViewPtr build(ui::BuildContext& context) const override;
  // The strip's text and tooltip.
  static std::string text(const Args& a);
  static std::string tooltip(const Args& a);
  static bool picks(const Args& a);

 private:
  Args a_;
};

}  // namespace corvane
