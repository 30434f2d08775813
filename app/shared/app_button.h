// The application's text buttons in the theme's three looks: a quiet text
// button, a filled accent button for the main action, and an outlined
// stadium. Without an action the button shows disabled.
//
//   make<AppButton>({.label = "Save", .kind = AppButtonKind::filled, .onPressed = save})
#pragma once

#include <functional>
#include <string>

#include "ui/widgets/focus_manager.h"
#include "ui/widgets/framework.h"

namespace corvane {

// `danger`: the filled look in the danger colour (stop, delete).
enum class AppButtonKind { text, filled, outlined, danger };

class AppButton final : public ui::StatelessView {
 public:
  struct Args {
    std::string label;
    AppButtonKind kind = AppButtonKind::text;
    std::function<void()> onPressed{};
    ui::FocusNode* focusNode = nullptr;
    ui::Key key{};
  };
  explicit AppButton(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  ui::ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

}  // namespace corvane
