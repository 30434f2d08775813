#include <algorithm>
#include <map>

#include "app/core/text_units.h"
#include "app/notify/windows_status_tray.h"
#include "app/screens/app_menu.h"
#include "app/screens/swarm_menu_bus.h"
#include "app/shared/app_dropdown.h"
#include "app/shared/app_icon_button.h"
#include "app/shared/app_menu_item.h"
#include "app/shared/app_pane_icon.h"
#include "app/shared/app_theme.h"
#include "app/shared/app_type.h"
#include "app/shared/toolbar_pill.h"
#include "app/shortcuts/keymap_scope.h"
#include "app/terminal/pane/terminal_edit_actions.h"
#include "ui/services/window_control.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/editable_text.h"
#include "ui/widgets/focus_manager.h"
#include "ui/widgets/menu_anchor.h"
#include "ui/widgets/text.h"

namespace corvane {

using namespace ui;

EditMenuTarget editMenuTargetOf(FocusNode* node) {
  if (!node || !node->context() || !node->context()->mounted()) return EditMenuTarget::none;
  Element* at = node->context();
  if (dynamic_cast<EditableTextState*>(at->stateOrNull()) || at->findAncestorState<EditableTextState>()) {
    return EditMenuTarget::textField;
  }
  if (TerminalEditActions::forFocus(node)) return EditMenuTarget::terminal;
  return EditMenuTarget::none;
}

std::string menuEntryTitle(const std::string& title) {
  const std::size_t units = utf16Length(title);
  if (units <= 76) return title;
  const std::string_view head = cutUtf16(title, 48);
  const std::size_t tailStart = cutUtf16(title, units - 24).size();
  return std::string(head) + "\u2026" + title.substr(tailStart);
}

namespace {

// Marks the menu's own views: focus moving into them keeps the edit focus.
class MenuFocusRegion final : public InheritedView {
 public:
  explicit MenuFocusRegion(ViewPtr child) : InheritedView(std::move(child)) {}
  bool updateShouldNotify(const InheritedView&) const override { return false; }
};

ViewPtr menuFocusRegion(ViewPtr child) { return std::make_shared<MenuFocusRegion>(std::move(child)); }

// One row of a section before it becomes a view.
struct MenuRow {
  enum class Kind { item, divider, heading, hidden } kind = Kind::item;
  ViewPtr view{};
  bool edit = false;
};

MenuRow divider() { return {MenuRow::Kind::divider, make<AppMenuDivider>({}), false}; }
MenuRow hidden() { return {MenuRow::Kind::hidden, nullptr, false}; }

// Groups split at dividers, hidden rows dropped, groups with only headings
// or nothing dropped, one divider between the groups left.
std::vector<ViewPtr> tidy(const std::vector<MenuRow>& rows) {
  std::vector<std::vector<const MenuRow*>> groups(1);
  for (const MenuRow& r : rows) {
    if (r.kind == MenuRow::Kind::divider) {
      groups.emplace_back();
    } else if (r.kind != MenuRow::Kind::hidden || r.edit) {
      groups.back().push_back(&r);
    }
  }
  std::vector<ViewPtr> out;
  for (const auto& g : groups) {
    const bool entries = std::any_of(g.begin(), g.end(), [](const MenuRow* r) { return r->kind != MenuRow::Kind::heading; });
    if (!entries) continue;
    if (!out.empty()) out.push_back(make<AppMenuDivider>({}));
    for (const MenuRow* r : g) {
      if (r->view) out.push_back(r->view);
    }
  }
  return out;
}

bool on(const std::optional<bool>& flag) { return flag.value_or(false); }

class InWindowMenuBarState final : public ViewState<InWindowMenuBar> {
 public:
  void initState() override {
    menuChanged_ = lifetime().listen(swarmMenuBus().state(), [this] { setState(); });
    FocusManager& fm = FocusManager::instance();
    remember(fm.primaryFocus());
    focusChanged_ = lifetime().listen(fm, [this] { focusChanged(); });
  }
  void dispose() override { editFocus_ = {}; }

  ViewPtr build(BuildContext& context) override {
    if (!view().args().compact) return make<SizedBox>({.width = 0, .height = 0});
    AppTheme::watch(context);
    return buildCompact(context);
  }

 private:
  SwarmMenuState& menu() { return swarmMenuBus().state(); }

