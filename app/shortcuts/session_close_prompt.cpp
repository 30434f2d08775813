#include "app/shortcuts/session_close_prompt.h"

#include <set>

#include "app/shared/app_button.h"
#include "app/shared/app_theme.h"
#include "app/shortcuts/desktop_chrome.h"
#include "app/shortcuts/terminal_prompt.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/overlay.h"
#include "ui/widgets/text.h"
#include "ui/widgets/view_binding.h"

namespace corvane {
namespace {

std::string summaryOf(const std::vector<SessionCloseItem>& rows) {
  const size_t n = rows.size();
  const std::string count = n == 1 ? "1 session" : std::to_string(n) + " sessions";
  std::set<std::string> kinds;
  for (const SessionCloseItem& r : rows) kinds.insert(r.activity);
  if (kinds.size() == 1) {
    const std::string& k = *kinds.begin();
    if (k == "working") return count + (n == 1 ? " is" : " are") + " still working.";
    if (k == "needs_input") return count + (n == 1 ? " is" : " are") + " waiting for input.";
    if (k == "draft") return count + (n == 1 ? " has" : " have") + " unsent text.";
    return count + " may still be working.";
  }
  return count + (n == 1 ? " needs" : " need") + " attention.";
}

}  // namespace

std::string sessionActivityLabel(const std::string& activity) {
  static const std::pair<const char*, const char*> labels[] = {
      {"working", "Working"},         {"needs_input", "Waiting for input"},
      {"draft", "Unsent text"},       {"idle", "Idle"},
      {"stopped", "Stopped"},         {"deferred", "Stopping after work finishes"},
      {"unconfirmed", "Stop not confirmed"},
  };
  for (const auto& [code, label] : labels)
    if (activity == code) return label;
  return "Activity unknown";
}

SessionCloseTexts sessionCloseTexts(const std::vector<SessionCloseItem>& items, const std::optional<std::string>& error,
                                    const std::optional<std::string>& tabName) {
  std::vector<SessionCloseItem> live, attention;
  std::optional<std::string> reason, coordinator;
  int closed = 0;
  for (const SessionCloseItem& r : items) {
    if (r.completed()) {
      ++closed;
    } else {
      live.push_back(r);
      if (r.activity != "idle") attention.push_back(r);
    }
    if (!reason && r.protectionReason) reason = r.protectionReason;
    if (!coordinator && r.coordinator) coordinator = r.coordinator;
  }
  const std::string place = tabName ? "the tab \u201C" + *tabName + "\u201D" : "this pane";
  SessionCloseTexts t;
  t.keepRunning = reason.has_value();
  t.headline = error ? *error : reason ? *reason : summaryOf(attention);
  if (reason) {
    t.detail = "You can close " + place + ". The " + coordinator.value_or("Product Manager") + " will keep running.";
  } else if (error) {
    t.detail = tabName ? "You can close this tab. Some sessions may still be running."
                       : "You can close this pane. The session may still be running.";
  } else {
    t.detail = "Stopping " + (live.size() == 1 ? std::string("this session") : "all " + std::to_string(live.size()) + " sessions") +
               " will close " + place + ". History will be saved.";
  }
  t.rows = error || reason ? items : attention;
  if (!error && closed > 0)
    t.closedLine = std::to_string(closed) + (closed == 1 ? " session has" : " sessions have") + " already closed.";
  return t;
}

namespace {

class SessionClosePromptState final : public ui::ViewState<SessionClosePrompt> {
 public:
  void initState() override {
    ui::ViewBinding::instance().addPostFrameCallback(lifetime().guard([this] {
      if (mounted()) cancel_.requestFocus();
    }));
  }

