// The text field of forms, filters and composers: an EditableText in a
// filled, dense box whose border shows the field's state (enabled, focused,
// disabled, error), with a hint while the text is empty and an optional
// error line under it. A disabled field cannot be focused or edited.
//
//   make<TextField>({.controller = &query, .decoration = {.hintText = "Search"},
//                    .onChanged = [](const std::string& s) { filter(s); }});
#pragma once

#include "ui/widgets/editable_text.h"

namespace corvane::ui {

struct InputBorder {
  Color color = kTransparent;
  double width = 1;
  double radius = 10;
  bool operator==(const InputBorder&) const = default;
};

struct InputDecoration {
  std::optional<std::string> hintText{};
  std::optional<Color> hintColor{};  // unset: the text colour at 45 %
  // Set: the error border, and this text under the field (unless empty).
  std::optional<std::string> errorText{};
  bool filled = true;
  Color fillColor = Color(0x0F000000);
  EdgeInsets contentPadding = EdgeInsets::symmetric(10, 7);  // dense
  InputBorder enabledBorder{};
  InputBorder focusedBorder{Color(0xFF2F5BEA), 1.5};
  InputBorder disabledBorder{};
  InputBorder errorBorder{Color(0xFFB3261E), 1.5};
};

class TextField final : public StatefulView {
 public:
  struct Args {
    TextEditingController* controller = nullptr;  // null: the field keeps its own
    FocusNode* focusNode = nullptr;               // null: the field makes its own
    InputDecoration decoration{};
    TextStyle style{};
    TextAlign textAlign = TextAlign::start;
    int minLines = 1;
    std::optional<int> maxLines = 1;  // none: grows with the text
    std::optional<int> maxLength{};   // grapheme clusters; no counter is shown
    bool enabled = true;
    bool readOnly = false;
    bool autofocus = false;
    std::vector<TextInputFormatter> inputFormatters{};
    std::function<void(const std::string&)> onChanged{}, onSubmitted{};
    Key key{};
  };
  explicit TextField(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<State> createState() const override;
  // The border the field shows in a state (error wins over focus).
  static const InputBorder& borderFor(const InputDecoration& d, bool enabled, bool focused);

 private:
  Args a_;
};

}  // namespace corvane::ui
