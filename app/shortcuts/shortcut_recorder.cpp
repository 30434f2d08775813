#include "app/shortcuts/shortcut_recorder.h"

#include "app/shortcuts/corvane_command.h"
#include "app/shortcuts/default_bindings.h"
#include "app/shortcuts/keymap_edits.h"
#include "app/shortcuts/keymap_format_error.h"
#include "app/shortcuts/keymap_host.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/focus_scope.h"
#include "ui/widgets/gesture_detector.h"
#include "ui/widgets/text.h"
#include "ui/widgets/view_binding.h"

namespace corvane {
namespace {

using namespace ui;

std::string commandLabel(const std::string& id) {
  const CorvaneCommand* c = corvaneCommandById(id);
  return c ? c->title : id;
}

bool isFunctionKey(const std::string& key) {
  return key.size() >= 2 && key[0] == 'f' && std::all_of(key.begin() + 1, key.end(), ::isdigit);
}

const Color kErrorColor(0xFFD93025);
const Color kSecondaryColor(0xFF6B6B6B);
const Color kFaintOutline(0x33000000);

class ShortcutRecorderState final : public ViewState<ShortcutRecorder> {
 public:
  void initState() override {
    capture_.onKeyEvent = [this](FocusNode&, const KeyEvent& e) { return key(e); };
    focusSubscription_ = lifetime().listen(capture_, [this] { setState(); });
    // Takes the focus after the first frame.
    if (auto* b = ViewBinding::instanceOrNull())
      b->addPostFrameCallback(lifetime().guard([this] {
        if (mounted()) capture_.requestFocus();
      }));
  }

  ViewPtr build(BuildContext&) override {
    const auto& a = view().args();
    const KeyboardLesson& lesson = a.lesson;
    std::vector<ViewPtr> row;
    row.push_back(make<Expanded>({.child = text(lesson.title)}));
    row.push_back(make<SizedBox>({.width = 12}));
    BoxDecoration box;
    box.border = Border::all({stroke_ && message_ ? kErrorColor : kFaintOutline, 1});
    std::string shown = stroke_ ? describeKeyStroke(*stroke_) : "Press keys…";
    row.push_back(make<GestureDetector>(
        {.onTap = [this] { capture_.requestFocus(); },
         .child = make<Focus>({.focusNode = &capture_,
                               .child = make<DecoratedBox>(
                                   {.decoration = box,
                                    .child = make<SizedBox>(
                                        {.width = 150,
                                         .child = text(shown, {.color = stroke_ ? std::nullopt
                                                                                : std::optional(kSecondaryColor)})}),
                                    .key = Key("shortcut-recorder")})})}));
    std::string status = message_ ? *message_
                         : stroke_ ? describeKeyStroke(*stroke_) + " is free."
                                   : "Return saves · Esc cancels";
    std::vector<ViewPtr> buttons;
    auto button = [&](const std::string& label, bool active, std::function<void()> run) {
      buttons.push_back(make<GestureDetector>(
          {.onTap = active ? std::move(run) : std::function<void()>(),
           .child = make<Padding>({.padding = EdgeInsets::all(6),
                                   .child = text(label, {.color = active ? std::nullopt
                                                                        : std::optional(kSecondaryColor)})})}));
    };
    if (customized()) button("Reset to default", !saving_, [this] { reset(); });
    button("Cancel", !saving_, [this] { close(); });
    button(saving_ ? "Saving…" : "Save", canSave(), [this] { save(); });
    ViewPtr body = make<Column>({.children = {make<Row>({.children = row}),
                                              text(status, {.color = message_ ? kErrorColor : kSecondaryColor}),
                                              make<Row>({.children = buttons})}});
    return make<KeymapHost>({.keymap = a.keymap, .enabled = [] { return false; }, .child = body});
  }

 private:
  bool canSave() const { return stroke_ && !message_ && !saving_; }
  bool customized() const {
    AppKeymap* k = view().args().keymap;
    return k && k->store() && lessonCustomized(*k->current(), k->store()->defaults(), view().args().lesson);
  }
  void close() {
    if (view().args().onClose) view().args().onClose();
  }

  KeyEventResult key(const KeyEvent& e) {
    if (e.kind == KeyEventKind::repeat) return KeyEventResult::handled;
    if (e.kind == KeyEventKind::up) return KeyEventResult::ignored;
    auto s = keyStrokeForEvent(e, FocusManager::instance().keyboard());
    if (!s) return KeyEventResult::handled;
    bool plain = !s->control && !s->alt && !s->meta;
    if (plain && s->key == "escape" && !s->shift) {
      close();
      return KeyEventResult::handled;
    }
    if (plain && s->key == "tab") return KeyEventResult::ignored;
    if (plain && s->key == "enter" && !s->shift) {
      save();
      return KeyEventResult::handled;
    }
    AppKeymap* k = view().args().keymap;
    setState([&] {
      stroke_ = *s;
      message_ = checkRecordedStroke(k ? *k->current() : *corvaneDefaultKeymap(), view().args().lesson, *s);
    });
    return KeyEventResult::handled;
  }

