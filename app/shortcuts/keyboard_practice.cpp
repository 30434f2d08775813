#include "app/shortcuts/keyboard_practice.h"

#include <algorithm>
#include <boost/json.hpp>
#include <unordered_set>

#include "app/shared/app_icon.h"
#include "app/shared/app_pressable.h"
#include "app/shared/app_surface.h"
#include "app/shared/app_theme.h"
#include "app/shared/semantics_props.h"
#include "app/shortcuts/corvane_command.h"
#include "app/shortcuts/desktop_chrome.h"
#include "app/shortcuts/desktop_pill.h"
#include "app/shortcuts/keymap_host.h"
#include "app/shortcuts/terminal_box_style.h"
#include "app/shortcuts/terminal_prompt.h"
#include "app/terminal/pane/terminal_font_store.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/scroll_view.h"
#include "ui/widgets/scrollbar.h"
#include "ui/widgets/text.h"
#include "ui/widgets/text_field.h"
#include "ui/widgets/view_binding.h"

namespace corvane {
using namespace ui;

namespace {

std::string lowerPracticeText(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return s;
}

std::string trimPracticeText(const std::string& s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  std::size_t b = 0, e = s.size();
  while (b < e && space(s[b])) ++b;
  while (e > b && space(s[e - 1])) --e;
  return s.substr(b, e - b);
}

const char* kScratchPreview = "scratch workspace\n\n[agent 1] │ [agent 2]\n\n> ready";

bool isScrollCommand(const std::string& c) {
  return c == "picker.page_down" || c == "picker.page_up" || c == "picker.preview_down" || c == "picker.preview_up" ||
         c == "picker.preview_page_down" || c == "picker.preview_page_up";
}

bool plainStroke(const KeyStroke& s) { return !s.control && !s.alt && !s.meta && !s.shift; }

// Writes the set after the previous write ends; failures are dropped.
Future<void> chainPracticeWrite(Future<void> previous, LocalKeyValueStore* store, std::string text) {
  try {
    co_await std::move(previous);
  } catch (...) {
  }
  try {
    Future<void> written = store->write(kKeyboardPracticeKey, std::move(text));
    co_await std::move(written);
  } catch (...) {
  }
}

ViewPtr practiceFieldDecorated(bool highContrast, const std::string& hint, bool search,
                               TextEditingController* controller, FocusNode* focus,
                               std::function<void(const std::string&)> changed, Key key) {
  InputDecoration d;
  d.hintText = hint;
  d.hintColor = AppPalette::textFaint();
  d.filled = true;
  d.fillColor = AppSurface::wellFill();
  Color rim = highContrast ? AppPalette::textSecondary() : AppPalette::divider();
  d.enabledBorder = {rim, 1, 10};
  d.focusedBorder = {kAccentBlue, 1.5, 10};
  ViewPtr field = make<TextField>({.controller = controller,
                                   .focusNode = focus,
                                   .decoration = d,
                                   .style = DesktopChrome::text(),
                                   .onChanged = std::move(changed),
                                   .key = std::move(key)});
  if (!search) return field;
  return make<Row>(
      {.spacing = 8,
       .children = {make<AppIcon>({.glyph = AppGlyph::search, .size = 16, .color = AppPalette::textFaint()}),
                    make<Expanded>({.child = field})}});
}

class KeyboardPracticeState final : public ViewState<KeyboardPractice> {
 public:
  void initState() override {
    shortcutFocus_.onKeyEvent = [this](FocusNode&, const KeyEvent& e) { return key(e); };
    mapSubscription_ = lifetime().listen(*map(), [this] { keysChanged(); });
    lesson_ = view().args().initialLesson;
    if (lesson_) {
      requestFocus();
    } else {
      afterFrame([this] { searchFocus_.requestFocus(); });
    }
    load().ignore();
  }

  void dispose() override { ownKeymap_.dispose(); }

