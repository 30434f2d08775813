// The square icon button of the whole application, with a busy state that
// spins its icon (one turn per 900 ms, not under reduced motion) and
// reports "Working" to accessibility.
//
//   make<AppIconButton>({.icon = AppGlyph::refresh, .onPressed = retry, .tooltip = "Retry", .busy = loading})
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/shared/app_icon.h"
#include "ui/widgets/focus_manager.h"

namespace corvane {

class AppIconButton final : public ui::StatefulView {
 public:
  static constexpr Duration kTurn = std::chrono::milliseconds(900);
  struct Args {
    AppGlyph icon = AppGlyph::close;
    std::optional<bool> selected{};
    std::function<void()> onPressed{};
    std::string tooltip;
    ui::FocusNode* focusNode = nullptr;
    bool busy = false;
    double iconSize = 16;
    std::optional<ui::Color> color{}, hoverColor{}, hoverFill{};
    bool danger = false;
    ui::Key key{};
  };
  explicit AppIconButton(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  bool enabled() const { return a_.onPressed && !a_.busy; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

}  // namespace corvane
