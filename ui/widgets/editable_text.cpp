#include "ui/widgets/editable_text.h"

#include <algorithm>
#include <cmath>

#include "ui/widgets/gesture_detector.h"
#include "ui/widgets/text.h"
#include "ui/widgets/view_binding.h"

namespace corvane::ui {
namespace {

struct EditableBoxArgs {
  RenderEditable::Config config{};
  Key key{};
};

class EditableBox final : public RenderBoxView<EditableBoxArgs, RenderEditable> {
 public:
  using RenderBoxView::RenderBoxView;
  void apply(const Args& a, RenderEditable& box) const override { box.configure(a.config); }
};

bool typesText(const KeyEvent& e, const HardwareKeyboard& kb) {
  if (e.kind == KeyEventKind::up || !e.character || e.character->empty()) return false;
  if (kb.isControlPressed() || kb.isAltPressed() || kb.isMetaPressed()) return false;
  auto first = static_cast<unsigned char>(e.character->front());
  return first >= 0x20 && first != 0x7F;
}

// Clipboard failures leave the text as it was; there is nothing to tell.
Future<void> ignoringClipboardErrors(Future<void> op) {
  try {
    co_await op;
  } catch (const ClipboardError&) {
  }
}

// A single line holds no line break: breaks that arrive (a paste) are dropped.
TextEditingValue withoutLineBreaks(const TextEditingValue&, const TextEditingValue& next) {
  if (next.text.find_first_of("\r\n") == std::string::npos) return next;
  std::vector<int> dropped;  // UTF-16 offsets of the breaks
  TextEditingValue v = next;
  v.text.clear();
  int unit = 0;
  for (unsigned char ch : next.text) {
    if (ch == '\r' || ch == '\n') {
      dropped.push_back(unit++);
      continue;
    }
    v.text += char(ch);
    if ((ch & 0xC0) != 0x80) unit += ch >= 0xF0 ? 2 : 1;  // a lead byte; four-byte sequences take a pair
  }
  auto moved = [&](int o) {
    if (o < 0) return o;
    return o - int(std::count_if(dropped.begin(), dropped.end(), [o](int d) { return d < o; }));
  };
  v.selection = {moved(next.selection.baseOffset), moved(next.selection.extentOffset)};
  if (next.composing.isValid()) v.composing = {moved(next.composing.start), moved(next.composing.end)};
  return v;
}

Future<void> done() {
  Completer<void> c;
  c.complete();
  return c.future();
}

Clipboard* clipboardOrNull() {
  auto* b = ViewBinding::instanceOrNull();
  return b ? &b->clipboard() : nullptr;
}

}  // namespace

std::unique_ptr<State> EditableText::createState() const { return std::make_unique<EditableTextState>(); }

EditableTextState* EditableText::maybeOf(const BuildContext& context) {
  if (auto* e = dynamic_cast<const Element*>(&context)) {
    if (auto* s = dynamic_cast<EditableTextState*>(e->stateOrNull())) return s;
  }
  return context.findAncestorState<EditableTextState>();
}

void EditableTextState::initState() {
  if (!view().args().focusNode) ownFocus_ = std::make_unique<FocusNode>("EditableText");
  attachController();
  focusSub_ = ListenerSubscription(focusNode(), [this] { focusChanged(); });
  hadFocus_ = focusNode().hasFocus();
  syncClient();
}

void EditableTextState::attachController() {
  TextEditingController& c = controller();
  attached_ = &c;
  lastText_ = c.text();
  controllerSub_ = ListenerSubscription(c, [this] { controllerChanged(); });
  installFormatters();
}

void EditableTextState::installFormatters() {
  const auto& a = view().args();
  std::vector<TextInputFormatter> f;
  if (!multiline()) f.push_back(withoutLineBreaks);
  f.insert(f.end(), a.inputFormatters.begin(), a.inputFormatters.end());
  if (a.maxLength) f.push_back(lengthLimitingFormatter(*a.maxLength));
  controller().fieldFormatters = std::move(f);
}

void EditableTextState::didUpdate(const EditableText& oldView) {
  const auto& old = oldView.args();
  if (old.controller != view().args().controller) {
    if (controllerAlive()) old.controller->fieldFormatters.clear();
    attachController();
  } else {
    installFormatters();
  }
  if (old.focusNode != view().args().focusNode) {
    if (!view().args().focusNode && !ownFocus_) ownFocus_ = std::make_unique<FocusNode>("EditableText");
    focusSub_ = ListenerSubscription(focusNode(), [this] { focusChanged(); });
    focusChanged();
  }
  syncClient();
}

void EditableTextState::dispose() {
  if (isClient_) {
    if (auto* b = ViewBinding::instanceOrNull()) b->inputMethod().setClient(nullptr);
    isClient_ = false;
  }
  controllerSub_ = {};
  focusSub_ = {};
  if (controllerAlive()) {
    finishComposing();
    controller().fieldFormatters.clear();
  }
}

RenderEditable* EditableTextState::renderEditable() const {
  RenderBox* b = context().findRenderObject();
  while (b && !dynamic_cast<RenderEditable*>(b)) b = b->child();
  return static_cast<RenderEditable*>(b);
}

void EditableTextState::controllerChanged() {
  const TextEditingController& c = controller();
  if (c.text() != lastText_) {
    lastText_ = c.text();
    if (c.changedByUser() && view().args().onChanged) view().args().onChanged(lastText_);
  }
  setState();
}

void EditableTextState::focusChanged() {
  bool now = focusNode().hasFocus();
  if (now == hadFocus_) return;
  hadFocus_ = now;
  syncClient();
  if (!now && controllerAlive()) finishComposing();
  setState();
}

// The input method serves the field while it has the focus and takes edits.
void EditableTextState::syncClient() {
  bool want = hadFocus_ && !readOnly();
  auto* b = ViewBinding::instanceOrNull();
  if (want == isClient_ || !b) return;
  isClient_ = want;
  b->inputMethod().setClient(want ? this : nullptr);
}

// What the input method showed stays as text when the composition is cut short.
void EditableTextState::finishComposing() {
  TextEditingController& c = controller();
  if (!c.isComposing()) return;
  TextEditingValue shown = c.value();
  shown.selection = {shown.composing.start, shown.composing.end};
  c.commitText(shown.selectedText());
  if (isClient_) ViewBinding::instance().inputMethod().resetComposition();
}

void EditableTextState::setComposingText(const std::string& preedit, int cursor) {
  if (!readOnly()) controller().setComposingText(preedit, cursor);
}

void EditableTextState::commitText(const std::string& text) {
  if (!readOnly()) controller().commitText(text);
}

void EditableTextState::performAction() {
  if (readOnly()) return;
  if (multiline()) {
    controller().commitText("\n");
  } else if (view().args().onSubmitted) {
    view().args().onSubmitted(controller().text());
  }
}

Future<void> EditableTextState::copySelection() {
  Clipboard* clip = clipboardOrNull();
  if (!clip) return done();
  return ignoringClipboardErrors(controller().copy(*clip));
}

Future<void> EditableTextState::cutSelection() {
  Clipboard* clip = clipboardOrNull();
  if (!clip || readOnly()) return done();
  return ignoringClipboardErrors(controller().cut(*clip));
}

Future<void> EditableTextState::pasteText() {
  Clipboard* clip = clipboardOrNull();
  if (!clip || readOnly()) return done();
  return ignoringClipboardErrors(controller().paste(*clip));
}

void EditableTextState::selectAll() { controller().setValue(controller().value().selectAll()); }

KeyEventResult EditableTextState::handleKey(const KeyEvent& e) {
  TextEditingController& c = controller();
  if (c.isComposing()) return KeyEventResult::skipRemainingHandlers;  // the input method's
  const HardwareKeyboard& kb = FocusManager::instance().keyboard();
  bool deletes = e.logical == LogicalKey::backspace() || e.logical == LogicalKey::deleteKey();
  if (!(readOnly() && deletes) && c.handleKey(e, kb) == KeyEventResult::handled) return KeyEventResult::handled;
  // Typed text goes to the input method, never to a shortcut above.
  if (!readOnly() && typesText(e, kb)) return KeyEventResult::skipRemainingHandlers;
  return KeyEventResult::ignored;
}

std::optional<size_t> EditableTextState::indexAt(Offset global) const {
  RenderEditable* box = renderEditable();
  if (!box || !box->hasSize()) return std::nullopt;
  return box->indexForPosition(invertTransform(box->transformTo()).apply(global));
}

void EditableTextState::pointerDown(const PointerEvent& e) {
  if (e.buttons != kPrimaryButton) return;
  std::optional<size_t> at = indexAt(e.position);
  if (!at) return;
  bool twice = lastDown_ && e.timeStamp - lastDown_->timeStamp <= kDoubleTapTimeout &&
               std::hypot(e.position.dx - lastDown_->position.dx, e.position.dy - lastDown_->position.dy) <= kDoubleTapSlop;
  lastDown_ = twice ? std::nullopt : std::optional<PointerEvent>(e);
  if (!focusNode().hasFocus()) focusNode().requestFocus();
  finishComposing();
  TextEditingController& c = controller();
  TextEditingValue v = c.value();
  if (twice) {
    TextRange w = wordAt(v.text, int(*at));
    v.selection = {w.start, w.end};
  } else {
    v.selection = TextSelection::collapsed(int(*at));
  }
  dragBase_ = v.selection.baseOffset;
  c.setValue(std::move(v));
}

void EditableTextState::dragTo(Offset global) {
  std::optional<size_t> at = indexAt(global);
  if (!at) return;
  TextEditingValue v = controller().value();
  v.selection = {dragBase_, int(*at)};
  controller().setValue(std::move(v));
}

void EditableTextState::wheel(const PointerEvent& e) {
  RenderEditable* box = renderEditable();
  if (!box) return;
  double delta = box->multiline() ? e.scrollDelta.dy : e.scrollDelta.dx;
  double target = std::clamp(box->scrollOffset() + delta, 0.0, box->maxScrollOffset());
  if (delta == 0 || target == box->scrollOffset()) return;
  // The field scrolls before the views around it, while it can move.
  GestureBinding::instance().claimScroll(
      lifetime().guard([box, target](const PointerEvent&) { box->setScrollOffset(target); }));
}

void EditableTextState::reportCaretRect() {
  if (!isClient_) return;
  RenderEditable* box = renderEditable();
  auto* b = ViewBinding::instanceOrNull();
  if (!box || !box->hasSize() || !b) return;
  b->inputMethod().setCaretRect(box->transformTo().applyRect(box->caretRect()));
}

ViewPtr EditableTextState::build(BuildContext& ctx) {
  const auto& a = view().args();
  const TextEditingValue& v = controller().value();
  const DefaultTextStyle* d = DefaultTextStyle::of(ctx);
  RenderEditable::Config c;
  c.text.text = v.text;
  c.text.style = (d ? d->args().style : TextStyle{}).merge(a.style);
  c.textAlign = a.textAlign;
  c.textScale = MediaScope::textScaleOf(ctx);
  c.minLines = std::max(1, a.minLines);
  c.maxLines = a.maxLines;
  c.selection = v.selection;
  c.composing = v.composing;
  c.focused = focusNode().hasFocus();
  c.showCaret = a.showCursor;
  c.readOnly = a.readOnly;
  c.caretColor = a.cursorColor;
  c.selectionColor = a.selectionColor;
  if (isClient_) {
    if (auto* b = ViewBinding::instanceOrNull())
      b->addPostFrameCallback(lifetime().guard([this] { reportCaretRect(); }));
  }

  GestureDetector::Args drag;
  // The press placed the caret; only movement widens the selection.
  drag.onPanUpdate = [this](const DragUpdateDetails& u) { dragTo(u.globalPosition); };
  drag.behavior = HitTestBehavior::opaque;
  drag.child = make<EditableBox>({.config = std::move(c)});
  ViewPtr body = make<Listener>({.onPointerDown = [this](const PointerEvent& e) { pointerDown(e); },
                                 .onPointerSignal = [this](const PointerEvent& e) { wheel(e); },
                                 .behavior = HitTestBehavior::opaque,
                                 .child = make<GestureDetector>(std::move(drag))});
  body = make<MouseRegion>({.cursor = MouseCursor::text, .opaque = false, .child = body});
  RenderTapRegion::Handler outside = a.onTapOutside;
  if (!outside) outside = [this](const PointerEvent&) { focusNode().unfocus(); };
  body = make<TapRegion>({.groupId = EditableText::kTapRegionGroup, .onTapOutside = outside, .child = body});
  body = make<Focus>({.focusNode = &focusNode(),
                      .autofocus = a.autofocus,
                      // The node may outlive this view (it belongs to the caller).
                      .onKeyEvent = lifetime().guard([this](FocusNode&, const KeyEvent& e) { return handleKey(e); },
                                                     KeyEventResult::ignored),
                      .child = body});
  auto key = [](char32_t k) { return SingleActivator{LogicalKey::character(k), true}; };
  body = make<Shortcuts>({.shortcuts = {{key('c'), std::make_shared<CopySelectionTextIntent>()},
                                        {key('x'), std::make_shared<CutSelectionTextIntent>()},
                                        {key('v'), std::make_shared<PasteTextIntent>()},
                                        {key('a'), std::make_shared<SelectAllTextIntent>()}},
                          .child = body});
  auto editable = [this](const Intent&) { return !readOnly(); };
  return make<Actions>({.actions = {onIntent<CopySelectionTextIntent>([this](const auto&) { copySelection(); }),
                                    onIntent<CutSelectionTextIntent>([this](const auto&) { cutSelection(); }, editable),
                                    onIntent<PasteTextIntent>([this](const auto&) { pasteText(); }, editable),
                                    onIntent<SelectAllTextIntent>([this](const auto&) { selectAll(); })},
                        .child = body});
}

}  // namespace corvane::ui
