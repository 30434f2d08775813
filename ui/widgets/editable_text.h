// The editing view of a text: shows a TextEditingController's value (text,
// selection boxes, composing underline, caret) and edits it with the keys of
// its focus node, the pointer and the input method. A press places the caret,
// a drag selects, a double press selects a word. Keys: the controller's
// editing keys first; typed characters and Enter go on to the input method
// (they are not offered to the views above), other keys bubble up. Enter
// breaks the line of a multi-line text and submits a single line. While the
// input method composes, every key is the input method's.
//
//   make<EditableText>({.controller = &ctl, .focusNode = &node, .maxLines = 1,
//                       .onSubmitted = [](const std::string& s) { search(s); }});
#pragma once

#include <optional>

#include "ui/gestures/pointer_event.h"
#include "ui/rendering/render_editable.h"
#include "ui/widgets/focus_scope.h"
#include "ui/widgets/text_editing_controller.h"

namespace corvane::ui {

class EditableTextState;

class EditableText final : public StatefulView {
 public:
  // Tap regions of this group count as inside a text field: pressing them
  // keeps its focus and selection.
  static constexpr const char* kTapRegionGroup = "editable-text";
  struct Args {
    TextEditingController* controller = nullptr;  // required; outlives the view or says it died
    FocusNode* focusNode = nullptr;               // null: the view makes its own
    TextStyle style{};                            // over the default text style
    TextAlign textAlign = TextAlign::start;
    int minLines = 1;
    std::optional<int> maxLines = 1;  // none: grows with the text; then it scrolls
    bool readOnly = false;
    bool autofocus = false;
    bool showCursor = true;
    std::optional<int> maxLength{};  // grapheme clusters; user edits only
    std::vector<TextInputFormatter> inputFormatters{};
    Color cursorColor = Color(0xFF2F5BEA);
    Color selectionColor = Color(0x662F5BEA);
    std::function<void(const std::string&)> onChanged{};    // user edits of the text
    std::function<void(const std::string&)> onSubmitted{};  // Enter on a single line
    // A press outside the field and its tap group; unset: the field gives up the focus.
    std::function<void(const PointerEvent&)> onTapOutside{};
    Key key{};
  };
  explicit EditableText(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<State> createState() const override;
  // The editable text whose element is `context` or lies above it (null: none).
  static EditableTextState* maybeOf(const BuildContext& context);

 private:
  Args a_;
};

class EditableTextState final : public ViewState<EditableText>, public TextInputClient {
 public:
  TextEditingController& controller() const { return *view().args().controller; }
  FocusNode& focusNode() const { return view().args().focusNode ? *view().args().focusNode : *ownFocus_; }
  bool readOnly() const { return view().args().readOnly; }
  bool multiline() const { return !(view().args().maxLines && *view().args().maxLines == 1); }
  // The box, once built.
  RenderEditable* renderEditable() const;

  // TextInputClient.
  void setComposingText(const std::string& preedit, int cursor) override;
  void commitText(const std::string& text) override;
  void performAction() override;

  // The standard text actions (the intents reach them too). Clipboard
  // failures are swallowed: the text and the selection stay as they were.
  Future<void> copySelection();
  Future<void> cutSelection();
  Future<void> pasteText();
  void selectAll();

  void initState() override;
  void didUpdate(const EditableText& old) override;
  void dispose() override;
  ViewPtr build(BuildContext& context) override;

 private:
  bool controllerAlive() const { return attached_.get() != nullptr; }
  void attachController();
  void installFormatters();
  void controllerChanged();
  void focusChanged();
  void syncClient();
  void finishComposing();
  KeyEventResult handleKey(const KeyEvent& e);
  void pointerDown(const PointerEvent& e);
  void dragTo(Offset global);
  void wheel(const PointerEvent& e);
  void reportCaretRect();
  std::optional<size_t> indexAt(Offset global) const;

  std::unique_ptr<FocusNode> ownFocus_;
  ListenerSubscription controllerSub_, focusSub_;
  // The controller last attached; it belongs to the caller and may go first.
  ListenableRef<TextEditingController> attached_;
  std::string lastText_;
  bool hadFocus_ = false;
  bool isClient_ = false;
  int dragBase_ = 0;
  std::optional<PointerEvent> lastDown_;
};

}  // namespace corvane::ui
