// A pill-shaped text button of desktop forms and dialogs, with an optional
// icon and tooltip and selected and danger looks. The new-session form
// owns it; this is the least of it until that form exists.
//
//   make<DesktopPill>({.label = "Skip", .onPressed = next, .key = Key("practice-next")})
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/shared/app_icon.h"
#include "ui/widgets/focus_manager.h"
#include "ui/widgets/framework.h"

namespace corvane {

class DesktopPill final : public ui::StatelessView {
 public:
  struct Args {
    std::string label;
    std::function<void()> onPressed{};
    std::optional<AppGlyph> icon{};
    std::string tooltip{};
    bool selected = false;
    bool danger = false;
    ui::FocusNode* focusNode = nullptr;  // none: its own
    ui::Key key{};
  };
  explicit DesktopPill(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  ui::ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

}  // namespace corvane
