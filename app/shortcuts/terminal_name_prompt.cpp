#include "app/shortcuts/terminal_name_prompt.h"

#include "app/shared/app_button.h"
#include "app/shared/app_theme.h"
#include "app/shortcuts/desktop_chrome.h"
#include "app/shortcuts/readline_keys.h"
#include "app/shortcuts/terminal_prompt.h"
#include "ui/text/text_editing_value.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/overlay.h"
#include "ui/widgets/scroll_view.h"
#include "ui/widgets/text.h"
#include "ui/widgets/text_editing_controller.h"
#include "ui/widgets/text_field.h"
#include "ui/widgets/view_binding.h"

namespace corvane {
namespace {

std::string trimmed(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n\f\v");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n\f\v") - b + 1);
}

class TerminalNamePromptState final : public ui::ViewState<TerminalNamePrompt> {
 public:
  void initState() override {
    const TerminalNamePrompt::Args& a = view().args();
    text_.setValue({.text = a.initialText, .selection = {0, ui::TextEditingValue{.text = a.initialText}.length()}});
    textSub_ = lifetime().listen(text_, [this] { changed(); });
    seen_ = text_.text();
    if (a.pendingSave) {
      saving_ = true;
      finish(*a.pendingSave, a.initialText).ignore();
    }
    ui::ViewBinding::instance().addPostFrameCallback(lifetime().guard([this] {
      if (!mounted() || !topMost()) return;
      field_.requestFocus();
      scrollToEnd();
    }));
  }

  void dispose() override { text_.dispose(); }

  ui::ViewPtr build(ui::BuildContext& context) override {
    AppTheme::watch(context);
    const TerminalNamePrompt::Args& a = view().args();
    std::vector<ui::ViewPtr> body{ui::make<ui::Text>({.data = a.title, .style = DesktopChrome::heading()})};
    if (a.subtitle) {
      body.push_back(ui::make<ui::Text>({.data = *a.subtitle,
                                         .style = DesktopChrome::text().merge({.color = AppPalette::textSecondary()}),
                                         .overflow = ui::TextOverflow::ellipsis,
                                         .maxLines = 2}));
    }
    body.push_back(ui::make<ui::SizedBox>({.height = 8.0}));
    body.push_back(ui::make<ui::Text>({.data = a.label, .style = DesktopChrome::metadata()}));
    auto field = ui::make<ui::TextField>(ui::TextField::Args{
        .controller = &text_,
        .focusNode = &field_,
        .decoration = {.hintText = a.label},
        .style = DesktopChrome::text(),
        .maxLength = a.maxLength,
        .readOnly = saving_,
        .onSubmitted = [this](const std::string&) { save(); },
        .key = ui::Key(a.fieldKey.empty() ? "name-prompt-input" : a.fieldKey)});
    std::vector<ui::ViewPtr> fieldRow{ui::make<ui::Expanded>({.child = ui::make<ReadlineKeys>(
                                                                  {.controller = &text_,
                                                                   .focusNode = &field_,
                                                                   .onChanged = [this](const std::string&) { setState(); },
                                                                   .enabled = !saving_,
                                                                   .child = std::move(field)})})};
    if (a.maxLength) {
      const int count = ui::graphemeCount(text_.text());
      if (count >= *a.maxLength - 10) {
        fieldRow.push_back(ui::make<ui::Text>({.data = std::to_string(count) + "/" + std::to_string(*a.maxLength),
                                               .style = DesktopChrome::metadata(),
                                               .key = ui::Key("name-prompt-counter")}));
      }
    }
    ui::SemanticsProperties fieldLabel;
    fieldLabel.label = a.label;
    body.push_back(ui::make<ui::Semantics>(
        {.properties = fieldLabel, .child = ui::make<ui::Row>({.spacing = 8, .children = std::move(fieldRow)})}));
    if (error_ || saving_) {
      ui::SemanticsProperties live;
      live.liveRegion = true;
      body.push_back(ui::make<ui::SizedBox>({.height = 8.0}));
      body.push_back(ui::make<ui::Semantics>(
          {.properties = live,
           .child = ui::make<ui::Text>(
               {.data = error_ ? *error_ : TerminalNamePrompt::kSaving,
                .style = DesktopChrome::text(12).merge(
                    {.color = error_ ? byBrightness(0xFFF2544B, 0xFFB3261E) : AppPalette::textSecondary()}),
                .key = ui::Key("name-prompt-status")})}));
    }
    auto button = [&](std::string label, std::string hint, AppButtonKind kind, std::function<void()> press,
                      std::string key) {
      return ui::make<ui::Tooltip>(
          {.message = label + " \u00B7 " + hint,
           .child = ui::make<AppButton>(
               {.label = label, .kind = kind, .onPressed = std::move(press), .key = ui::Key(std::move(key))})});
    };
    std::vector<ui::ViewPtr> actions{
        button("Cancel", terminalPromptHint(context, "picker.cancel", "esc"), AppButtonKind::text,
               [this] { close(); }, "name-prompt-cancel"),
        button(saving_ ? "Saving\u2026" : "Save", terminalPromptHint(context, "picker.accept", "enter"),
               AppButtonKind::filled, saving_ ? std::function<void()>() : [this] { save(); }, "name-prompt-save")};
    auto surface = ui::make<DesktopPromptSurface>(
        {.body = desktopPromptScrollBody(&scroll_, std::move(body)),
         .actions = std::move(actions)});
    return ui::make<TerminalPromptKeys>({.onAccept = [this] { accept(); },
                                         .onCancel = [this] { close(); },
                                         .field = &field_,
                                         .isComposing = [this] { return text_.isComposing(); },
                                         .child = surface});
  }

