// Read-only text the user can select (press, drag, double press, Shift with
// the arrow keys, Control+A) and copy to the clipboard (Control+C or the copy
// intent). A copy that the clipboard refuses changes nothing.
//
//   make<SelectableText>({.data = message, .style = {.fontSize = 13}});
#pragma once

#include "ui/widgets/editable_text.h"

namespace corvane::ui {

class SelectableText final : public StatefulView {
 public:
  struct Args {
    std::string data{};
    TextStyle style{};
    TextAlign textAlign = TextAlign::start;
    std::optional<int> maxLines{};  // none: every line of the text
    FocusNode* focusNode = nullptr;  // null: its own
    Color selectionColor = Color(0x662F5BEA);
    Key key{};
  };
  explicit SelectableText(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<State> createState() const override;

 private:
  Args a_;
};

}  // namespace corvane::ui
