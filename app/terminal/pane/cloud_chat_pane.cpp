#include "app/terminal/pane/cloud_chat_pane.h"

#include <algorithm>
#include <utility>

#include "app/core/text_units.h"
#include "app/shared/app_button.h"
#include "app/shared/app_icon_button.h"
#include "app/shared/app_theme.h"
#include "app/shared/app_type.h"
#include "app/terminal/pane/pane_header_actions.h"
#include "app/shared/text_measure.h"
#include "app/shared/workspace_bar_style.h"
#include "app/terminal/pane/dial_list_scroll.h"
#include "app/terminal/pane/super_pane.h"
#include "app/terminal/pane/terminal_theme.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/focus_manager.h"
#include "ui/widgets/gesture_detector.h"
#include "ui/widgets/overlay.h"
#include "ui/widgets/scroll_view.h"
#include "ui/widgets/selectable_text.h"
#include "ui/widgets/text.h"
#include "ui/widgets/text_field.h"
#include "ui/widgets/view_binding.h"

namespace corvane {
namespace {

namespace json = boost::json;
using ui::ViewPtr;

bool cloudWorking(const Agent& a) { return a.cloud && (a.cloud->state == "working" || a.cloud->state == "starting"); }

// One row of the conversation: the sender column, then the text.
ViewPtr chatRow(const std::string& sender, double senderWidth, ViewPtr text, ui::Color muted, ui::Key key) {
  return ui::make<ui::Padding>(
      {.padding = ui::EdgeInsets::symmetric(12, 3),
       .child = ui::make<ui::Row>(
           {.crossAxisAlignment = ui::CrossAxisAlignment::start,
            .children = {ui::make<ui::SizedBox>(
                             {.width = senderWidth,
                              .child = ui::text(sender, workspaceBarTextStyle({.color = muted}))}),
                         ui::make<ui::Expanded>({.child = std::move(text)})}}),
       .key = std::move(key)});
}

class CloudChatPaneState final : public ui::ViewState<CloudChatPane> {
 public:
  void initState() override {
    if (ui::FocusManager* fm = ui::FocusManager::instanceOrNull())
      keyHandler_ = fm->addEarlyKeyEventHandler([this](const ui::KeyEvent& e) { return onKey(e); });
    registerDial();
    load().ignore();
  }

  void didUpdate(const CloudChatPane& old) override {
    const CloudChatPane::Args& was = old.args();
    const CloudChatPane::Args& now = view().args();
    const bool sameAgent = now.agent.id == was.agent.id && now.machineId == was.machineId;
    if (!sameAgent || now.host != was.host) {
      dial_.cancel();
      registerDial();
    }
    if (sameAgent && messageCount() == loadedCount_) return;
    if (!sameAgent) {
      loaded_ = false;
      messages_.clear();
    }
    load().ignore();
  }

  void dispose() override {
    if (ui::FocusManager* fm = ui::FocusManager::instanceOrNull(); fm && keyHandler_)
      fm->removeEarlyKeyEventHandler(keyHandler_);
    composer_.dispose();
    if (unregisterDial_) std::exchange(unregisterDial_, nullptr)();
    dial_.cancel();
  }