 private:
  bool topMost() { return promptIsTopMost(context()); }

  void changed() {
    if (text_.text() == seen_) return;
    seen_ = text_.text();
    if (error_) {
      setState([this] { error_.reset(); });
    } else if (view().args().maxLength) {
      setState();
    }
  }

  void accept() {
    if (field_.hasFocus()) {
      save();
    } else {
      activatePromptControl();
    }
  }

  void close(std::optional<std::string> result = std::nullopt) {
    if (text_.isComposing() && !result) return;
    if (view().args().onClose) {
      view().args().onClose(std::move(result));
    } else {
      closePrompt(context(), result ? std::any(*result) : std::any());
    }
  }

  void save() {
    if (saving_ || text_.isComposing()) return;
    const std::string name = trimmed(text_.text());
    const TerminalNamePrompt::Args& a = view().args();
    if (name.empty()) return failed(TerminalNamePrompt::kEmpty);
    if (a.maxLength && ui::graphemeCount(name) > *a.maxLength)
      return failed("Use at most " + std::to_string(*a.maxLength) + " characters.");
    if (!a.onSave) return close(name);
    setState([this] {
      saving_ = true;
      error_.reset();
    });
    Future<NameSaveResult> result = [&] {
      try {
        return a.onSave(name);
      } catch (const std::exception& e) {
        return Future<NameSaveResult>::failed(std::runtime_error(e.what()));
      }
    }();
    finish(std::move(result), name).ignore();
  }

  Future<void> finish(Future<NameSaveResult> result, std::string name) {
    NameSaveResult answer;
    try {
      answer = co_await lifetime().guard(std::move(result));
    } catch (const std::exception&) {
      answer = TerminalNamePrompt::kSaveFailed;
    }
    if (!mounted()) co_return;
    if (!answer) {
      saving_ = false;
      close(name);
      co_return;
    }
    failed(*answer);
  }

  void failed(std::string message) {
    setState([&] {
      saving_ = false;
      error_ = message;
    });
    field_.requestFocus();
    announcer_.row(message);
    ui::ViewBinding::instance().addPostFrameCallback(lifetime().guard([this] {
      if (mounted()) scrollToEnd();
    }));
  }

  void scrollToEnd() {
    if (scroll_.hasClients()) scroll_.jumpTo(scroll_.position().maxScrollExtent());
  }

  ui::TextEditingController text_;
  ui::FocusNode field_{"Rename input"};
  ui::ScrollController scroll_;
  BoxAnnouncer announcer_;
  bool saving_ = false;
  std::optional<std::string> error_;
  std::string seen_;
  ListenerSubscription textSub_;
};

}  // namespace

std::unique_ptr<ui::State> TerminalNamePrompt::createState() const { return std::make_unique<TerminalNamePromptState>(); }

Future<std::optional<std::string>> showTerminalNamePrompt(ui::BuildContext& context, TerminalNamePrompt::Args args,
                                                          AppKeymap* keymap) {
  Future<std::any> shown = showTerminalPrompt(
      context, [args](ui::BuildContext&) { return ui::make<TerminalNamePrompt>(args); }, keymap);
  std::any result = co_await std::move(shown);
  if (const auto* name = std::any_cast<std::string>(&result)) co_return *name;
  co_return std::nullopt;
}

Future<void> showAgentRenameDialog(ui::BuildContext& context, AgentRename rename, AppKeymap* keymap) {
  Future<std::optional<std::string>> shown =
      showTerminalNamePrompt(context,
                             {.title = "Rename Corvane",
                              .initialText = rename.pendingName.value_or(rename.currentName),
                              .label = "Corvane name",
                              .fieldKey = "agent-rename-input",
                              .subtitle = rename.machineName,
                              .onSave = rename.rename,
                              .pendingSave = rename.pendingSave},
                             keymap);
  co_await std::move(shown);
}

}  // namespace corvane