  ViewPtr build(BuildContext& context) override {
    AppTheme::watch(context);
    std::vector<KeyboardLesson> all = keyboardLessons(*map());
    std::unordered_set<std::string> practised(practised_.begin(), practised_.end());
    int n = 0;
    for (const KeyboardLesson& l : all) n += practised.count(l.id()) ? 1 : 0;
    const int m = int(all.size());
    const double scale = appTextScaleOf(context);
    ViewPtr header = make<LayoutBuilder>({.builder = [n, m, scale](BuildContext&, const BoxConstraints& c) -> ViewPtr {
      bool wide = c.maxWidth >= 560 * scale;
      return make<Wrap>(
          {.spacing = 12,
           .runSpacing = 4,
           .alignment = WrapAlignment::spaceBetween,
           .children = {
               make<Semantics>({.properties = semanticsOf({.flags = bit(SemanticsFlag::isHeader)}),
                                .child = text("Keyboard practice", DesktopChrome::heading())}),
               make<Semantics>(
                   {.properties =
                        semanticsOf({.label = std::to_string(n) + " of " + std::to_string(m) + " shortcuts practiced"}),
                    .child = excludeSemantics(text(practiceCounterText(n, m, wide), DesktopChrome::metadata()))})}});
    }});
    std::vector<ViewPtr> column = {header, make<SizedBox>({.height = 8})};
    if (!lesson_) {
      column.push_back(text("Try shortcuts in a scratch workspace. Your agents stay as they are.",
                            DesktopChrome::text().merge({.color = AppPalette::textSecondary()})));
      column.push_back(make<SizedBox>({.height = 12}));
      column.push_back(make<Flexible>({.child = listBody(context, practised)}));
    } else {
      column.push_back(make<Flexible>({.child = lessonBody(context)}));
    }
    column.push_back(make<SizedBox>({.height = 12}));
    column.push_back(footer());
    ViewPtr surface = make<DesktopDialogSurface>(
        {.child = make<Padding>({.padding = EdgeInsets::all(20),
                                 .child = make<Column>({.mainAxisSize = MainAxisSize::min,
                                                        .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                        .children = column})})});
    if (!lesson_) {
      surface = make<TerminalPromptKeys>({.onAccept = [this] { acceptInList(); },
                                          .onCancel = [this] { back(); },
                                          .onNext = [this] { move(+1); },
                                          .onPrevious = [this] { move(-1); },
                                          .field = &searchFocus_,
                                          .child = surface});
    } else {
      KeymapCommands judge;
      for (const CorvaneCommand& c : corvaneCommands()) judge[c.id] = [this, id = c.id] { practiceCommand(id); };
      surface = make<KeymapRegion>({.context = lesson_->context,
                                    .commands = std::move(judge),
                                    .child = make<Focus>({.focusNode = &shortcutFocus_, .child = surface})});
    }
    ViewPtr dialog = make<Padding>(
        {.padding = EdgeInsets::all(16),
         .child = make<ConstrainedBox>({.constraints = {.maxWidth = 780, .maxHeight = 620}, .child = surface}),
         .key = Key("keyboard-practice")});
    AppKeymap* k = map();
    return make<KeymapProvider>(
        {.keymap = k, .child = make<KeymapHost>({.keymap = k, .enabled = [] { return false; }, .child = dialog})});
  }

 private:
  AppKeymap* map() { return view().args().keymap ? view().args().keymap : &ownKeymap_; }
  std::vector<KeyboardLesson> filtered() { return practiceFilter(keyboardLessons(*map()), search_.text()); }

  void afterFrame(std::function<void()> fn) {
    if (auto* b = ViewBinding::instanceOrNull())
      b->addPostFrameCallback(lifetime().guard([this, fn = std::move(fn)] {
        if (mounted()) fn();
      }));
  }

  // ---- list mode ----

  ViewPtr listBody(BuildContext& context, const std::unordered_set<std::string>& practised) {
    std::vector<KeyboardLesson> rows = filtered();
    ViewPtr field = practiceFieldDecorated(
        MediaScope::of(context).highContrast, "Find a shortcut or a group", true, &search_, &searchFocus_,
        [this](const std::string&) { setState([&] { selected_ = 0; }); }, Key("practice-filter"));
    ViewPtr list;
    if (rows.empty()) {
      list = make<Padding>({.padding = EdgeInsets::symmetric(0, 16),
                            .child = text("No matching shortcuts.",
                                          DesktopChrome::text().merge({.color = AppPalette::textSecondary()}))});
    } else {
      const double h = 54 * appTextScaleOf(context);
      const int at = std::clamp(selected_, 0, int(rows.size()) - 1);
      list =
          make<ListView>({.itemCount = int(rows.size()),
                          .itemBuilder = [this, rows, h, at, practised](BuildContext&, int i) -> ViewPtr {
                            return make<SizedBox>(
                                {.height = h, .child = lessonRow(rows[i], i == at, practised.count(rows[i].id()) > 0)});
                          },
                          .scroll = {.controller = &listScroll_}});
    }
    return make<Column>({.mainAxisSize = MainAxisSize::min,
                         .crossAxisAlignment = CrossAxisAlignment::stretch,
                         .children = {field, make<SizedBox>({.height = 8}), make<Flexible>({.child = list})}});
  }

