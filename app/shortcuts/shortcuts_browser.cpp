#include "app/shortcuts/shortcuts_browser.h"

#include <algorithm>
#include <map>

#include "app/shared/app_button.h"
#include "app/shared/app_icon.h"
#include "app/shared/app_icon_button.h"
#include "app/shared/app_pressable.h"
#include "app/shared/app_surface.h"
#include "app/shared/app_theme.h"
#include "app/shared/semantics_props.h"
#include "app/shortcuts/corvane_command.h"
#include "app/shortcuts/desktop_chrome.h"
#include "app/shortcuts/key_cap.h"
#include "app/shortcuts/keyboard_practice.h"
#include "app/shortcuts/keymap_scope.h"
#include "app/shortcuts/reset_all_prompt.h"
#include "app/shortcuts/shortcut_recorder.h"
#include "app/shortcuts/shortcuts_browser_model.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/focus_scope.h"
#include "ui/widgets/scroll_view.h"
#include "ui/widgets/scrollbar.h"
#include "ui/widgets/snack_bar.h"
#include "ui/widgets/text.h"
#include "ui/widgets/text_field.h"
#include "ui/widgets/view_binding.h"

namespace corvane {
using namespace ui;

namespace {

std::string editKeyOf(const KeyboardLesson& l) { return std::string(keymapContextName(l.context)) + ":" + l.command; }

// One practice button of the browser: title on the left, chords on the right.
ViewPtr browserPracticeButton(const KeyboardLesson& l, bool selected, std::function<void()> onPractice) {
  std::vector<const KeyBinding*> inside, outside;
  for (const KeyBinding& b : l.bindings) (b.outsideTerminal() ? outside : inside).push_back(&b);
  auto chordOf = [](const KeyBinding& b) {
    if (b.strokes().size() == 1) return describeKeyStrokeKeys(b.strokes()[0]);
    return std::vector<std::string>{describeKeyStrokes(b.strokes())};
  };
  std::string keys = l.keys();
  if (!outside.empty()) {
    keys.clear();
    std::vector<const KeyBinding*> ordered = inside;
    ordered.insert(ordered.end(), outside.begin(), outside.end());
    for (std::size_t i = 0; i < ordered.size(); ++i)
      keys += (i ? " / " : "") + describeKeyBinding(*ordered[i]) +
              (ordered[i]->outsideTerminal() ? " (outside a terminal)" : "");
  }
  std::string label = l.title + ", " + keys;
  if (l.context == KeymapContext::swarmChat) label += ", in a Swarm tab, outside a terminal";
  label += ". Practice shortcut";
  std::vector<std::vector<std::string>> insideChords;
  for (const KeyBinding* b : inside) insideChords.push_back(chordOf(*b));
  std::vector<std::vector<std::string>> outsideChords;
  for (const KeyBinding* b : outside) outsideChords.push_back(chordOf(*b));
  const bool chat = l.context == KeymapContext::swarmChat;
  const std::string title = l.title;
  return make<AppPressable>(
      {.builder = [=](const PressStates& s) -> ViewPtr {
         std::vector<ViewPtr> titleLines = {make<Text>({.data = title, .style = DesktopChrome::text(), .maxLines = 2})};
         if (chat) titleLines.push_back(text("In a Swarm tab, outside a terminal", DesktopChrome::metadata()));
         ViewPtr titleBlock = make<Column>({.mainAxisSize = MainAxisSize::min,
                                            .crossAxisAlignment = CrossAxisAlignment::start,
                                            .children = titleLines});
         std::vector<ViewPtr> chordViews;
         if (!insideChords.empty()) chordViews.push_back(make<KeyChordView>({.chords = insideChords}));
         for (const auto& c : outsideChords)
           chordViews.push_back(make<Column>({.mainAxisSize = MainAxisSize::min,
                                              .crossAxisAlignment = CrossAxisAlignment::end,
                                              .children = {make<KeyChordView>({.chords = {c}}),
                                                           text("Outside a terminal", DesktopChrome::metadata())}}));
         ViewPtr chords = make<Column>({.mainAxisSize = MainAxisSize::min,
                                        .crossAxisAlignment = CrossAxisAlignment::end,
                                        .spacing = 4,
                                        .children = chordViews});
         BoxDecoration d;
         d.color = DesktopChrome::rowFill(selected, s.hovered, s.pressed);
         d.borderRadius = BorderRadius::circular(8);
         ViewPtr layout = make<LayoutBuilder>(
             {.builder = [titleBlock, chords](BuildContext& c, const BoxConstraints& bc) -> ViewPtr {
               if (bc.maxWidth >= 330 * appTextScaleOf(c))
                 return make<Row>({.spacing = 12,
                                   .children = {make<Expanded>({.child = titleBlock}),
                                                make<ConstrainedBox>({.constraints = {.maxWidth = bc.maxWidth * 0.48},
                                                                      .child = chords})}});
               return make<Column>({.mainAxisSize = MainAxisSize::min,
                                    .crossAxisAlignment = CrossAxisAlignment::start,
                                    .spacing = 6,
                                    .children = {titleBlock, chords}});
             }});
         return make<DecoratedBox>(
             {.decoration = d, .child = make<Padding>({.padding = EdgeInsets::symmetric(10, 8), .child = layout})});
       },
       .onPressed = std::move(onPractice),
       .focusable = false,
       .label = label,
       .selected = selected});
}

// One list item: a section heading, or a row of cells.
struct BrowserItem {
  std::string heading;
  std::vector<std::optional<KeyboardLesson>> cells;
};

class ShortcutsBrowserState final : public ViewState<ShortcutsBrowser> {
 public:
  void initState() override {
    if (view().args().autofocus) afterFrame([this] { input_.requestFocus(); });
  }