  void save() {
    if (!canSave()) return;
    const KeyboardLesson& l = view().args().lesson;
    KeyStroke s = *stroke_;
    write([command = l.command, context = l.context, s](const std::vector<KeyBinding>& custom,
                                                        const std::vector<KeyBinding>& defaults) {
      return rebindBindings(custom, defaults, command, context, s);
    });
  }

  void reset() {
    AppKeymap* k = view().args().keymap;
    if (!k || !k->store()) return;
    const KeyboardLesson& l = view().args().lesson;
    auto current = k->current();
    for (const KeyBinding& d : k->store()->defaults()) {
      if (d.context() != l.context || d.command() != l.command) continue;
      auto conflict = findShortcutConflict(*current, l.command, l.context, d.strokes(), commandLabel);
      if (!conflict) continue;
      std::string place = conflict->context ? conflictPlace(conflict->context) : "";
      setState([&] {
        message_ = "The default, " + describeKeyBinding(d) + ", is now used by " + conflict->label + place +
                   ". Change that one first.";
      });
      capture_.requestFocus();
      return;
    }
    write([command = l.command, context = l.context](const std::vector<KeyBinding>& custom,
                                                     const std::vector<KeyBinding>& defaults) {
      return resetBindings(custom, defaults, command, context);
    });
  }

  void write(KeymapStore::Edit edit) {
    AppKeymap* k = view().args().keymap;
    if (!k || !k->store()) return;
    setState([&] { saving_ = true; });
    Future<void> done = k->store()->editBindings(std::move(edit));
    watch(std::move(done)).ignore();
  }

  Future<void> watch(Future<void> done) {
    try {
      co_await lifetime().guard(std::move(done));
      close();
    } catch (const KeymapFormatError& e) {
      failed(e.message());
    } catch (const std::exception& e) {
      failed(e.what());
    }
  }

  void failed(const std::string& why) {
    setState([&] {
      saving_ = false;
      message_ = "Could not save: " + why;
    });
    capture_.requestFocus();
  }

  FocusNode capture_{"Record a shortcut"};
  std::optional<KeyStroke> stroke_;
  std::optional<std::string> message_;
  bool saving_ = false;
  ListenerSubscription focusSubscription_;
};

}  // namespace

std::string conflictPlace(std::optional<KeymapContext> context) {
  if (!context) return " in the terminal";
  switch (*context) {
    case KeymapContext::workspace: return "";
    case KeymapContext::terminal: return " in agent input";
    case KeymapContext::swarmChat: return " in Swarm chat";
    case KeymapContext::picker: return " in search";
    case KeymapContext::project: return " in the project menu";
  }
  return "";
}

std::optional<std::string> checkRecordedStroke(const ResolvedKeymap& keymap, const KeyboardLesson& lesson,
                                               const KeyStroke& stroke) {
  if (!stroke.control && !stroke.alt && !stroke.meta && !isFunctionKey(stroke.key)) {
    bool pickerLike = lesson.context == KeymapContext::picker || lesson.context == KeymapContext::project;
    bool moves = stroke.key == "up" || stroke.key == "down" || stroke.key == "pageup" || stroke.key == "pagedown";
    if (!(pickerLike && moves)) return "Add Ctrl or Alt — a key on its own would type instead.";
  }
  if (lesson.bindings.size() == 1 && lesson.bindings[0].strokes() == std::vector<KeyStroke>{stroke})
    return std::nullopt;
  auto conflict = findShortcutConflict(keymap, lesson.command, lesson.context, {stroke}, commandLabel);
  if (!conflict) return std::nullopt;
  return describeKeyStroke(stroke) + " is already used by " + conflict->label + conflictPlace(conflict->context) + ".";
}

bool lessonCustomized(const ResolvedKeymap& keymap, const std::vector<KeyBinding>& defaults,
                      const KeyboardLesson& lesson) {
  for (const KeyBinding& b : lesson.bindings)
    if (b.custom()) return true;
  bool runs = false;
  for (const KeyBinding& b : keymap.bindingsFor(lesson.context)) runs = runs || b.command() == lesson.command;
  bool hasDefaults = false;
  for (const KeyBinding& d : defaults)
    hasDefaults = hasDefaults || (d.context() == lesson.context && d.command() == lesson.command);
  return !runs && hasDefaults;
}

std::unique_ptr<State> ShortcutRecorder::createState() const { return std::make_unique<ShortcutRecorderState>(); }

}  // namespace corvane