  ViewPtr lessonRow(const KeyboardLesson& l, bool selected, bool done) {
    const std::string keys = l.keys().empty() ? "command search" : l.keys();
    return make<AppPressable>(
        {.builder = [l, keys, selected, done](const PressStates& s) -> ViewPtr {
           BoxDecoration d;
           d.color = DesktopChrome::rowFill(selected, s.hovered, s.pressed);
           d.borderRadius = BorderRadius::circular(8);
           if (s.focused) d.border = Border::all({kAccentBlue, 1.5});
           ViewPtr icon =
               done ? make<AppIcon>({.glyph = AppGlyph::checkCircle, .size = 18, .color = kAccentBlue})
                    : make<AppIcon>(
                          {.glyph = AppGlyph::circleOutline, .size = 18, .color = AppPalette::textSecondary()});
           ViewPtr lines = make<Column>({.mainAxisAlignment = MainAxisAlignment::center,
                                         .crossAxisAlignment = CrossAxisAlignment::start,
                                         .children = {make<Text>({.data = l.title,
                                                                  .style = DesktopChrome::text(),
                                                                  .overflow = TextOverflow::ellipsis,
                                                                  .maxLines = 1}),
                                                      make<Text>({.data = l.section + " · " + keys,
                                                                  .style = DesktopChrome::metadata(),
                                                                  .overflow = TextOverflow::ellipsis,
                                                                  .maxLines = 1})}});
           return make<DecoratedBox>(
               {.decoration = d,
                .child = make<Padding>(
                    {.padding = EdgeInsets::symmetric(10, 4),
                     .child = make<Row>({.spacing = 10,
                                         .children = {icon, make<Expanded>({.child = lines}),
                                                      make<AppIcon>({.glyph = AppGlyph::chevronRight,
                                                                     .size = 16,
                                                                     .color = AppPalette::textFaint()})}})})});
         },
         .onPressed = [this, l] { open(l); },
         .label = l.title + ", " + keys,
         .value = std::string(done ? "Practiced" : "Not practiced"),
         .selected = selected,
         .key = Key("practice-" + std::string(keymapContextName(l.context)) + "-" + l.command)});
  }

  void acceptInList() {
    if (searchFocus_.hasFocus()) {
      openSelected();
    } else {
      activatePromptControl();
    }
  }

  void move(int delta) {
    std::vector<KeyboardLesson> rows = filtered();
    if (rows.empty()) return;
    setState([&] { selected_ = std::clamp(selected_ + delta, 0, int(rows.size()) - 1); });
    if (!listScroll_.hasClients()) return;
    ScrollPosition& p = listScroll_.position();
    const double h = 54 * appTextScaleOf(context());
    const double top = selected_ * h;
    double target = p.pixels();
    if (top < p.pixels()) {
      target = top;
    } else if (top + h > p.pixels() + p.viewportDimension()) {
      target = top + h - p.viewportDimension();
    }
    p.jumpTo(std::clamp(target, 0.0, std::max(0.0, p.maxScrollExtent())));
  }

  // ---- lesson mode ----