  void didChangeDependencies() override {
    AppKeymap* k = keymap();
    if (k == listening_) return;
    listening_ = k;
    keymapSubscription_ = lifetime().listen(*k, [this] { setState(); });
  }

  void dispose() override { ownKeymap_.dispose(); }

  ViewPtr build(BuildContext& context) override {
    AppTheme::watch(context);
    AppKeymap* k = keymap();
    auto sections = browserSections(keyboardLessons(*k), filter_.text());
    visible_ = browserVisible(sections);
    if (cursor_ >= int(visible_.size())) cursor_ = int(visible_.size()) - 1;
    const bool store = k->store() != nullptr;
    std::vector<ViewPtr> header = {
        make<Expanded>({.child = make<Semantics>({.properties = semanticsOf({.flags = bit(SemanticsFlag::isHeader)}),
                                                  .child = text("Keyboard shortcuts", DesktopChrome::heading())})})};
    if (store && (k->store()->hasOverrides() || k->error()))
      header.push_back(make<AppButton>(
          {.label = "Reset all", .onPressed = [this] { resetAll().ignore(); }, .key = Key("shortcuts-reset-all")}));
    if (store)
      header.push_back(
          make<AppIconButton>({.icon = AppGlyph::edit,
                               .onPressed = [this] { openKeyboardConfig(*this, view().args().openFile).ignore(); },
                               .tooltip = "Edit keyboard shortcuts"}));
    if (view().args().onClose)
      header.push_back(make<AppIconButton>(
          {.icon = AppGlyph::close, .onPressed = view().args().onClose, .tooltip = "Close keyboard shortcuts"}));

    std::vector<ViewPtr> field = {
        make<AppIcon>({.glyph = AppGlyph::search, .size = 16, .color = AppPalette::textFaint()}),
        make<Expanded>({.child = make<TextField>({.controller = &filter_,
                                                  .focusNode = &input_,
                                                  .decoration = {.hintText = "Search actions or keys",
                                                                 .hintColor = AppPalette::textFaint(),
                                                                 .fillColor = AppSurface::wellFill()},
                                                  .style = DesktopChrome::text(),
                                                  .onChanged = [this](const std::string& t) { filterChanged(t); },
                                                  .key = Key("shortcuts-search")})})};
    if (!filter_.text().empty())
      field.push_back(make<AppIconButton>({.icon = AppGlyph::close,
                                           .onPressed =
                                               [this] {
                                                 filter_.clear();
                                                 filterChanged("");
                                                 input_.requestFocus();
                                               },
                                           .tooltip = "Clear search"}));
    ViewPtr search = make<Focus>({.onKeyEvent = [this](FocusNode&, const KeyEvent& e) { return onKey(e); },
                                  .canRequestFocus = false,
                                  .skipTraversal = true,
                                  .child = make<Row>({.spacing = 8, .children = field})});

    std::vector<ViewPtr> column = {make<Row>({.spacing = 4, .children = header}), make<SizedBox>({.height = 10}),
                                   search, make<SizedBox>({.height = 10}), divider()};
    if (auto error = k->error()) {
      column.push_back(make<SizedBox>({.height = 6}));
      column.push_back(text(*error, DesktopChrome::metadata()));
    }
    ViewPtr list;
    if (visible_.empty()) {
      list = make<Center>({.child = text("No shortcuts found. Try an action or a key.",
                                         DesktopChrome::text().merge({.color = AppPalette::textSecondary()}))});
    } else {
      list = make<LayoutBuilder>({.builder = [this, sections](BuildContext& c, const BoxConstraints& bc) -> ViewPtr {
        return listOf(sections, bc.maxWidth >= 760 * std::max(1.0, appTextScaleOf(c)) ? 2 : 1);
      }});
    }
    column.push_back(make<Expanded>({.child = list}));
    if (KeyHints::visibleOf(context)) {
      column.push_back(divider());
      std::vector<ViewPtr> hints = {text("↑↓ Browse", DesktopChrome::metadata()),
                                    text("Return Practice", DesktopChrome::metadata())};
      if (view().args().onClose) hints.push_back(text("Esc Close", DesktopChrome::metadata()));
      column.push_back(make<Padding>(
          {.padding = EdgeInsets::only(0, 8, 0, 0), .child = make<Wrap>({.spacing = 16, .children = hints})}));
    }
    return make<Column>({.crossAxisAlignment = CrossAxisAlignment::stretch, .children = column});
  }

