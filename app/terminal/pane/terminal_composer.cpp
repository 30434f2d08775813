#include "app/terminal/pane/terminal_composer.h"

#include "app/shared/app_icon.h"
#include "app/shared/app_surface.h"
#include "app/shared/app_theme.h"
#include "app/terminal/pane/terminal_font_store.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/gesture_detector.h"
#include "ui/widgets/overlay.h"
#include "ui/widgets/snack_bar.h"
#include "ui/widgets/text.h"
#include "ui/widgets/text_editing_controller.h"
#include "ui/widgets/text_field.h"
#include "ui/widgets/view_binding.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using ui::LogicalKey;

// The UTF-16 offset of the line start before `offset` in UTF-8 `text`.
int lineStartBefore(const std::string& text, int offset) {
  int units = 0, lineStart = 0;
  for (size_t i = 0; i < text.size() && units < offset;) {
    const auto b = static_cast<unsigned char>(text[i]);
    const size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    units += len == 4 ? 2 : 1;
    if (text[i] == '\n') lineStart = units;
    i += len;
  }
  return lineStart;
}

class TerminalComposerState final : public ui::ViewState<TerminalComposer> {
 public:
  void initState() override {
    text_ = std::make_unique<ui::TextEditingController>(view().args().initialText);
    listenSession();
    listenFocus();
    fontSub_ = lifetime().listen(terminalFontSource(), [this] { setState(); });
    if (ui::FocusManager* fm = ui::FocusManager::instanceOrNull())
      keyHandler_ = fm->addEarlyKeyEventHandler([this](const ui::KeyEvent& e) { return onKey(e); });
  }

  void didUpdate(const TerminalComposer& old) override {
    if (old.args().session != view().args().session) {
      listenSession();
      text_->clear();
    }
    if (old.args().focusNode != view().args().focusNode) listenFocus();
  }

  void dispose() override {
    if (ui::FocusManager* fm = ui::FocusManager::instanceOrNull(); fm && keyHandler_)
      fm->removeEarlyKeyEventHandler(keyHandler_);
    text_->dispose();
  }

  ui::ViewPtr build(ui::BuildContext& context) override {
    AppTheme::watch(context);
    const TerminalComposer::Args& a = view().args();
    const bool on = active();
    const bool focused = a.focusNode && a.focusNode->hasFocus();
    const ui::Color accent = byBrightness(0xFF8BA9FF, 0xFF2F5BEA);
    const ui::Color fill = AppGlass::surfaceFill();
    const ui::TextStyle font = terminalTextStyle({.color = AppPalette::textPrimary()}).merge({.letterSpacing = 0});
    const ui::TextStyle prompt =
        terminalTextStyle({.color = focused ? accent : AppPalette::textSecondary(), .fontWeight = 700});
    auto field = ui::make<ui::TextField>(ui::TextField::Args{
        .controller = text_.get(),
        .focusNode = a.focusNode,
        .decoration = {.hintText = on ? "Message corvane\u2026  \u00B7  \u21B5 send" : "Connecting to terminal\u2026",
                       .hintColor = AppPalette::textSecondary(),
                       .filled = false,
                       .contentPadding = ui::EdgeInsets::symmetric(2, 6),
                       .focusedBorder = {ui::kTransparent, 0}},
        .style = font,
        .minLines = 1,
        .maxLines = 6,
        .enabled = on,
        .key = ui::Key("terminal-composer-field")});
    ui::BoxDecoration surface{
        .color = on ? fill : fill.withOpacity(0.66),
        .border = ui::Border::all({focused ? accent : AppGlass::hair(), focused ? 1.5 : 1.0}),
        .borderRadius = ui::BorderRadius::circular(10),
        .boxShadow = focused ? AppSurface::composerShadow() : AppGlass::shadow()};
    return ui::make<ui::Padding>(
        {.padding = ui::EdgeInsets::only(10, 6, 10, 10),
         .child = ui::make<ui::ConstrainedBox>(
             {.constraints = {0, ui::kInfinity, 48, ui::kInfinity},
              .child = ui::make<ui::DecoratedBox>(
                  {.decoration = surface,
                   .child = ui::make<ui::Padding>(
                       {.padding = ui::EdgeInsets::symmetric(12, 6),
                        .child = ui::make<ui::Row>(
                            {.crossAxisAlignment = ui::CrossAxisAlignment::center,
                             .spacing = 8,
                             .children = {ui::make<ui::Text>({.data = "\u203A",
                                                              .style = prompt,
                                                              .key = ui::Key("terminal-composer-prompt")}),
                                          ui::make<ui::Expanded>({.child = field})}})}),
                   .key = ui::Key("terminal-composer-surface")})})});
  }

 private:
  bool active() const {
    const TerminalComposer::Args& a = view().args();
    return a.enabled && a.session && a.session->acceptsInput();
  }

  void listenSession() {
    sessionSub_ = view().args().session ? lifetime().listen(*view().args().session, [this] { setState(); })
                                        : ListenerSubscription();
  }
  void listenFocus() {
    focusSub_ = view().args().focusNode ? lifetime().listen(*view().args().focusNode, [this] { setState(); })
                                        : ListenerSubscription();
  }

