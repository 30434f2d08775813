#include "ui/widgets/text_field.h"

#include "ui/widgets/gesture_detector.h"
#include "ui/widgets/text.h"

namespace corvane::ui {
namespace {

class TextFieldState final : public ViewState<TextField> {
 public:
  void initState() override {
    if (!view().args().controller) own_ = std::make_unique<TextEditingController>();
    if (!view().args().focusNode) ownFocus_ = std::make_unique<FocusNode>("TextField");
    listen();
  }
  void didUpdate(const TextField& oldView) override {
    const auto& old = oldView.args();
    if (!view().args().controller && !own_) own_ = std::make_unique<TextEditingController>();
    if (!view().args().focusNode && !ownFocus_) ownFocus_ = std::make_unique<FocusNode>("TextField");
    if (old.controller != view().args().controller || old.focusNode != view().args().focusNode) listen();
    if (!view().args().enabled) focus().unfocus();
  }
  void dispose() override {
    controllerSub_ = {};
    focusSub_ = {};
  }
  ViewPtr build(BuildContext& ctx) override {
    const auto& a = view().args();
    const InputDecoration& d = a.decoration;
    bool focused = focus().hasFocus();
    const DefaultTextStyle* base = DefaultTextStyle::of(ctx);
    TextStyle style = (base ? base->args().style : TextStyle{}).merge(a.style);
    Color ink = resolve(style, 1).color;
    if (!a.enabled) style.color = ink.withOpacity(0.38);

    ViewPtr editable = make<EditableText>({.controller = &controller(),
                                           .focusNode = &focus(),
                                           .style = style,
                                           .textAlign = a.textAlign,
                                           .minLines = a.minLines,
                                           .maxLines = a.maxLines,
                                           .readOnly = a.readOnly || !a.enabled,
                                           .autofocus = a.autofocus && a.enabled,
                                           .maxLength = a.maxLength,
                                           .inputFormatters = a.inputFormatters,
                                           .onChanged = a.onChanged,
                                           .onSubmitted = a.onSubmitted});
    std::vector<ViewPtr> layers;
    if (d.hintText && controller().text().empty()) {
      TextStyle hint = style;
      hint.color = d.hintColor.value_or(ink.withOpacity(0.45));
      layers.push_back(excludeSemantics(make<IgnorePointer>(
          {.child = make<Text>({.data = *d.hintText, .style = hint, .overflow = TextOverflow::ellipsis, .maxLines = 1})})));
    }
    SemanticsProperties hintOnly;
    hintOnly.hint = d.hintText;
    layers.push_back(make<Semantics>({.properties = std::move(hintOnly), .child = editable}));
    const InputBorder& border = TextField::borderFor(d, a.enabled, focused);
    BoxDecoration box;
    if (d.filled) box.color = d.fillColor;
    box.border = Border::all({border.color, border.width});
    box.borderRadius = BorderRadius::circular(border.radius);
    ViewPtr field = make<DecoratedBox>(
        {.decoration = box,
         .child = make<Padding>({.padding = d.contentPadding, .child = make<Stack>({.children = std::move(layers)})})});
    // A disabled field takes neither the focus nor the pointer.
    field = make<Focus>({.canRequestFocus = false,
                         .skipTraversal = true,
                         .descendantsAreFocusable = a.enabled,
                         .child = make<IgnorePointer>({.ignoring = !a.enabled, .child = field})});
    if (!d.errorText || d.errorText->empty()) return mergeSemantics(field);
    TextStyle errorStyle = style;
    errorStyle.color = d.errorBorder.color;
    errorStyle.fontSize = style.fontSize.value_or(kDefaultFontSize) * 0.9;
    return make<Column>({.mainAxisSize = MainAxisSize::min,
                         .crossAxisAlignment = CrossAxisAlignment::stretch,
                         .children = {mergeSemantics(field),
                                      make<Padding>({.padding = EdgeInsets::only(d.contentPadding.left, 4),
                                                     .child = make<Text>({.data = *d.errorText, .style = errorStyle})})}});
  }

 private:
  TextEditingController& controller() const { return view().args().controller ? *view().args().controller : *own_; }
  FocusNode& focus() const { return view().args().focusNode ? *view().args().focusNode : *ownFocus_; }
  void listen() {
    // The hint and the border follow the text and the focus.
    controllerSub_ = ListenerSubscription(controller(), [this] {
      bool empty = controller().text().empty();
      if (empty != wasEmpty_) setState();
      wasEmpty_ = empty;
    });
    wasEmpty_ = controller().text().empty();
    focusSub_ = ListenerSubscription(focus(), [this] { setState(); });
  }
  std::unique_ptr<TextEditingController> own_;
  std::unique_ptr<FocusNode> ownFocus_;
  ListenerSubscription controllerSub_, focusSub_;
  bool wasEmpty_ = true;
};

}  // namespace

std::unique_ptr<State> TextField::createState() const { return std::make_unique<TextFieldState>(); }

const InputBorder& TextField::borderFor(const InputDecoration& d, bool enabled, bool focused) {
  if (!enabled) return d.disabledBorder;
  if (d.errorText) return d.errorBorder;
  return focused ? d.focusedBorder : d.enabledBorder;
}

}  // namespace corvane::ui