 private:
  AppKeymap* keymap() {
    AppKeymap* k = KeymapTheme::of(context(), false);
    return k ? k : &ownKeymap_;
  }

  static ViewPtr divider() { return coloredBox(AppPalette::divider(), make<SizedBox>({.height = 1})); }

  void afterFrame(std::function<void()> fn) {
    if (auto* b = ViewBinding::instanceOrNull())
      b->addPostFrameCallback(lifetime().guard([this, fn = std::move(fn)] {
        if (mounted()) fn();
      }));
  }

  ViewPtr listOf(const std::vector<BrowserSection>& sections, int columns) {
    std::vector<BrowserItem> items;
    for (const BrowserSection& s : sections) {
      items.push_back({s.heading, {}});
      for (std::size_t i = 0; i < s.lessons.size(); i += columns) {
        BrowserItem row;
        for (int c = 0; c < columns; ++c)
          row.cells.push_back(i + c < s.lessons.size() ? std::optional(s.lessons[i + c]) : std::nullopt);
        items.push_back(std::move(row));
      }
    }
    return make<Scrollbar>(
        {.controller = &scroll_,
         .child = make<ListView>(
             {.itemCount = int(items.size()),
              .itemBuilder = [this, items](BuildContext&, int i) -> ViewPtr {
                const BrowserItem& item = items[i];
                if (item.cells.empty())
                  return make<Padding>(
                      {.padding = EdgeInsets::only(4, 14, 4, 4),
                       .child = text(item.heading,
                                     AppType::label({.color = AppPalette::textSecondary(), .fontWeight = 600}))});
                std::vector<ViewPtr> cells;
                for (const auto& l : item.cells)
                  cells.push_back(make<Expanded>({.child = l ? lessonRow(*l) : make<SizedBox>({})}));
                return make<Row>({.crossAxisAlignment = CrossAxisAlignment::start, .spacing = 8, .children = cells});
              },
              .scroll = {.controller = &scroll_}})});
  }

  GlobalKey& rowKey(const std::string& id) { return rowKeys_[id]; }

  ViewPtr lessonRow(const KeyboardLesson& l) {
    AppKeymap* k = keymap();
    const bool editable = k->store() && corvaneCommandById(l.command) != nullptr;
    Key key(rowKey(l.id()));
    const std::string editKey = editKeyOf(l);
    // The row and its recorder carry one key on one wrapper type, so the
    // key finds whichever is shown.
    auto keyed = [&key](ViewPtr child) { return make<Padding>({.padding = EdgeInsets{}, .child = child, .key = key}); };
    if (editable && editing_ == editKey)
      return keyed(make<ShortcutRecorder>({.keymap = k, .lesson = l, .onClose = [this] { closeEditor(); }}));
    const bool selected = cursor_ >= 0 && cursor_ < int(visible_.size()) && visible_[cursor_].id() == l.id();
    ViewPtr button = browserPracticeButton(l, selected, [this, l] { practice(l); });
    std::vector<ViewPtr> row = {make<Expanded>({.child = button})};
    if (editable)
      row.push_back(make<AppIconButton>({.icon = AppGlyph::edit,
                                         .onPressed = [this, editKey] { setState([&] { editing_ = editKey; }); },
                                         .tooltip = "Change shortcut",
                                         .key = Key("shortcut-edit-" + editKey)}));
    return keyed(make<Row>({.children = row}));
  }