  // ---- focus ----
  void remember(FocusNode* node) {
    editFocus_ = editMenuTargetOf(node) == EditMenuTarget::none ? nullptr : node;
  }
  void focusChanged() {
    if (!mounted()) return;
    FocusNode* node = FocusManager::instance().primaryFocus();
    // The open dropdown lives in the overlay, outside the marked regions.
    if (controller_.isOpen()) return;
    if (node && node->context() && node->context()->read<MenuFocusRegion>()) return;
    remember(node);
  }
  EditMenuTarget target() { return editMenuTargetOf(editFocus_.get()); }

  // ---- rows ----
  std::string hint(const std::string& id) {
    auto found = menu().hints.find(id);
    return found == menu().hints.end() ? std::string() : found->second;
  }
  ViewPtr hintView(const std::string& text) {
    if (text.empty()) return nullptr;
    return make<Text>({.data = text, .style = AppType::monoLabel({.color = AppPalette::textFaint()})});
  }
  void closeAll() {
    if (controller_.isOpen()) controller_.close();
  }

  struct ScreenRow {
    std::string action;
    std::string key;
    std::string label;
    std::optional<boost::json::value> args{};
    std::optional<bool> enabled{};
    std::optional<std::string> hintAction{};
    std::optional<AppGlyph> icon{};
    ViewPtr leading{};
    std::optional<std::string> note{};
    bool selected = false;
  };
  MenuRow screenRow(ScreenRow r) {
    const bool enabled = r.enabled ? *r.enabled : on(menu().enabled);
    if (!enabled) return hidden();
    const std::string action = r.action;
    boost::json::value args = r.args ? *r.args : boost::json::value(nullptr);
    return {MenuRow::Kind::item,
            make<AppMenuItem>({.icon = r.icon,
                               .label = r.label,
                               .note = r.note,
                               .trailing = hintView(hint(r.hintAction ? *r.hintAction : r.action)),
                               .leading = r.leading,
                               .selected = r.selected,
                               .onTap = [this, action, args] {
                                 closeAll();
                                 swarmMenuBus().receive(MenuCall{action, args}).ignore();
                               },
                               .key = Key(r.key)}),
            false};
  }
  MenuRow appRow(const std::string& action, AppGlyph icon, const std::string& key, const std::string& label) {
    return {MenuRow::Kind::item,
            make<AppMenuItem>({.icon = icon,
                               .label = label,
                               .trailing = hintView(hint(action)),
                               .onTap = [this, action] {
                                 closeAll();
                                 view().runApplicationEntry(action);
                               },
                               .key = Key(key)}),
            false};
  }
  MenuRow plainRow(const std::string& key, const std::string& label, std::function<void()> run) {
    return {MenuRow::Kind::item,
            make<AppMenuItem>({.label = label,
                               .onTap = [this, run] {
                                 closeAll();
                                 if (run) run();
                               },
                               .key = Key(key)}),
            false};
  }
  MenuRow heading(const std::string& title) {
    return {MenuRow::Kind::heading,
            make<Padding>({.padding = EdgeInsets::symmetric(10, 4),
                           .child = text(title, AppType::sans(11.5, 500, {.color = AppPalette::textFaint()}))}),
            false};
  }
  MenuRow editRow(const std::string& id, const std::string& label, const std::string& keyText) {
    const EditMenuTarget t = target();
    const bool enabled = t != EditMenuTarget::none && (id != "cut" || t == EditMenuTarget::textField);
    if (!enabled) return {MenuRow::Kind::hidden, nullptr, true};
    return {MenuRow::Kind::item,
            make<AppMenuItem>({.label = label,
                               .trailing = hintView(keyText),
                               .onTap = [this, id] { runEdit(id); },
                               .key = Key("menu-bar-" + id)}),
            true};
  }
  bool paneAction(const std::string& id) {
    auto found = menu().paneActions.find(id);
    return on(menu().enabled) && found != menu().paneActions.end() && found->second;
  }