  ViewPtr lessonBody(BuildContext& context) {
    const KeyboardLesson& l = *lesson_;
    std::vector<ViewPtr> col;
    col.push_back(text(l.section, AppType::monoMeta({.color = AppPalette::textSecondary()})));
    col.push_back(make<Semantics>({.properties = semanticsOf({.flags = bit(SemanticsFlag::isHeader)}),
                                   .child = text(l.title, AppType::title({.color = AppPalette::textPrimary()}))}));
    col.push_back(make<SizedBox>({.height = 10}));
    if (done_) {
      col.push_back(
          make<Row>({.spacing = 6,
                     .children = {make<AppIcon>({.glyph = AppGlyph::checkCircle, .size = 18, .color = kAccentBlue}),
                                  text("Shortcut practiced", DesktopChrome::text())},
                     .key = Key("practice-completed")}));
    } else if (!l.bindings.empty()) {
      col.push_back(text("Press " + l.keys(), DesktopChrome::text()));
    } else {
      col.push_back(text("No shortcut assigned. Find it by name in command search.", DesktopChrome::text()));
    }
    if (!done_ && l.bindings.size() >= 2) col.push_back(text("Try any of these bindings.", DesktopChrome::metadata()));
    if (!done_ && l.bindings.empty()) {
      col.push_back(make<SizedBox>({.height = 8}));
      col.push_back(practiceFieldDecorated(MediaScope::of(context).highContrast, l.title, false, &commandName_,
                                           &commandFocus_, {}, Key("practice-command")));
    }
    col.push_back(make<SizedBox>({.height = 12}));
    BoxDecoration box;
    box.color = colorsOf(AppTheme::surfacePalette()).workspace;
    box.borderRadius = BorderRadius::circular(10);
    col.push_back(make<DecoratedBox>(
        {.decoration = box,
         .child = make<Padding>(
             {.padding = EdgeInsets::all(14), .child = text(done_ ? l.result() : kScratchPreview, boxMonoStyle())}),
         .key = Key("practice-preview")}));
    col.push_back(make<SizedBox>({.height = 8}));
    col.push_back(text("A scratch workspace. Your agents stay as they are.", DesktopChrome::metadata()));
    col.push_back(text("Page Up / Page Down to scroll", DesktopChrome::metadata()));
    if (message_) {
      col.push_back(make<SizedBox>({.height = 8}));
      col.push_back(text(*message_, DesktopChrome::text()));
    }
    if (done_) {
      col.push_back(make<SizedBox>({.height = 8}));
      col.push_back(make<Semantics>({.properties = semanticsOf({.flags = bit(SemanticsFlag::isLiveRegion)}),
                                     .child = text("Shortcut practiced. Enter continues.", DesktopChrome::text())}));
    }
    return make<Scrollbar>(
        {.controller = &lessonScroll_,
         .thumbVisibility = true,
         .child = make<SingleChildScrollView>({.scroll = {.controller = &lessonScroll_},
                                               .child = make<Column>({.mainAxisSize = MainAxisSize::min,
                                                                      .crossAxisAlignment = CrossAxisAlignment::start,
                                                                      .spacing = 2,
                                                                      .children = col})})});
  }

  ViewPtr footer() {
    std::vector<ViewPtr> items;
    if (!lesson_) {
      items.push_back(
          text(hint("picker.accept") + " Practice · " + hint("picker.previous") + "/" + hint("picker.next") + " Browse",
               DesktopChrome::metadata()));
      items.push_back(make<DesktopPill>({.label = "Close",
                                         .onPressed = [this] { back(); },
                                         .tooltip = hint("picker.cancel"),
                                         .key = Key("practice-back")}));
    } else {
      items.push_back(make<DesktopPill>({.label = done_ ? "Next shortcut" : "Skip", .onPressed = [this] { next(); }}));
      items.push_back(make<DesktopPill>(
          {.label = "All shortcuts", .onPressed = [this] { back(); }, .tooltip = "Esc", .key = Key("practice-back")}));
    }
    return make<Wrap>({.spacing = 12, .runSpacing = 8, .alignment = WrapAlignment::end, .children = items});
  }

  std::string hint(const std::string& command) {
    std::vector<KeyBinding> bindings = map()->bindings(command, KeymapContext::picker);
    if (bindings.empty()) return "click";
    auto custom = std::find_if(bindings.begin(), bindings.end(), [](const KeyBinding& b) { return b.custom(); });
    return boxKeyLabel(describeKeyBinding(custom != bindings.end() ? *custom : bindings.front()));
  }

