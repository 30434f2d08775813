#include "app/shortcuts/agent_restart_prompt.h"

#include "app/shared/app_button.h"
#include "app/shared/app_theme.h"
#include "app/shortcuts/desktop_chrome.h"
#include "app/shortcuts/terminal_prompt.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/focus_manager.h"
#include "ui/widgets/focus_scope.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/overlay.h"
#include "ui/widgets/text.h"
#include "ui/widgets/view_binding.h"

namespace corvane {
namespace {

ui::Color amber() { return byBrightness(0xFFFFB020, 0xFF9A4708); }

class AgentRestartPromptState final : public ui::ViewState<AgentRestartPrompt> {
 public:
  void initState() override {
    attempt_ = host().attempt ? host().attempt() : PromptRestartAttempt{};
    if (attempt_.lastResult) message_ = attempt_.lastResult->message;
    if (attempt_.inFlight) {
      restarting_ = true;
      finish(*attempt_.inFlight).ignore();
    } else if (!attempt_.lastResult) {
      restarting_ = true;
      finish(startRestart()).ignore();
    }
    afterFrame([this] {
      if (topMost()) status_.requestFocus();
    });
  }

  ui::ViewPtr build(ui::BuildContext& context) override {
    AppTheme::watch(context);
    const ui::Color secondary = AppPalette::textSecondary();
    const ui::Color error = byBrightness(0xFFF2544B, 0xFFB3261E);
    auto line = [](std::string text, ui::Color color, std::string key = {}) {
      return ui::make<ui::Text>({.data = std::move(text),
                                 .style = DesktopChrome::text(13).merge({.color = color}),
                                 .key = key.empty() ? ui::Key() : ui::Key(std::move(key))});
    };
    std::vector<ui::ViewPtr> body{
        ui::make<ui::Text>({.data = terminal() ? "Restart Terminal" : "Restart Corvane", .style = DesktopChrome::heading()}),
        ui::make<ui::Text>({.data = attempt_.name, .style = DesktopChrome::text()})};
    if (host().machineName) body.push_back(line(*host().machineName, secondary));
    body.push_back(ui::make<ui::SizedBox>({.height = 8.0}));
    if (askingAgain_) {
      body.push_back(line("Start another restart attempt for this corvane?", AppPalette::textPrimary()));
    } else {
      body.push_back(line(terminal() ? "Starts a fresh shell in the same pane."
                                     : "Restarts the corvane in the same pane and tries to resume its conversation.",
                          AppPalette::textPrimary()));
      if (restarting_) body.push_back(line("Restart continues if you close this dialog.", secondary));
      if (message_) body.push_back(line(*message_, unconfirmed() ? amber() : error, "agent-restart-message"));
      if (newConversation_)
        body.push_back(
            line("Started a new conversation. The previous conversation could not be resumed.", amber()));
    }
    std::optional<std::pair<std::string, ui::Color>> status;
    if (restarting_) {
      status = {{"Restarting\u2026", secondary}};
    } else if (askingAgain_) {
      status = {{"May have already restarted.", amber()}};
    } else if (unconfirmed()) {
      status = {{"Restart not confirmed.", amber()}};
    }
    if (status) {
      ui::SemanticsProperties live;
      live.liveRegion = true;
      body.push_back(ui::make<ui::Semantics>(
          {.properties = live, .child = line(status->first, status->second, "agent-restart-status")}));
    }
    const std::string cancelHint = terminalPromptHint(context, "picker.cancel", "esc");
    const std::string acceptHint = terminalPromptHint(context, "picker.accept", "enter");
    auto button = [](std::string label, std::string hint, AppButtonKind kind, std::function<void()> press,
                     std::string key, ui::FocusNode* node = nullptr) {
      return ui::make<ui::Tooltip>(
          {.message = label + " \u00B7 " + hint,
           .child = ui::make<AppButton>({.label = label,
                                         .kind = kind,
                                         .onPressed = std::move(press),
                                         .focusNode = node,
                                         .key = key.empty() ? ui::Key() : ui::Key(std::move(key))})});
    };
    std::vector<ui::ViewPtr> actions;
    if (!askingAgain_ && unconfirmed() && !restarting_)
      actions.push_back(button("Restart again\u2026", acceptHint, AppButtonKind::outlined, [this] { askAgain(); },
                               "restart-again"));
    if (askingAgain_)
      actions.push_back(button("Cancel", cancelHint, AppButtonKind::text, [this] { cancelAgain(); },
                               "restart-again-cancel", &cancelAgain_));
    if (!askingAgain_ && (!closeOnly() || restarting_))
      actions.push_back(button("Close", cancelHint, AppButtonKind::text, [this] { close(); }, "agent-restart-close"));
    if (closeOnly() && !askingAgain_ && !restarting_)
      actions.push_back(button("Close", cancelHint, AppButtonKind::filled, [this] { close(); }, "agent-restart-close"));
    if (askingAgain_)
      actions.push_back(button("Restart", acceptHint, AppButtonKind::danger, [this] { restartAgain(); },
                               "restart-again-confirm"));
    if (!askingAgain_ && !restarting_ && !closeOnly())
      actions.push_back(button(unconfirmed() ? "Check status" : "Retry", acceptHint, AppButtonKind::filled,
                               [this] { retry(); }, "agent-restart-retry"));
    auto surface = ui::make<DesktopPromptSurface>(
        {.body = desktopPromptScrollBody(&scroll_, std::move(body)),  // text only: nothing to tab to
         .actions = std::move(actions)});
    return ui::make<TerminalPromptKeys>({.onAccept = [this] { accept(); },
                                         .onCancel = [this] { askingAgain_ ? cancelAgain() : close(); },
                                         .onPageUp = [this] { page(-1); },
                                         .onPageDown = [this] { page(+1); },
                                         .field = &status_,
                                         .child = ui::make<ui::Focus>({.focusNode = &status_, .child = surface})});
  }