  ViewPtr build(ui::BuildContext& context) override {
    AppTheme::watch(context);
    const CloudChatPane::Args& a = view().args();
    const TerminalTheme& theme = terminalThemeFor(AppTheme::surfacePalette(), terminalThemeStore().value());
    const ui::Color ink = theme.foreground, muted = AppPalette::textSecondary();
    const std::string speaker = cloudChatSpeaker(a.agent);
    const ui::TextStyle bar = workspaceBarTextStyle({.color = ink});
    const double senderWidth = std::max(40.0, singleLineWidth(speaker + "  ", bar, 1));
    std::vector<ViewPtr> rows;
    for (const CloudChatMessage& m : messages_) {
      rows.push_back(chatRow(m.fromPerson ? "you" : speaker, senderWidth,
                             ui::make<ui::SelectableText>(
                                 {.data = m.text, .style = workspaceBarTextStyle({.color = m.fromPerson ? muted : ink})}),
                             muted,
                             ui::Key("cloud-message-" + m.id)));
    }
    const std::optional<std::vector<std::string>> question =
        a.host && a.host->question ? a.host->question(a.machineId, a.agent.id) : std::nullopt;
    const std::optional<std::string> activity = a.agent.cloud ? a.agent.cloud->activity : std::nullopt;
    if (!question && cloudWorking(a.agent)) {
      rows.push_back(chatRow(speaker, senderWidth,
                             ui::text(activity.value_or("Working") + "\xE2\x80\xA6", workspaceBarTextStyle({.color = muted})),
                             muted, ui::Key("cloud-activity")));
    } else if (!question && activity) {
      rows.push_back(chatRow("", senderWidth, ui::text(*activity, workspaceBarTextStyle({.color = muted})), muted,
                             ui::Key("cloud-note")));
    }
    if (question) {
      const ui::Color amber = byBrightness(0xFFFFB020, 0xFF9A4708);
      ViewPtr choices;
      if (question->empty()) {
        choices = ui::text("Waiting for your answer", workspaceBarTextStyle({.color = amber}));
      } else {
        std::vector<ViewPtr> buttons;
        for (size_t i = 0; i < question->size(); ++i) {
          const std::string option = (*question)[i];
          ui::TextStyle style = workspaceBarTextStyle({.color = busy_ ? amber.withOpacity(0.38) : amber});
          style.fontSize = 13;
          buttons.push_back(ui::make<ui::GestureDetector>(
              {.onTap = busy_ ? std::function<void()>() : std::function<void()>([this, option] { send(option).ignore(); }),
               .child = ui::text(std::to_string(i + 1) + ") " + option, style),
               .key = ui::Key("cloud-choice-" + std::to_string(i))}));
        }
        choices = ui::make<ui::Wrap>({.spacing = 14, .runSpacing = 4, .children = std::move(buttons)});
      }
      rows.push_back(chatRow("", senderWidth, choices, muted, ui::Key("cloud-question")));
    }
    if (error_) {
      rows.push_back(chatRow("", senderWidth,
                             ui::text(*error_, workspaceBarTextStyle({.color = byBrightness(0xFFF2544B, 0xFFB3261E)})),
                             muted, ui::Key("cloud-error")));
    }
    ViewPtr body;
    if (loaded_ || !rows.empty()) {
      const int n = static_cast<int>(rows.size());
      auto shared = std::make_shared<std::vector<ViewPtr>>(std::move(rows));
      body = ui::make<ui::ListView>({.itemCount = n,
                                     .itemBuilder = [shared, n](ui::BuildContext&, int i) { return (*shared)[size_t(n - 1 - i)]; },
                                     .scroll = {.reverse = true, .controller = &scroll_},
                                     .key = ui::Key("cloud-conversation")});
    } else {
      body = ui::make<ui::Center>({.child = ui::text(CloudChatPane::kReading, workspaceBarTextStyle({.color = muted}))});
    }
    const bool stopped = a.agent.cloud && a.agent.cloud->state == "stopped";
    ViewPtr composer = ui::make<ui::Padding>(
        {.padding = ui::EdgeInsets::symmetric(12, 6),
         .child = ui::make<ui::Row>(
             {.crossAxisAlignment = ui::CrossAxisAlignment::start,
              .children = {ui::text("\xE2\x9D\xAF ", workspaceBarTextStyle({.color = muted})),
                           ui::make<ui::Expanded>({.child = ui::make<ui::TextField>(
                                                       {.controller = &composer_,
                                                        .focusNode = &composerFocus_,
                                                        .decoration = {.hintText = stopped ? "Write to wake it"
                                                                                           : "Write to " + speaker,
                                                                       .filled = false,
                                                                       .contentPadding = ui::EdgeInsets::all(0),
                                                                       .focusedBorder = {}},
                                                        .style = bar,
                                                        .minLines = 1,
                                                        .maxLines = 6,
                                                        .enabled = !busy_,
                                                        .key = ui::Key("cloud-prompt")})})}})});
    return ui::coloredBox(theme.background,
                          ui::make<ui::Column>({.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                .children = {header(context, ink, muted),
                                                             ui::make<ui::SizedBox>(
                                                                 {.height = 1.0,
                                                                  .child = ui::coloredBox(
                                                                      byBrightness(0x14FFFFFF, 0x0F000000))}),
                                                             ui::make<ui::Expanded>({.child = body}), composer}}));
  }

 private:
  int64_t messageCount() const {
    const Agent& agent = view().args().agent;
    return agent.cloud ? agent.cloud->messages : 0;
  }