  KeyEventResult key(const KeyEvent& e) {
    if (e.kind == KeyEventKind::up) return KeyEventResult::ignored;
    if (e.kind == KeyEventKind::repeat) return KeyEventResult::handled;
    std::optional<KeyStroke> s = keyStrokeForEvent(e, FocusManager::instance().keyboard());
    if (!s || !lesson_) return KeyEventResult::ignored;
    const KeyboardLesson& l = *lesson_;
    if (!done_ && l.command.rfind("edit.", 0) == 0) {
      for (const KeyBinding& b : l.bindings) {
        if (b.strokes() == std::vector<KeyStroke>{*s}) {
          practiceCommand(l.command);
          return KeyEventResult::handled;
        }
      }
    }
    if (!plainStroke(*s)) return KeyEventResult::ignored;
    if (s->key == "escape") {
      back();
      return KeyEventResult::handled;
    }
    if (s->key == "pagedown" || s->key == "pageup") {
      read(s->key == "pagedown" ? +1 : -1);
      return KeyEventResult::handled;
    }
    if (s->key == "enter" && (shortcutFocus_.hasPrimaryFocus() || commandFocus_.hasFocus())) {
      if (done_) {
        next();
      } else if (l.bindings.empty()) {
        submitName();
      }
      return KeyEventResult::handled;
    }
    return KeyEventResult::ignored;
  }

  // The keymap's command in the lesson's context, or the practice's own key.
  void practiceCommand(const std::string& id) {
    if (lesson_ && !done_ && lesson_->bindings.empty() && id == "picker.accept") {
      submitName();
    } else {
      record(id);
    }
  }

  void record(const std::string& command) {
    if (!lesson_) return;
    const KeyboardLesson& l = *lesson_;
    if ((done_ || command != l.command) && isScrollCommand(command)) {
      const bool down = command.size() >= 5 && command.compare(command.size() - 5, 5, "_down") == 0;
      const bool byLine = command == "picker.preview_down" || command == "picker.preview_up";
      read(down ? +1 : -1, byLine);
      return;
    }
    if (command == "picker.accept" && !shortcutFocus_.hasPrimaryFocus() && !commandFocus_.hasFocus()) {
      activatePromptControl();
      return;
    }
    if (done_) {
      if (command == "picker.accept") next();
      if (command == "picker.cancel") back();
      return;
    }
    if (command == l.command) {
      const std::string id = l.id();
      setState([&] {
        done_ = true;
        message_.reset();
        if (std::find(practised_.begin(), practised_.end(), id) == practised_.end()) practised_.push_back(id);
      });
      save();
      requestFocus();
      return;
    }
    if (command == "picker.cancel") {
      back();
      return;
    }
    if (command == "picker.complete" || command == "picker.complete_back") {
      if (FocusNode* f = FocusManager::instance().primaryFocus())
        command == "picker.complete" ? f->nextFocus() : f->previousFocus();
      return;
    }
    const CorvaneCommand* pressed = corvaneCommandById(command);
    const std::string title = pressed ? pressed->title : command;
    setState([&] { message_ = "That is " + title + ". Try " + l.keys() + "."; });
  }

  void submitName() {
    if (!lesson_) return;
    if (lowerPracticeText(trimPracticeText(commandName_.text())) == lowerPracticeText(lesson_->title)) {
      record(lesson_->command);
    } else {
      std::string title = lesson_->title;
      setState([&] { message_ = "Type " + title + ", then press Enter."; });
    }
  }

  void read(int direction, bool byLine = false) {
    if (!lessonScroll_.hasClients()) return;
    ScrollPosition& p = lessonScroll_.position();
    const double step = byLine ? terminalCellSizeOf(context()).height : 0.8 * p.viewportDimension();
    p.jumpTo(std::clamp(p.pixels() + direction * step, 0.0, std::max(0.0, p.maxScrollExtent())));
  }

  void open(const KeyboardLesson& l) {
    setState([&] {
      lesson_ = l;
      done_ = false;
      message_.reset();
    });
    commandName_.clear();
    requestFocus();
  }

  void openSelected() {
    std::vector<KeyboardLesson> rows = filtered();
    if (rows.empty()) return;
    open(rows[std::clamp(selected_, 0, int(rows.size()) - 1)]);
  }

  void next() {
    if (!lesson_) return;
    std::vector<KeyboardLesson> rows = filtered();
    const std::string id = lesson_->id();
    auto it = std::find_if(rows.begin(), rows.end(), [&](const KeyboardLesson& l) { return l.id() == id; });
    if (it == rows.end() || it + 1 == rows.end()) {
      back();
      return;
    }
    selected_ = int(it - rows.begin()) + 1;
    open(*(it + 1));
  }

  void back() {
    if (!lesson_) {
      if (Route* r = Route::of(context()); r && r->navigator()) r->navigator()->pop();
      return;
    }
    setState([&] {
      lesson_.reset();
      message_.reset();
    });
    requestFocus();
  }