  ui::ViewPtr build(ui::BuildContext& context) override {
    AppTheme::watch(context);
    const SessionClosePrompt::Args& a = view().args();
    const SessionCloseTexts x = sessionCloseTexts(a.items, a.error, a.tabName);
    const ui::Color secondary = AppPalette::textSecondary();
    std::vector<ui::ViewPtr> body{
        ui::make<ui::Text>({.data = x.headline, .style = DesktopChrome::heading(), .key = ui::Key("session-close-headline")}),
        ui::make<ui::Text>({.data = x.detail, .style = DesktopChrome::text().merge({.color = secondary})}),
        ui::make<ui::SizedBox>({.height = 6.0})};
    for (const SessionCloseItem& r : x.rows) {
      std::string meta = sessionActivityLabel(r.activity);
      if (r.machine) meta = *r.machine + " \u00B7 " + meta;
      body.push_back(ui::make<ui::Text>(
          {.data = r.name, .style = DesktopChrome::text(13).merge({.color = AppPalette::textPrimary(), .fontWeight = 500})}));
      body.push_back(ui::make<ui::Text>({.data = meta, .style = DesktopChrome::text(12).merge({.color = secondary})}));
    }
    if (x.closedLine)
      body.push_back(ui::make<ui::Text>({.data = *x.closedLine, .style = DesktopChrome::text(12).merge({.color = secondary})}));
    const std::string cancelLabel = a.error ? "Keep open" : "Cancel";
    const std::string viewLabel = a.tabName ? "Close Tab" : "Close pane";
    std::vector<ui::ViewPtr> actions{ui::make<ui::Tooltip>(
        {.message = cancelLabel + " \u00B7 " + terminalPromptHint(context, "picker.cancel", "esc"),
         .child = ui::make<AppButton>({.label = cancelLabel,
                                       .onPressed = [this] { answer(std::nullopt); },
                                       .focusNode = &cancel_,
                                       .key = ui::Key("session-close-cancel")})})};
    if (!a.error) {
      actions.push_back(ui::make<AppButton>({.label = "Stop",
                                             .kind = AppButtonKind::danger,
                                             .onPressed = x.keepRunning ? std::function<void()>() : [this] { answer("now"); },
                                             .key = ui::Key("session-close-now")}));
    }
    if (a.error || x.keepRunning) {
      actions.push_back(ui::make<AppButton>({.label = viewLabel,
                                             .kind = AppButtonKind::filled,
                                             .onPressed = [this] { answer("close_view"); },
                                             .key = ui::Key("session-close-view")}));
    }
    ui::SemanticsProperties route;
    route.label = a.tabName ? *a.tabName : a.items.empty() ? std::string() : a.items.front().name;
    return ui::make<TerminalPromptKeys>(
        {.onCancel = [this] { answer(std::nullopt); },
         .child = ui::make<ui::Focus>(
             {.focusNode = &own_,
              .child = ui::make<ui::Semantics>(
                  {.properties = route,
                   .child = ui::make<DesktopPromptSurface>(
                       {.body = desktopPromptScrollBody(&scroll_, std::move(body)), .actions = std::move(actions)})})})});
  }

 private:
  void answer(std::optional<std::string> choice) { closePrompt(context(), choice ? std::any(*choice) : std::any()); }

  ui::FocusNode cancel_{"Cancel session close"};
  ui::FocusNode own_{"Session close"};
  ui::ScrollController scroll_;
};

}  // namespace

std::unique_ptr<ui::State> SessionClosePrompt::createState() const { return std::make_unique<SessionClosePromptState>(); }

Future<std::optional<std::string>> showSessionCloseDialog(ui::BuildContext& context, std::vector<SessionCloseItem> rows,
                                                          std::optional<std::string> error, AppKeymap* keymap,
                                                          std::optional<std::string> tabName) {
  Future<std::any> shown = showTerminalPrompt(
      context,
      [rows = std::move(rows), error, tabName](ui::BuildContext&) {
        return ui::make<SessionClosePrompt>({.items = rows, .tabName = tabName, .error = error});
      },
      keymap);
  std::any result = co_await std::move(shown);
  if (const auto* choice = std::any_cast<std::string>(&result)) co_return *choice;
  co_return std::nullopt;
}

}  // namespace corvane
