#include "app/shortcuts/agent_end_prompts.h"

#include "app/shared/app_button.h"
#include "app/shared/app_theme.h"
#include "app/shortcuts/desktop_chrome.h"
#include "app/shortcuts/terminal_prompt.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/overlay.h"
#include "ui/widgets/scroll_view.h"
#include "ui/widgets/text.h"
#include "ui/widgets/view_binding.h"

namespace corvane {
namespace {

struct EndTexts {
  const char* cancelNode;
  const char* pendingNode;
  const char* confirm;
  const char* confirmKey;
  const char* busy;
  const char* continues;
  const char* failed;
};

const EndTexts& textsOf(AgentEndKind k) {
  static const EndTexts stop{"Cancel stop",  "Pending stop", "Stop", "agent-stop-confirm", "Stopping\u2026",
                             "Stopping continues if you close this dialog.", "Could not stop the corvane. Try again."};
  static const EndTexts remove{"Cancel delete", "Pending delete", "Delete", "agent-delete-confirm", "Deleting\u2026",
                               "Deleting continues if you close this dialog.",
                               "Could not delete the corvane. Try again."};
  return k == AgentEndKind::stop ? stop : remove;
}

class AgentEndPromptState final : public ui::ViewState<AgentEndPrompt> {
 public:
  void initState() override {
    const AgentEndPrompt::Args& a = view().args();
    cancel_ = std::make_unique<ui::FocusNode>(textsOf(a.kind).cancelNode);
    pending_ = std::make_unique<ui::FocusNode>(textsOf(a.kind).pendingNode);
    if (a.request.changes) changesSub_ = lifetime().listen(*a.request.changes, [this] { setState(); });
    if (a.kind == AgentEndKind::stop && a.request.pending && !reason()) {
      busy_ = true;
      finish(*a.request.pending).ignore();
      afterFrame([this] {
        if (busy_) pending_->requestFocus();
      });
    } else {
      afterFrame([this] {
        if (topMost()) cancel_->requestFocus();
      });
    }
  }

  ui::ViewPtr build(ui::BuildContext& context) override {
    AppTheme::watch(context);
    const AgentEndPrompt::Args& a = view().args();
    const EndTexts& x = textsOf(a.kind);
    const std::optional<std::string> why = reason();
    const ui::Color secondary = AppPalette::textSecondary();
    std::string title = a.kind == AgentEndKind::remove ? "Delete Corvane"
                        : a.request.terminal           ? "Stop Terminal"
                                                       : "Stop Corvane";
    std::vector<ui::ViewPtr> body{ui::make<ui::Text>({.data = title, .style = DesktopChrome::heading()}),
                                  ui::make<ui::Text>({.data = a.request.name, .style = DesktopChrome::text()})};
    if (a.request.machineName)
      body.push_back(ui::make<ui::Text>(
          {.data = *a.request.machineName, .style = DesktopChrome::text().merge({.color = secondary})}));
    body.push_back(ui::make<ui::SizedBox>({.height = 8.0}));
    body.push_back(ui::make<ui::Text>(
        {.data = AgentEndPrompt::mainText(a, why), .style = DesktopChrome::text(), .key = ui::Key("agent-end-text")}));
    if (!why) {
      body.push_back(ui::make<ui::Text>(
          {.data = a.kind == AgentEndKind::stop ? "Its panes close across tabs. Switching tabs keeps it running."
                                                : "To keep the conversation to reopen later, use Stop Corvane instead.",
           .style = DesktopChrome::text(12).merge({.color = secondary})}));
    }
    if (busy_ && a.kind == AgentEndKind::stop)
      body.push_back(ui::make<ui::Text>({.data = x.continues, .style = DesktopChrome::text(12).merge({.color = secondary})}));
    if (error_ || busy_) {
      ui::SemanticsProperties live;
      live.liveRegion = true;
      body.push_back(ui::make<ui::Semantics>(
          {.properties = live,
           .child = ui::make<ui::Text>(
               {.data = error_ ? *error_ : x.busy,
                .style = DesktopChrome::text(12).merge({.color = error_ ? byBrightness(0xFFF2544B, 0xFFB3261E) : secondary}),
                .key = ui::Key("agent-end-status")})}));
    }
    const std::string cancelLabel = busy_ ? "Close" : "Cancel";
    std::vector<ui::ViewPtr> actions{ui::make<ui::Tooltip>(
        {.message = cancelLabel + " \u00B7 " + terminalPromptHint(context, "picker.cancel", "esc"),
         .child = ui::make<AppButton>({.label = cancelLabel,
                                       .onPressed = [this] { close(); },
                                       .focusNode = busy_ ? nullptr : cancel_.get(),
                                       .key = ui::Key("agent-end-cancel")})})};
    if (!busy_) {
      actions.push_back(ui::make<ui::Tooltip>(
          {.message = why ? *why : std::string(x.confirm) + " \u00B7 " + terminalPromptHint(context, "picker.accept", "enter"),
           .child = ui::make<AppButton>({.label = x.confirm,
                                         .kind = AppButtonKind::danger,
                                         .onPressed = why ? std::function<void()>() : [this] { confirm(); },
                                         .key = ui::Key(x.confirmKey)})}));
    }
    auto surface = ui::make<DesktopPromptSurface>(
        {.body = desktopPromptScrollBody(&scroll_, std::move(body)),
         .actions = std::move(actions)});
    return ui::make<TerminalPromptKeys>({.onCancel = [this] { close(); },
                                         .onPageUp = [this] { page(-1); },
                                         .onPageDown = [this] { page(+1); },
                                         .child = ui::make<ui::Focus>({.focusNode = pending_.get(), .child = surface})});
  }