  KeyEventResult onKey(const KeyEvent& e) {
    if (e.kind == KeyEventKind::up) return KeyEventResult::ignored;
    const HardwareKeyboard& kb = FocusManager::instance().keyboard();
    if (kb.isControlPressed() || kb.isAltPressed() || kb.isMetaPressed()) return KeyEventResult::ignored;
    const auto& composing = filter_.value().composing;
    if (composing.isValid() && !composing.isCollapsed()) return KeyEventResult::ignored;
    int step = 0;
    if (e.logical == LogicalKey::arrowDown()) step = 1;
    if (e.logical == LogicalKey::arrowUp()) step = -1;
    if (e.logical == LogicalKey::pageDown()) step = 10;
    if (e.logical == LogicalKey::pageUp()) step = -10;
    if (step != 0) {
      if (visible_.empty()) return KeyEventResult::handled;
      setState([&] { cursor_ = moveBrowserCursor(cursor_, step, int(visible_.size())); });
      const int generation = ++revealGeneration_;
      afterFrame([this, generation] { revealCursor(generation); });
      return KeyEventResult::handled;
    }
    if (e.logical == LogicalKey::enter() && e.kind == KeyEventKind::down) {
      if (visible_.empty()) return KeyEventResult::ignored;
      practice(visible_[std::clamp(cursor_, 0, int(visible_.size()) - 1)]);
      return KeyEventResult::handled;
    }
    return KeyEventResult::ignored;
  }

  void filterChanged(const std::string&) {
    ++revealGeneration_;
    setState([&] { cursor_ = -1; });
    if (scroll_.hasClients()) scroll_.jumpTo(0);
  }

  // Scrolls until the cursor's row is built, then centres it.
  void revealCursor(int generation) {
    if (!mounted() || generation != revealGeneration_) return;
    if (cursor_ < 0 || cursor_ >= int(visible_.size()) || !scroll_.hasClients()) return;
    auto built = [&](const KeyboardLesson& l) {
      auto it = rowKeys_.find(l.id());
      return it != rowKeys_.end() && it->second.currentElement() != nullptr;
    };
    if (Element* e = built(visible_[cursor_]) ? rowKeys_[visible_[cursor_].id()].currentElement() : nullptr) {
      ensureVisible(*e, 0.5);
      return;
    }
    int first = -1;
    for (int i = 0; i < int(visible_.size()) && first < 0; ++i)
      if (built(visible_[i])) first = i;
    ScrollPosition& p = scroll_.position();
    const double dir = (first < 0 || cursor_ >= first) ? 1 : -1;
    const double target =
        std::clamp(p.pixels() + dir * p.viewportDimension(), p.minScrollExtent(), p.maxScrollExtent());
    if (target == p.pixels()) return;
    p.jumpTo(target);
    afterFrame([this, generation] { revealCursor(generation); });
  }

  void practice(const KeyboardLesson& l) { practiceThen(l).ignore(); }
  Future<void> practiceThen(KeyboardLesson l) {
    Future<void> shown = showKeyboardPractice(context(), {.keymap = keymap(), .initialLesson = l});
    co_await lifetime().guard(std::move(shown));
    input_.requestFocus();
  }

  void closeEditor() {
    setState([&] { editing_.reset(); });
    input_.requestFocus();
  }

  Future<void> resetAll() {
    AppKeymap* k = keymap();
    if (!k->store()) co_return;
    Future<bool> asked = confirmResetAllShortcuts(context());
    if (!co_await lifetime().guard(std::move(asked))) co_return;
    setState([&] { editing_.reset(); });
    std::optional<std::string> failure;
    try {
      Future<void> reset = k->store()->resetAll();
      co_await lifetime().guard(std::move(reset));
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (failure)
      if (auto* m = SnackBarMessenger::maybeOf(context()))
        m->showSnackBar({.content = text("Couldn’t reset shortcuts. " + *failure)});
    input_.requestFocus();
  }

  AppKeymap ownKeymap_;
  AppKeymap* listening_ = nullptr;
  ListenerSubscription keymapSubscription_;
  TextEditingController filter_;
  ScrollController scroll_;
  FocusNode input_{"Search keyboard shortcuts"};
  std::map<std::string, GlobalKey> rowKeys_;
  std::vector<KeyboardLesson> visible_;
  int cursor_ = -1;
  int revealGeneration_ = 0;
  std::optional<std::string> editing_;
};

}  // namespace

std::unique_ptr<State> ShortcutsBrowser::createState() const { return std::make_unique<ShortcutsBrowserState>(); }

}  // namespace corvane