  ui::KeyEventResult onKey(const ui::KeyEvent& e) {
    const TerminalComposer::Args& a = view().args();
    if (!mounted() || !a.focusNode || !a.focusNode->hasFocus()) return ui::KeyEventResult::ignored;
    if (e.kind == ui::KeyEventKind::up) return ui::KeyEventResult::ignored;
    const ui::HardwareKeyboard& kb = ui::FocusManager::instance().keyboard();
    const bool ctrl = kb.isControlPressed(), alt = kb.isAltPressed(), shift = kb.isShiftPressed(),
               meta = kb.isMetaPressed();
    if (ctrl && !alt && !meta && !shift && e.logical == LogicalKey::character(U'v')) {
      if (e.kind == ui::KeyEventKind::down) pasteClipboard().ignore();
      return ui::KeyEventResult::handled;
    }
    if (text_->isComposing()) return ui::KeyEventResult::ignored;
    if (e.logical == LogicalKey::enter()) {
      if (alt) {
        insertNewline();
        return ui::KeyEventResult::handled;
      }
      if (shift) return ui::KeyEventResult::ignored;
      submit().ignore();
      return ui::KeyEventResult::handled;
    }
    if (ctrl && !alt && !meta && active()) {
      if (e.logical == LogicalKey::character(U'w')) {
        text_->setValue(text_->value().deleteBackward(/*word=*/true));
        return ui::KeyEventResult::handled;
      }
      if (e.logical == LogicalKey::character(U'u')) {
        const ui::TextEditingValue v = text_->value();
        const int caret = v.selection.isValid() ? v.selection.start() : v.length();
        ui::TextEditingValue cut = v;
        cut.selection = {lineStartBefore(v.text, caret), v.selection.isValid() ? v.selection.end() : caret};
        text_->setValue(cut.replaceSelection(""));
        return ui::KeyEventResult::handled;
      }
    }
    return ui::KeyEventResult::ignored;
  }

  void insertNewline() {
    ui::TextEditingValue v = text_->value();
    if (!v.selection.isValid()) v.selection = ui::TextSelection::collapsed(v.length());
    text_->setValue(v.replaceSelection("\n"));
  }

  Future<void> submit() {
    if (sending_ || !active() || text_->text().empty()) co_return;
    sending_ = true;
    TerminalSession* session = view().args().session;
    Future<bool> sent = session->sendComposerText(text_->text());
    bool ok = false;
    try {
      ok = co_await lifetime().guard(std::move(sent));
    } catch (...) {
      sending_ = false;
      throw;
    }
    if (ok) {
      text_->clear();
      if (view().args().onSent) view().args().onSent();
    }
    sending_ = false;
  }

  Future<void> pasteClipboard() {
    const TerminalComposer::Args& a = view().args();
    TerminalSession* session = a.session;
    const std::optional<std::string> stream = session ? session->streamId() : std::nullopt;
    ui::FocusNode* node = a.focusNode;
    auto owns = [this, session, stream, node] {
      const TerminalComposer::Args& now = view().args();
      return mounted() && now.session == session && session && session->streamId() == stream && now.enabled &&
             session->acceptsInput() && now.focusNode == node && node && node->hasFocus();
    };
    if (!owns()) co_return;
    std::optional<std::string> text;
    Future<std::optional<std::string>> read = ui::ViewBinding::instance().clipboard().getText();
    try {
      text = co_await lifetime().guard(std::move(read));
    } catch (const ui::ClipboardError&) {
      if (owns()) {
        if (auto* m = ui::SnackBarMessenger::maybeOf(context()))
          m->showSnackBar({.content = ui::text(TerminalComposer::kClipboardReadFailed), .duration = 4s});
      }
      co_return;
    }
    if (!owns()) co_return;
    if (text && !text->empty()) {
      ui::TextEditingValue v = text_->value();
      if (!v.selection.isValid()) v.selection = ui::TextSelection::collapsed(v.length());
      text_->setValue(v.replaceSelection(*text));
      co_return;
    }
    if (view().args().onPanePaste) {
      Future<void> pane = view().args().onPanePaste();
      co_await lifetime().guard(std::move(pane));
    }
  }

  std::unique_ptr<ui::TextEditingController> text_;
  bool sending_ = false;
  int keyHandler_ = 0;
  ListenerSubscription sessionSub_, focusSub_, fontSub_;
};

}  // namespace

std::unique_ptr<ui::State> TerminalComposer::createState() const { return std::make_unique<TerminalComposerState>(); }

ui::ViewPtr ComposerGrip::build(ui::BuildContext& context) const {
  AppTheme::watch(context);
  auto pill = ui::make<ui::GestureDetector>(
      {.onTap = a_.onToggle,
       .child = ui::make<ui::SizedBox>(
           {.width = 40.0,
            .height = 16.0,
            .child = ui::make<ui::DecoratedBox>(
                {.decoration = {.color = AppPalette::windowBg(),
                                .border = ui::Border::all({byBrightness(0x20FFFFFF, 0x29000000), 1}),
                                .borderRadius = ui::BorderRadius::circular(8)},
                 .child = ui::make<ui::Center>(
                     {.child = ui::make<AppIcon>({.glyph = a_.shown ? AppGlyph::chevronDown : AppGlyph::chevronUp,
                                                  .size = 12,
                                                  .color = AppPalette::textSecondary()})})}),
            .key = ui::Key("composer-grip-pill")})});
  return ui::make<ui::SizedBox>(
      {.height = kHeight,
       .child = ui::make<ui::Stack>(
           {.alignment = ui::Alignment::center(),
            .children = {ui::make<ui::Positioned>(
                             {.left = 0.0,
                              .right = 0.0,
                              .child = ui::make<ui::SizedBox>(
                                  {.height = 1.0, .child = ui::coloredBox(byBrightness(0x14FFFFFF, 0x0F000000))})}),
                         ui::make<ui::Tooltip>({.message = tooltip(a_.shown), .child = pill})}})});
}

}  // namespace corvane