  void runEdit(const std::string& id) {
    FocusNode* node = editFocus_.get();
    const EditMenuTarget t = target();
    std::optional<TextEditingValue> before;
    EditableTextState* field = nullptr;
    if (t == EditMenuTarget::textField) {
      field = editableOf(node);
      if (field) before = field->controller().value();
    }
    closeAll();
    if (t == EditMenuTarget::none) {
      editFocus_ = {};
      return;
    }
    if (t == EditMenuTarget::terminal && id == "cut") return;
    node->requestFocus();
    if (editMenuTargetOf(node) == EditMenuTarget::none) {
      editFocus_ = {};
      return;
    }
    field = editableOf(node);
    if (field && before && field->controller().text() == before->text) {
      TextEditingValue v = field->controller().value();
      v.selection = before->selection;
      field->controller().setValue(v);
    }
    if (const TerminalEditActions* terminal = TerminalEditActions::forFocus(node)) {
      if (id == "copy") return terminal->copy();
      if (id == "paste") return terminal->paste();
    }
    if (id == "paste") {
      if (const KeymapComposer* composer = KeymapComposer::forFocus(node); composer && composer->args().paste) {
        composer->args().paste();
        return;
      }
    }
    if (!field) return;
    if (id == "cut") field->cutSelection().ignore();
    if (id == "copy") field->copySelection().ignore();
    if (id == "paste") field->pasteText().ignore();
    if (id == "select-all") field->selectAll();
  }

  static EditableTextState* editableOf(FocusNode* node) {
    if (!node || !node->context() || !node->context()->mounted()) return nullptr;
    Element* at = node->context();
    if (auto* s = dynamic_cast<EditableTextState*>(at->stateOrNull())) return s;
    return at->findAncestorState<EditableTextState>();
  }

  // ---- sections ----
  std::vector<MenuRow> corvaneMenu() {
    std::vector<MenuRow> rows{appRow("showAbout", AppGlyph::info, "menu-bar-about", "About Corvane"), divider(),
                              screenRow({.action = "customize", .key = "menu-bar-customize", .label = "Appearance\u2026",
                                         .icon = AppGlyph::edit})};
    if (on(menu().enabled)) {
      rows.push_back(screenRow({.action = "settings", .key = "menu-bar-settings", .label = "Settings\u2026",
                                .icon = AppGlyph::settings}));
    } else {
      rows.push_back(appRow("settings", AppGlyph::settings, "menu-bar-settings", "Settings\u2026"));
    }
    rows.push_back(divider());
    rows.push_back(appRow("showShortcuts", AppGlyph::keyboard, "menu-bar-shortcuts", "Keyboard Shortcuts\u2026"));
    rows.push_back(appRow("checkForUpdates", AppGlyph::refresh, "menu-bar-check-for-updates", "Check for Updates\u2026"));
    rows.push_back(divider());
    rows.push_back(plainRow("menu-bar-quit", "Quit Corvane", [] { quitCorvane().ignore(); }));
    return rows;
  }