  void requestFocus() {
    afterFrame([this] {
      if (lesson_ && lessonScroll_.hasClients()) lessonScroll_.jumpTo(0);
      if (!lesson_) {
        searchFocus_.requestFocus();
      } else if (!lesson_->bindings.empty() || done_) {
        shortcutFocus_.requestFocus();
      } else {
        commandFocus_.requestFocus();
      }
    });
  }

  void keysChanged() {
    setState([&] {
      if (lesson_) {
        std::optional<KeyboardLesson> again;
        for (const KeyboardLesson& l : keyboardLessons(*map()))
          if (l.command == lesson_->command && l.context == lesson_->context) {
            again = l;
            break;
          }
        lesson_ = again;
      }
      done_ = false;
      message_.reset();
    });
    requestFocus();
  }

  Future<void> load() {
    LocalKeyValueStore* store = view().args().store;
    std::optional<std::string> stored;
    if (store) {
      try {
        Future<std::optional<std::string>> reading = store->read(kKeyboardPracticeKey);
        stored = co_await lifetime().guard(std::move(reading));
      } catch (...) {
        stored.reset();
      }
    }
    if (stored) {
      std::vector<std::string> ids = decodePractisedIds(*stored);
      setState([&] {
        for (std::string& id : ids)
          if (std::find(practised_.begin(), practised_.end(), id) == practised_.end())
            practised_.push_back(std::move(id));
      });
    }
    loaded_ = true;
    if (!practised_.empty()) save();
  }

  void save() {
    LocalKeyValueStore* store = view().args().store;
    if (!loaded_ || !store) return;
    boost::json::array ids;
    for (const std::string& id : practised_) ids.emplace_back(id);
    saving_ = chainPracticeWrite(std::move(saving_), store, boost::json::serialize(ids));
  }

  AppKeymap ownKeymap_;
  TextEditingController search_, commandName_;
  FocusNode searchFocus_{"Practice search"}, shortcutFocus_{"Practice shortcut"}, commandFocus_{"Practice command"};
  ScrollController listScroll_, lessonScroll_;
  std::vector<std::string> practised_;
  std::optional<KeyboardLesson> lesson_;
  bool done_ = false;
  bool loaded_ = false;
  std::optional<std::string> message_;
  int selected_ = 0;
  Future<void> saving_ = readyVoid();
  ListenerSubscription mapSubscription_;
};

}  // namespace

std::vector<KeyboardLesson> practiceFilter(const std::vector<KeyboardLesson>& lessons, const std::string& filter) {
  const std::string want = lowerPracticeText(trimPracticeText(filter));
  std::vector<KeyboardLesson> out;
  for (const KeyboardLesson& l : lessons)
    if (lowerPracticeText(l.title + " " + l.section + " " + l.keys()).find(want) != std::string::npos) out.push_back(l);
  return out;
}

std::string practiceCounterText(int practised, int total, bool wide) {
  return std::to_string(practised) + (wide ? "/" : " of ") + std::to_string(total) + (wide ? " practiced" : "");
}

std::vector<std::string> decodePractisedIds(const std::string& stored) {
  std::vector<std::string> out;
  boost::system::error_code ec;
  boost::json::value v = boost::json::parse(stored, ec);
  if (ec || !v.is_array()) return out;
  for (const boost::json::value& e : v.as_array())
    if (e.is_string()) out.emplace_back(e.as_string().c_str(), e.as_string().size());
  return out;
}

std::unique_ptr<State> KeyboardPractice::createState() const { return std::make_unique<KeyboardPracticeState>(); }

Future<void> showKeyboardPractice(BuildContext& context, KeyboardPracticeOptions options) {
  AppKeymap* keymap = options.keymap ? options.keymap : KeymapTheme::of(context, false);
  LocalKeyValueStore* store = options.store ? options.store : &CorvaneFileStore::shared();
  std::optional<KeyboardLesson> initial = std::move(options.initialLesson);
  Future<std::any> shown = showTerminalPrompt(
      context,
      [keymap, store, initial](BuildContext&) {
        return make<KeyboardPractice>({.initialLesson = initial, .keymap = keymap, .store = store});
      },
      keymap);
  co_await std::move(shown);
}

}  // namespace corvane