  ViewPtr header(ui::BuildContext&, ui::Color ink, ui::Color muted) {
    const CloudChatPane::Args& a = view().args();
    const std::string name = a.agent.displayName();
    const std::string engine = a.agent.engineDisplayName.value_or(a.agent.engine.value_or(""));
    std::vector<ViewPtr> row{
        ui::make<ui::Expanded>({.child = ui::make<ui::GestureDetector>(
                                    {.onDoubleTap =
                                         [this, name] {
                                           const CloudChatPane::Args& now = view().args();
                                           if (now.host && now.host->rename && mounted())
                                             now.host->rename(context(), now.machineId, now.agent.id, name);
                                         },
                                     .child = ui::make<ui::Tooltip>(
                                         {.message = name + "\n" + (a.agent.cloud ? a.agent.cloud->place : std::string()),
                                          .child = ui::make<ui::Text>({.data = name,
                                                                       .style = workspaceBarTextStyle({.color = ink}),
                                                                       .overflow = ui::TextOverflow::ellipsis,
                                                                       .maxLines = 1,
                                                                       .key = ui::Key("cloud-pane-title")})})})}),
        ui::make<PaneHeaderActions>({.agentControl = ui::make<ui::Text>(
                                         {.data = engine,
                                          .style = workspaceBarTextStyle({.color = ink.withOpacity(0.75)}),
                                          .overflow = ui::TextOverflow::ellipsis,
                                          .maxLines = 1,
                                          .semanticsLabel = "Agent: " + engine,
                                          .key = ui::Key("pane-agent-control")})}),
    };
    (void)muted;
    if (a.activityMark) row.insert(row.begin() + 1, a.activityMark);
    if (a.onClose) row.push_back(ui::make<PaneCloseButton>({.onPressed = a.onClose}));
    return ui::make<ui::SizedBox>(
        {.height = 38.0,
         .child = ui::make<ui::Padding>({.padding = ui::EdgeInsets::symmetric(12, 0),
                                         .child = ui::make<ui::Row>({.spacing = 8, .children = std::move(row)})})});
  }

  Future<void> load() {
    loadedCount_ = messageCount();
    const int64_t turn = ++loadTurn_;
    const CloudChatPane::Args& a = view().args();
    if (!a.host || !a.host->readTranscript) co_return;
    Future<std::optional<json::object>> reading = a.host->readTranscript(a.machineId, a.agent.id, 0);
    std::optional<json::object> reply = co_await lifetime().guard(std::move(reading));
    if (!mounted() || !reply || turn != loadTurn_) co_return;  // a newer read answers
    setState([&] {
      loaded_ = true;
      messages_ = cloudChatMessages(*reply);
    });
  }

  // Sends `given`, or the composer's text when none is given.
  Future<void> send(std::optional<std::string> given = std::nullopt) {
    const std::string text(trimWhiteSpace(given ? *given : composer_.text()));
    const CloudChatPane::Args& a = view().args();
    if (text.empty() || busy_ || !a.host || !a.host->send) co_return;
    // The field is disabled while the send runs; it gets the keyboard back after.
    const bool refocus = composerFocus_.hasFocus();
    setState([this] {
      busy_ = true;
      error_.reset();
    });
    Future<std::optional<std::string>> sending = a.host->send(a.machineId, a.agent.id, text);
    std::optional<std::string> failure;
    try {
      failure = co_await lifetime().guard(std::move(sending));
    } catch (const std::exception&) {
      failure = CloudChatPane::kSendFailed;
    }
    if (!mounted()) co_return;
    setState([&] {
      busy_ = false;
      error_ = failure;
      if (!failure && !given) composer_.clear();
    });
    if (refocus) {
      ui::ViewBinding::instance().addPostFrameCallback(lifetime().guard([this] {
        if (mounted() && composerFocus_.canRequestFocus) composerFocus_.requestFocus();
      }));
    }
    if (!failure) load().ignore();
  }

  ui::KeyEventResult onKey(const ui::KeyEvent& e) {
    if (!mounted() || !composerFocus_.hasFocus() || e.logical != ui::LogicalKey::enter()) return ui::KeyEventResult::ignored;
    if (e.kind == ui::KeyEventKind::up || composer_.isComposing()) return ui::KeyEventResult::ignored;
    const ui::HardwareKeyboard& kb = ui::FocusManager::instance().keyboard();
    if (kb.isShiftPressed() || kb.isControlPressed() || kb.isAltPressed() || kb.isMetaPressed())
      return ui::KeyEventResult::ignored;
    if (e.kind == ui::KeyEventKind::down) send().ignore();
    return ui::KeyEventResult::handled;
  }

  // The desk dial scrolls the conversation (only one pane per agent takes it).
  void registerDial() {
    if (unregisterDial_) std::exchange(unregisterDial_, nullptr)();
    const CloudChatPane::Args& a = view().args();
    if (!a.host || !a.host->registerScroll) return;
    unregisterDial_ = a.host->registerScroll(a.machineId, a.agent.id, [this](int64_t phase, int64_t dy, int64_t v) {
      dial_.handle(static_cast<int>(phase), static_cast<int>(dy), static_cast<int>(v));
    });
  }