  std::vector<MenuRow> fileMenu() {
    const bool enabled = on(menu().enabled);
    const bool find = enabled && on(menu().canFind);
    auto share = [this](const std::string& a) { return menu().tabShareActions.count(a) != 0; };
    auto pane = [](AppPaneSymbol s) { return make<AppPaneIcon>({.symbol = s, .size = 16}); };
    std::vector<MenuRow> rows{
        screenRow({.action = "newAgent", .key = "menu-bar-new-corvane", .label = "New Corvane", .icon = AppGlyph::add}),
        screenRow({.action = "sessions", .key = "menu-bar-open-corvane", .label = "Open Corvane", .icon = AppGlyph::terminal}),
        screenRow({.action = "addAgent", .key = "menu-bar-open-project", .label = "Open Project", .icon = AppGlyph::folder}),
        screenRow({.action = "cloneAgent", .key = "menu-bar-clone-agent", .label = "Clone Corvane", .enabled = find,
                   .icon = AppGlyph::copy}),
        screenRow({.action = "restartAgent", .key = "menu-bar-restart-agent", .label = "Restart Corvane",
                   .enabled = paneAction("restartAgent"), .icon = AppGlyph::refresh}),
        screenRow({.action = "shareAgent", .key = "menu-bar-share-agent", .label = "Share Corvane",
                   .enabled = paneAction("shareAgent"), .icon = AppGlyph::link}),
    };
    auto leader = menu().paneActions.find("toggleLeader");
    if (leader != menu().paneActions.end() && leader->second) {
      rows.push_back(screenRow({.action = "toggleLeader", .key = "menu-bar-toggle-leader",
                                .label = menu().leaderAction == "remove" ? "Remove Leader" : "Make Leader",
                                .enabled = paneAction("toggleLeader"), .icon = AppGlyph::star}));
    }
    rows.push_back(divider());
    rows.push_back(screenRow({.action = "new", .key = "menu-bar-new-tab", .label = "New Tab", .icon = AppGlyph::add}));
    rows.push_back(screenRow({.action = "renameActive", .key = "menu-bar-rename-tab", .label = "Rename Tab", .icon = AppGlyph::edit}));
    rows.push_back(screenRow({.action = "closeActive", .key = "menu-bar-close-tab", .label = "Close Tab", .icon = AppGlyph::close}));
    if (share("invitePeople")) {
      rows.push_back(screenRow({.action = "invitePeople", .key = "menu-bar-invite-people", .label = "Invite People",
                                .icon = AppGlyph::link}));
    }
    rows.push_back(screenRow({.action = "showAgentMessages", .key = "menu-bar-show-agent-messages",
                              .label = "Show Agent Messages", .enabled = enabled && on(menu().canShowAgentMessages),
                              .icon = AppGlyph::document}));
    if (share("stopSharingTab")) {
      rows.push_back(screenRow({.action = "stopSharingTab", .key = "menu-bar-stop-sharing-tab", .label = "Stop Sharing Tab",
                                .icon = AppGlyph::block}));
    }
    if (share("moveTabHere")) {
      rows.push_back(screenRow({.action = "moveTabHere", .key = "menu-bar-move-tab-here", .label = "Move Here",
                                .icon = AppGlyph::swapHoriz}));
    }
    if (share("leaveTab")) {
      rows.push_back(screenRow({.action = "leaveTab", .key = "menu-bar-leave-tab", .label = "Leave Tab", .icon = AppGlyph::remove}));
    }
    rows.push_back(divider());
    rows.push_back(screenRow({.action = "splitRight", .key = "menu-bar-split-right", .label = "Split Right", .enabled = find,
                              .leading = pane(AppPaneSymbol::splitRight)}));
    rows.push_back(screenRow({.action = "splitDown", .key = "menu-bar-split-down", .label = "Split Down", .enabled = find,
                              .leading = pane(AppPaneSymbol::splitDown)}));
    rows.push_back(screenRow({.action = "zoomPane", .key = "menu-bar-zoom-pane", .label = "Zoom Pane", .enabled = find,
                              .leading = pane(AppPaneSymbol::zoom)}));
    rows.push_back(screenRow({.action = "movePaneToTab", .key = "menu-bar-move-pane", .label = "Move Pane to Tab",
                              .enabled = find, .icon = AppGlyph::swapHoriz}));
    rows.push_back(screenRow({.action = "closePane", .key = "menu-bar-close-pane", .label = "Close Pane",
                              .enabled = enabled && on(menu().canClosePane), .icon = AppGlyph::close}));
    return rows;
  }

  std::vector<MenuRow> editMenu() {
    const bool find = on(menu().enabled) && on(menu().canFind);
    return {editRow("cut", "Cut", "Ctrl+X"),
            editRow("copy", "Copy", "Ctrl+C"),
            editRow("paste", "Paste", "Ctrl+V"),
            editRow("select-all", "Select All", target() == EditMenuTarget::terminal ? "Ctrl+Shift+A" : "Ctrl+A"),
            divider(),
            screenRow({.action = "findTerminal", .key = "menu-bar-find-terminal", .label = "Find in Terminal\u2026", .enabled = find}),
            screenRow({.action = "findNext", .key = "menu-bar-find-next", .label = "Find Next", .enabled = find}),
            screenRow({.action = "findPrevious", .key = "menu-bar-find-previous", .label = "Find Previous", .enabled = find}),
            divider(),
            screenRow({.action = "commands", .key = "menu-bar-commands", .label = "Search Commands\u2026", .icon = AppGlyph::search})};
  }

