#include "ui/widgets/selectable_text.h"

namespace corvane::ui {
namespace {

class SelectableTextState final : public ViewState<SelectableText> {
 public:
  void initState() override { controller_.setValue({view().args().data, TextSelection::collapsed(0)}); }
  void didUpdate(const SelectableText&) override {
    if (controller_.text() == view().args().data) return;
    controller_.setValue({view().args().data, TextSelection::collapsed(0)});
  }
  ViewPtr build(BuildContext&) override {
    const auto& a = view().args();
    return make<EditableText>({.controller = &controller_,
                               .focusNode = a.focusNode,
                               .style = a.style,
                               .textAlign = a.textAlign,
                               .maxLines = a.maxLines,
                               .readOnly = true,
                               .showCursor = false,
                               .selectionColor = a.selectionColor});
  }

 private:
  TextEditingController controller_;
};

}  // namespace

std::unique_ptr<State> SelectableText::createState() const { return std::make_unique<SelectableTextState>(); }

}  // namespace corvane::ui