  ui::TextEditingController composer_;
  ui::FocusNode composerFocus_;
  ui::ScrollController scroll_;
  DialListScroll dial_{scroll_, /*reversed=*/true};
  std::function<void()> unregisterDial_;
  std::vector<CloudChatMessage> messages_;
  bool loaded_ = false, busy_ = false;
  std::optional<std::string> error_;
  int64_t loadedCount_ = -1;
  int64_t loadTurn_ = 0;
  int keyHandler_ = 0;
};

}  // namespace

std::vector<CloudChatMessage> cloudChatMessages(const json::object& reply) {
  std::vector<CloudChatMessage> out;
  const json::value* list = reply.if_contains("messages");
  if (!list || !list->is_array()) return out;
  for (const json::value& v : list->as_array()) {
    if (!v.is_object()) continue;
    const json::object& m = v.as_object();
    const json::value* text = m.if_contains("text");
    if (!text || !text->is_string()) continue;
    CloudChatMessage msg;
    const json::value* from = m.if_contains("from");
    msg.fromPerson = from && from->is_string() && from->as_string() == "person";
    if (const json::value* id = m.if_contains("id")) msg.id = id->is_string() ? std::string(id->as_string()) : json::serialize(*id);
    msg.text = std::string(text->as_string());
    out.push_back(std::move(msg));
  }
  return out;
}

std::string cloudChatSpeaker(const Agent& agent) {
  const std::string label = agent.engineDisplayName.value_or(agent.engine.value_or("Agent"));
  const auto b = label.find_first_not_of(' ');
  if (b == std::string::npos) return label;
  return label.substr(b, label.find(' ', b) - b);
}

std::unique_ptr<ui::State> CloudChatPane::createState() const { return std::make_unique<CloudChatPaneState>(); }

ViewPtr PaneCloseButton::build(ui::BuildContext& context) const {
  const std::string label = SuperPane::maybeOf(context) ? "Hide terminal" : "Close Pane";
  return ui::make<AppIconButton>({.icon = AppGlyph::close, .onPressed = a_.onPressed, .tooltip = label, .iconSize = 14});
}

ViewPtr CorvaneConversationPlaceholder::build(ui::BuildContext& context) const {
  AppTheme::watch(context);
  const std::string message = a_.opening ? "Your conversation will appear here. You can keep using the dashboard."
                                         : a_.detail.value_or("Start a conversation to work with your agent.");
  std::vector<ViewPtr> centre{
      ui::text(a_.opening ? "Opening your chat\xE2\x80\xA6" : "Chat isn\xE2\x80\x99t ready yet",
               AppType::heading({.color = AppPalette::textPrimary()})),
      ui::make<ui::SizedBox>({.height = 8.0}),
      ui::make<ui::Semantics>({.properties = [&] {
                                 ui::SemanticsProperties p;
                                 p.label = message;
                                 p.liveRegion = true;
                                 return p;
                               }(),
                               .child = ui::excludeSemantics(ui::make<ui::Text>(
                                   {.data = message,
                                    .style = AppType::body({.color = AppPalette::textSecondary()}),
                                    .textAlign = ui::TextAlign::center}))}),
      ui::make<ui::SizedBox>({.height = 16.0}),
  };
  if (a_.opening) {
    centre.push_back(ui::make<AppIcon>({.glyph = AppGlyph::hourglass, .size = 20.0, .color = AppPalette::textSecondary()}));
  } else {
    centre.push_back(ui::make<AppButton>(
        {.label = "Try again", .kind = AppButtonKind::outlined, .onPressed = a_.onRetry, .key = ui::Key("placeholder-retry")}));
  }
  return ui::make<ui::Column>(
      {.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
       .children = {ui::make<ui::Padding>({.padding = ui::EdgeInsets::symmetric(12, 10),
                                           .child = ui::text(a_.title + " chat", AppType::label({.color = AppPalette::textPrimary()}))}),
                    ui::make<ui::SizedBox>({.height = 1.0, .child = ui::coloredBox(AppPalette::divider())}),
                    ui::make<ui::Expanded>({.child = ui::make<ui::Center>(
                                                {.child = ui::make<ui::SingleChildScrollView>(
                                                     {.shrinkWrap = true,
                                                      .child = ui::make<ui::Padding>(
                                                          {.padding = ui::EdgeInsets::all(24),
                                                           .child = ui::make<ui::Column>(
                                                               {.mainAxisSize = ui::MainAxisSize::min,
                                                                .children = std::move(centre)})})})})})}});
}

}  // namespace corvane