  std::vector<MenuRow> viewMenu() {
    std::vector<MenuRow> rows{
        appRow("showLayout", AppGlyph::config, "menu-bar-layout", "Layout\u2026"),
        divider(),
        appRow("resetTerminalFontSize", AppGlyph::textFile, "menu-bar-reset-font-size", "Default Font Size"),
        appRow("increaseTerminalFontSize", AppGlyph::add, "menu-bar-bigger-font", "Bigger"),
        appRow("decreaseTerminalFontSize", AppGlyph::remove, "menu-bar-smaller-font", "Smaller"),
        divider(),
        plainRow("menu-bar-full-screen", fullScreen_ == true ? "Exit Full Screen" : "Enter Full Screen",
                 [] { toggleFullScreen().ignore(); }),
        divider(),
        screenRow({.action = "toggleViewer", .key = "menu-bar-toggle-viewer", .label = "Toggle Viewer",
                   .enabled = paneAction("toggleViewer")}),
        screenRow({.action = "toggleComposer", .key = "menu-bar-toggle-composer", .label = "Toggle Message Composer",
                   .enabled = paneAction("toggleComposer")}),
    };
    if (on(menu().canShowTabActivity)) {
      rows.push_back(screenRow({.action = "toggleTabActivity", .key = "menu-bar-toggle-tab-activity",
                                .label = on(menu().tabActivityOpen) ? "Hide Tab Activity" : "Show Tab Activity",
                                .icon = AppGlyph::hourglass}));
    }
    return rows;
  }

  std::vector<MenuRow> historyMenu() {
    const bool enabled = on(menu().enabled);
    std::vector<MenuRow> rows{
        screenRow({.action = "historyBack", .key = "menu-bar-history-back", .label = "Back", .enabled = enabled && on(menu().canGoBack)}),
        screenRow({.action = "historyForward", .key = "menu-bar-history-forward", .label = "Forward",
                   .enabled = enabled && on(menu().canGoForward)}),
        screenRow({.action = "reopen", .key = "menu-bar-reopen-last", .label = "Reopen Closed Tab or Pane",
                   .enabled = enabled && on(menu().canReopen)}),
        divider(),
        heading("Recently Closed"),
    };
    const auto& closed = menu().closedHistory;
    for (std::size_t i = 0; i < std::min<std::size_t>(10, closed.size()); ++i) {
      rows.push_back(entryRow(closed[i], "reopenHistory", "menu-bar-closed-", enabled && closed[i].canReopen, false));
    }
    rows.push_back(divider());
    rows.push_back(heading("Recently Visited"));
    const auto& visited = menu().history;
    for (std::size_t i = 0; i < std::min<std::size_t>(15, visited.size()); ++i) {
      rows.push_back(entryRow(visited[i], "historyDestination", "menu-bar-visited-", enabled, visited[i].current));
    }
    rows.push_back(divider());
    rows.push_back(screenRow({.action = "showHistory", .key = "menu-bar-show-history", .label = "Show Full History"}));
    return rows;
  }

  MenuRow entryRow(const SwarmMenuEntry& e, const std::string& action, const std::string& keyPrefix, bool enabled,
                   bool selected) {
    std::optional<std::string> note;
    if (!e.machineName.empty()) note = e.machineName;
    return screenRow({.action = action,
                      .key = keyPrefix + e.id,
                      .label = menuEntryTitle(e.title),
                      .args = boost::json::value(boost::json::object{{"id", e.id}}),
                      .enabled = enabled,
                      .note = note,
                      .selected = selected});
  }

  std::vector<MenuRow> helpMenu() {
    return {appRow("welcomeTour", AppGlyph::star, "menu-bar-welcome-tour", "Welcome Tour"),
            screenRow({.action = "keymapCommand",
                       .key = "menu-bar-quick-start",
                       .label = "Quick Start",
                       .args = boost::json::value(boost::json::object{{"command", "keyboard.quick_start"}}),
                       .hintAction = "keyboard.quick_start",
                       .icon = AppGlyph::keyboardReturn}),
            appRow("keyboardPractice", AppGlyph::keyboard, "menu-bar-keyboard-practice", "Keyboard Practice"),
            divider(),
            appRow("exportLogs", AppGlyph::document, "menu-bar-export-logs", "Export Logs\u2026")};
  }