 private:
  std::optional<std::string> reason() const {
    const auto& r = view().args().request.protectionReason;
    return r ? r() : std::nullopt;
  }

  bool topMost() { return promptIsTopMost(context()); }

  void afterFrame(std::function<void()> f) {
    ui::ViewBinding::instance().addPostFrameCallback(lifetime().guard([this, f = std::move(f)] {
      if (mounted()) f();
    }));
  }

  void close() { closePrompt(context()); }

  void page(int direction) { pagePromptBody(scroll_, direction); }

  void confirm() {
    if (busy_ || reason()) return;
    pending_->requestFocus();
    setState([this] {
      busy_ = true;
      error_.reset();
    });
    const auto& run = view().args().request.run;
    Future<AgentEndResult> result = run ? run() : Future<AgentEndResult>::ready(std::nullopt);
    finish(std::move(result)).ignore();
  }

  Future<void> finish(Future<AgentEndResult> result) {
    AgentEndResult answer;
    try {
      answer = co_await lifetime().guard(std::move(result));
    } catch (const std::exception&) {
      answer = textsOf(view().args().kind).failed;
    }
    if (!mounted()) co_return;
    if (!answer) {
      close();
      co_return;
    }
    setState([&] {
      busy_ = false;
      error_ = answer;
    });
    announcer_.row(answer);
    afterFrame([this] {
      if (topMost()) cancel_->requestFocus();
    });
  }

  std::unique_ptr<ui::FocusNode> cancel_, pending_;
  ui::ScrollController scroll_;
  BoxAnnouncer announcer_;
  bool busy_ = false;
  std::optional<std::string> error_;
  ListenerSubscription changesSub_;
};

Future<void> showEndPrompt(ui::BuildContext& context, AgentEndKind kind, AgentEndRequest request, AppKeymap* keymap) {
  Future<std::any> shown = showTerminalPrompt(
      context,
      [kind, request = std::move(request)](ui::BuildContext&) {
        return ui::make<AgentEndPrompt>({.kind = kind, .request = request});
      },
      keymap);
  co_await std::move(shown);
}

}  // namespace

std::string AgentEndPrompt::mainText(const Args& a, const std::optional<std::string>& reason) {
  if (reason) return *reason;
  if (a.kind == AgentEndKind::remove)
    return "Delete this corvane and its saved conversation? It stops if running, and it cannot be opened again. "
           "Project files are kept.";
  if (a.request.terminal) return "End this shell and anything running in it? Files are kept.";
  if (!a.request.cloudEngine) return "Stop this corvane? Project files and saved conversation history are kept.";
  if (*a.request.cloudEngine == "fo")
    return "Stop following this corvane here? Fo keeps working on its own, and its conversation is kept.";
  return "Stop this corvane? Its session goes to sleep and stops spending; its conversation is kept, and a message "
         "wakes it.";
}

std::unique_ptr<ui::State> AgentEndPrompt::createState() const { return std::make_unique<AgentEndPromptState>(); }

Future<void> confirmDeleteAgent(ui::BuildContext& context, AgentEndRequest request, AppKeymap* keymap) {
  return showEndPrompt(context, AgentEndKind::stop, std::move(request), keymap);
}

Future<void> confirmDeleteCorvane(ui::BuildContext& context, AgentEndRequest request, AppKeymap* keymap) {
  request.pending.reset();
  return showEndPrompt(context, AgentEndKind::remove, std::move(request), keymap);
}

}  // namespace corvane
