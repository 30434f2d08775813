#include "app/terminal/pane/terminal_find_bar.h"

#include <limits>

#include "app/shared/app_theme.h"
#include "app/shared/toolbar_pill.h"
#include "app/terminal/pane/terminal_font_store.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/focus_scope.h"
#include "ui/widgets/text.h"
#include "ui/widgets/text_field.h"

namespace corvane {
namespace {

using ui::LogicalKey;

class TerminalFindBarState final : public ui::ViewState<TerminalFindBar> {
 public:
  void initState() override { watch(view().args().search); }
  void didUpdate(const TerminalFindBar& old) override {
    if (old.args().search != view().args().search) watch(view().args().search);
  }

  ui::ViewPtr build(ui::BuildContext& context) override {
    AppTheme::watch(context);
    TerminalFontScope::watch(context);
    const TerminalFindBar::Args& a = view().args();
    const Color ink = AppPalette::textPrimary();
    const std::string query = a.controller ? a.controller->text() : a.query;
    const TerminalSearch* search = a.search;
    const bool none = search && !query.empty() && !search->busy() && search->matchCount() == 0;
    const Color counterColor = none ? byBrightness(0xFFFFB4A9, 0xFFB3261E) : ink.withOpacity(0.54);
    const bool steps = search && search->matchCount() >= 1;
    auto button = [&](std::string label, std::string key, bool enabled, bool selected, std::function<void()> tap) {
      return ui::make<ToolbarPill>(
          {.content = ui::text(std::move(label), terminalTextStyle({.color = ink.withOpacity(selected ? 1.0 : 0.6),
                                                                      .fontWeight = selected ? 700 : 400})),
           .onTap = enabled ? [this, tap] {
             tap();
             refocus();
           } : std::function<void()>(),
           .on = selected,
           .key = ui::Key(std::move(key))});
    };
    std::vector<ui::ViewPtr> row;
    if (a.readOnly) row.push_back(ui::text("\u25CC", terminalTextStyle({.color = ink.withOpacity(0.7)})));
    row.push_back(ui::text("/", terminalTextStyle({.color = ink.withOpacity(0.7)})));
    row.push_back(ui::make<ui::Expanded>(
        {.child = ui::make<ui::TextField>(
             ui::TextField::Args{.controller = a.controller,
                                 .focusNode = a.fieldFocus,
                                 .decoration = {.hintText = "Find in terminal\u2026",
                                                .hintColor = ink.withOpacity(0.54),
                                                .filled = false,
                                                .contentPadding = ui::EdgeInsets::symmetric(2, 4),
                                                .focusedBorder = {ui::kTransparent, 0}},
                                 .style = terminalTextStyle({.color = ink, .height = 1.0}),
                                 .autofocus = a.search != nullptr,
                                 .onChanged =
                                     [this](const std::string& text) {
                                       if (view().args().onQuery)
                                         view().args().onQuery(text, view().args().caseSensitive);
                                     },
                                 .key = ui::Key("terminal-find-editor")})}));
    row.push_back(ui::make<ui::ConstrainedBox>(
        {.constraints = ui::BoxConstraints{0, 56, 0, std::numeric_limits<double>::infinity()},
         .child = ui::make<ui::Text>({.data = TerminalFindBar::counterText(search, query),
                                      .style = AppType::monoMeta({.color = counterColor, .height = 1.0}),
                                      .overflow = ui::TextOverflow::ellipsis,
                                      .maxLines = 1,
                                      .key = ui::Key("terminal-find-counter")})}));
    row.push_back(button("Aa", "terminal-find-case", true, a.caseSensitive, [this] {
      const auto& args = view().args();
      if (args.onQuery) args.onQuery(args.controller ? args.controller->text() : args.query, !args.caseSensitive);
    }));
    row.push_back(button("\u2191", "terminal-find-previous", steps, false, [this] { step(-1); }));
    row.push_back(button("\u2193", "terminal-find-next", steps, false, [this] { step(1); }));
    row.push_back(button("\u2715", "terminal-find-close", true, false, [this] {
      if (view().args().onClose) view().args().onClose();
    }));
    auto box = ui::make<ui::DecoratedBox>(
        {.decoration = {.color = colorsOf(AppTheme::surfacePalette()).workspace,
                        .border = ui::Border::all({ink.withOpacity(0.24), 1}),
                        .borderRadius = ui::BorderRadius::circular(3)},
         .child = ui::make<ui::Padding>(
             {.padding = ui::EdgeInsets{10, 2, 4, 2}, .child = ui::make<ui::Row>({.spacing = 6, .children = row})})});
    return ui::make<ui::Focus>(
        ui::Focus::Args{.onKeyEvent = [this](ui::FocusNode&, const ui::KeyEvent& e) { return onKey(e); },
                        .onFocusChange =
                            [this](bool has) {
                              if (has && view().args().onFocus) view().args().onFocus();
                            },
                        .child = box});
  }

 private:
  void watch(TerminalSearch* search) {
    searchSub_ = search ? lifetime().listen(*search, [this] { setState(); }) : ListenerSubscription();
  }
  void step(int delta) {
    if (view().args().onStep) view().args().onStep(delta);
  }
  void refocus() {
    if (view().args().fieldFocus) view().args().fieldFocus->requestFocus();
  }

  ui::KeyEventResult onKey(const ui::KeyEvent& e) {
    if (e.kind == ui::KeyEventKind::up) return ui::KeyEventResult::ignored;
    const ui::HardwareKeyboard& kb = ui::FocusManager::instance().keyboard();
    if (kb.isControlPressed() || kb.isAltPressed() || kb.isMetaPressed()) return ui::KeyEventResult::ignored;
    const TerminalFindBar::Args& a = view().args();
    const bool composing = a.controller && a.controller->isComposing();
    if (e.logical == LogicalKey::escape() && !kb.isShiftPressed()) {
      if (composing) return ui::KeyEventResult::skipRemainingHandlers;
      if (a.onClose) a.onClose();
      return ui::KeyEventResult::handled;
    }
    if (e.logical == LogicalKey::enter() && a.fieldFocus && a.fieldFocus->hasFocus()) {
      if (composing) return ui::KeyEventResult::skipRemainingHandlers;
      step(kb.isShiftPressed() ? -1 : 1);
      return ui::KeyEventResult::handled;
    }
    return ui::KeyEventResult::ignored;
  }

  ListenerSubscription searchSub_;
};

}  // namespace

std::string TerminalFindBar::counterText(const TerminalSearch* search, const std::string& query) {
  if (query.empty() || !search) return "";
  if (search->busy() && !search->hasSnapshot()) return "\u2026";
  if (search->matchCount() == 0) return "0/0";
  return std::to_string(search->currentIndex() + 1) + "/" + std::to_string(search->matchCount());
}

std::string TerminalFindBar::counterLabel(const TerminalSearch* search, const std::string& query) {
  if (query.empty() || !search) return "Find in terminal";
  if (search->busy() && !search->hasSnapshot()) return "Searching terminal";
  if (search->matchCount() == 0) return "No matches";
  return "Match " + std::to_string(search->currentIndex() + 1) + " of " + std::to_string(search->matchCount());
}

std::unique_ptr<ui::State> TerminalFindBar::createState() const { return std::make_unique<TerminalFindBarState>(); }

}  // namespace corvane