  // ---- the compact menu ----
  ViewPtr buildCompact(BuildContext& context) {
    const bool open = controller_.isOpen();
    // Closed, only the button shows: the rows are made on opening.
    ViewPtr button = make<AppIconButton>({.icon = AppGlyph::more,
                                          .selected = open,
                                          .onPressed = [this] {
                                            const bool wasOpen = controller_.isOpen();
                                            closeAll();
                                            if (!wasOpen) controller_.open();
                                          },
                                          .tooltip = "Menu",
                                          .iconSize = 16,
                                          .key = Key("app-menu-button")});
    if (!open) return dropdown(context, {}, nullptr, picked_.value_or("Corvane"), std::move(button));
    struct Section {
      std::string title;
      std::vector<ViewPtr> rows;
    };
    std::vector<Section> sections;
    auto add = [&sections](const char* title, const std::vector<MenuRow>& rows) {
      std::vector<ViewPtr> tidied = tidy(rows);
      const bool editRows = std::any_of(rows.begin(), rows.end(), [](const MenuRow& r) { return r.edit; });
      if (!tidied.empty() || editRows) sections.push_back({title, std::move(tidied)});
    };
    add("Corvane", corvaneMenu());
    add("File", fileMenu());
    add("Edit", editMenu());
    add("View", viewMenu());
    add("History", historyMenu());
    add("Help", helpMenu());
    const Section* shown = &sections.front();
    for (const Section& s : sections) {
      if (picked_ && s.title == *picked_) shown = &s;
    }
    std::vector<ViewPtr> pills;
    for (const Section& s : sections) {
      const std::string title = s.title;
      pills.push_back(make<AppTabPill>({.tapKey = Key("app-menu-section-" + toLowerAscii(title)),
                                        .label = title,
                                        .selected = &s == shown,
                                        .onTap = [this, title] { setState([&] { picked_ = title; }); }}));
    }
    ViewPtr header = menuFocusRegion(make<Column>(
        {.crossAxisAlignment = CrossAxisAlignment::stretch,
         .children = {make<Padding>({.padding = EdgeInsets::all(6),
                                     .child = make<Wrap>({.spacing = 2, .runSpacing = 2, .children = std::move(pills)})}),
                      make<AppMenuDivider>({})}}));
    std::vector<ViewPtr> rows;
    // Pressing a row or the button is no press outside a focused text field.
    auto inFieldGroup = [](ViewPtr v) {
      return make<TapRegion>({.groupId = EditableText::kTapRegionGroup, .child = std::move(v)});
    };
    for (const ViewPtr& r : shown->rows) rows.push_back(inFieldGroup(menuFocusRegion(r)));
    return dropdown(context, std::move(rows), header, shown->title, std::move(button));
  }

  ViewPtr dropdown(BuildContext& context, std::vector<ViewPtr> rows, ViewPtr header, std::string resetKey,
                   ViewPtr button) {
    const MediaData media = MediaScope::of(context);
    const double width = std::max(0.0, std::min(media.size.width - 24, 420.0));
    return menuFocusRegion(make<AppDropdown>(
        {.items = std::move(rows),
         .controller = &controller_,
         .width = width,
         .maxHeight = std::max(0.0, media.size.height - 64),
         .consumeOutsideTap = false,
         .header = std::move(header),
         .resetKey = std::move(resetKey),
         .onOpen = [this] {
           setState();
           readFullScreen().ignore();
         },
         .onClose = [this] { if (mounted()) setState(); },
         .child = make<TapRegion>({.groupId = EditableText::kTapRegionGroup, .child = std::move(button)})}));
  }

  Future<void> readFullScreen() {
    WindowControl* window = desktopWindowControl();
    if (!window) co_return;
    auto asking = window->isFullScreen();
    const bool full = co_await lifetime().guard(std::move(asking));
    if (mounted() && fullScreen_ != full) setState([&] { fullScreen_ = full; });
  }

  static Future<void> toggleFullScreen() {
    WindowControl* window = desktopWindowControl();
    if (!window) co_return;
    auto asking = window->isFullScreen();
    const bool full = co_await asking;
    auto setting = window->setFullScreen(!full);
    co_await setting;
  }

  MenuController controller_;
  // Reads null once the node is destroyed (it may go while the menu is open).
  ListenableRef<FocusNode> editFocus_;
  std::optional<std::string> picked_;
  std::optional<bool> fullScreen_;
  ListenerSubscription menuChanged_, focusChanged_;
};

}  // namespace

std::unique_ptr<State> InWindowMenuBar::createState() const { return std::make_unique<InWindowMenuBarState>(); }

}  // namespace corvane