 private:
  const AgentRestartHost& host() const { return view().args().host; }
  bool terminal() const { return attempt_.engine == "terminal"; }
  bool closeOnly() const { return newConversation_ || (attempt_.lastResult && !attempt_.lastResult->retryable); }
  bool unconfirmed() const { return attempt_.sent && !closeOnly(); }

  bool topMost() { return promptIsTopMost(context()); }
  void afterFrame(std::function<void()> f) {
    ui::ViewBinding::instance().addPostFrameCallback(lifetime().guard([this, f = std::move(f)] {
      if (mounted()) f();
    }));
  }
  void close() { closePrompt(context()); }
  void page(int direction) { pagePromptBody(scroll_, direction); }

  Future<PromptRestartResult> startRestart() {
    try {
      if (host().restart) return host().restart();
      return Future<PromptRestartResult>::ready({});
    } catch (const std::exception& e) {
      return Future<PromptRestartResult>::failed(std::runtime_error(e.what()));
    }
  }

  void accept() {
    ui::FocusNode* primary = ui::FocusManager::instance().primaryFocus();
    if (askingAgain_ || primary != &status_) return activatePromptControl();
    if (restarting_) return;
    closeOnly() ? close() : retry();
  }

  void retry() {
    if (restarting_) return;
    status_.requestFocus();
    setState([this] {
      restarting_ = true;
      message_.reset();
    });
    finish(startRestart()).ignore();
  }

  Future<void> finish(Future<PromptRestartResult> request) {
    PromptRestartResult r;
    try {
      r = co_await lifetime().guard(std::move(request));
    } catch (const std::exception&) {
      r = {.message = AgentRestartPrompt::kThrown, .resumed = true, .retryable = true};
    }
    if (!mounted()) co_return;
    if (r.message || (!r.resumed && !terminal())) {
      // The state object's attempt now holds this outcome.
      attempt_.lastResult = r;
      if (host().attempt) {
        PromptRestartAttempt now = host().attempt();
        attempt_.sent = now.sent;
      }
      attempt_.inFlight.reset();
      setState([&] {
        restarting_ = false;
        message_ = r.message;
        newConversation_ = !r.message && !r.resumed;
      });
      announcer_.row(r.message ? *r.message : std::string("Restarted with a new conversation."));
      afterFrame([this] {
        if (topMost()) status_.requestFocus();
      });
      co_return;
    }
    close();
  }

  void askAgain() {
    setState([this] { askingAgain_ = true; });
    afterFrame([this] { cancelAgain_.requestFocus(); });
  }

  void cancelAgain() {
    setState([this] { askingAgain_ = false; });
    afterFrame([this] {
      if (topMost()) status_.requestFocus();
    });
  }

  void restartAgain() {
    if (!host().discard || !host().discard()) return;
    attempt_ = host().attempt ? host().attempt() : PromptRestartAttempt{};
    askingAgain_ = false;
    newConversation_ = false;
    retry();
  }

  PromptRestartAttempt attempt_;
  ui::FocusNode status_{"Restart status"};
  ui::FocusNode cancelAgain_{"Cancel another restart"};
  ui::ScrollController scroll_;
  BoxAnnouncer announcer_;
  bool restarting_ = false, askingAgain_ = false, newConversation_ = false;
  std::optional<std::string> message_;
};

}  // namespace

std::unique_ptr<ui::State> AgentRestartPrompt::createState() const {
  return std::make_unique<AgentRestartPromptState>();
}

Future<void> restartCorvane(ui::BuildContext& context, AgentRestartHost host, AppKeymap* keymap) {
  Future<std::any> shown = showTerminalPrompt(
      context, [host = std::move(host)](ui::BuildContext&) { return ui::make<AgentRestartPrompt>({.host = host}); },
      keymap);
  co_await std::move(shown);
}

}  // namespace corvane
