#include "app/shortcuts/shortcut_recorder.h"

#include "app/shared/app_button.h"
#include "app/shared/app_surface.h"
#include "app/shared/semantics_props.h"
#include "app/shortcuts/corvane_command.h"
#include "app/shortcuts/desktop_chrome.h"
#include "app/shortcuts/key_cap.h"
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

  ViewPtr build(BuildContext& context) override {
    AppTheme::watch(context);
    const auto& a = view().args();
    const KeyboardLesson& lesson = a.lesson;
    const Color error = AppColors::danger();
    BoxDecoration box;
    box.borderRadius = BorderRadius::circular(8);
    box.border = Border::all({stroke_ && message_ ? error : AppGlass::hair(), capture_.hasFocus() ? 1.5 : 1});
    ViewPtr shown = stroke_ ? make<KeyChordView>({.chords = {describeKeyStrokeKeys(*stroke_)}})
                            : text("Press keys…", DesktopChrome::text().merge({.color = AppPalette::textSecondary()}));
    ViewPtr capture = make<Semantics>(
        {.properties = semanticsOf({.label = "New shortcut for " + lesson.title + ". Press the keys.",
                                    .value = stroke_ ? std::optional(describeKeyStroke(*stroke_)) : std::nullopt}),
         .child = make<GestureDetector>(
             {.onTap = [this] { capture_.requestFocus(); },
              .behavior = HitTestBehavior::opaque,
              .child = make<Focus>(
                  {.focusNode = &capture_,
                   .child = make<ConstrainedBox>(
                       {.constraints = {.minWidth = 150},
                        .child = make<DecoratedBox>(
                            {.decoration = box,
                             .child = make<Padding>({.padding = EdgeInsets::symmetric(10, 6),
                                                     .child = excludeSemantics(shown)})})})}),
              .key = Key("shortcut-recorder")})});
    ViewPtr title = make<Text>({.data = lesson.title, .style = DesktopChrome::text(), .maxLines = 2});
    std::string status = message_ ? *message_
                         : stroke_ ? describeKeyStroke(*stroke_) + " is free."
                                   : "Return saves · Esc cancels";
    ViewPtr statusLine = make<Semantics>(
        {.properties = semanticsOf({.flags = bit(SemanticsFlag::isLiveRegion)}),
         .child = text(status, DesktopChrome::metadata(message_ ? error : AppPalette::textSecondary()))});
    std::vector<ViewPtr> buttons;
    if (customized())
      buttons.push_back(make<AppButton>({.label = "Reset to default", .onPressed = active(!saving_, [this] { reset(); })}));
    buttons.push_back(make<AppButton>({.label = "Cancel", .onPressed = active(!saving_, [this] { close(); })}));
    buttons.push_back(make<AppButton>({.label = saving_ ? "Saving…" : "Save",
                                       .kind = AppButtonKind::filled,
                                       .onPressed = active(canSave(), [this] { save(); })}));
    ViewPtr body = make<Column>(
        {.mainAxisSize = MainAxisSize::min,
         .crossAxisAlignment = CrossAxisAlignment::stretch,
         .spacing = 8,
         .children = {make<Row>({.children = {make<Expanded>({.child = title}), make<SizedBox>({.width = 12}), capture}}),
                      statusLine,
                      make<Align>({.alignment = Alignment::centerRight(),
                                   .child = make<Wrap>({.spacing = 8,
                                                        .runSpacing = 8,
                                                        .alignment = WrapAlignment::end,
                                                        .children = buttons})})}});
    return make<KeymapHost>({.keymap = a.keymap, .enabled = [] { return false; }, .child = body});
  }

 private:
  bool canSave() const { return stroke_ && !message_ && !saving_; }
  static std::function<void()> active(bool on, std::function<void()> run) { return on ? std::move(run) : nullptr; }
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
