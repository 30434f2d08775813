// The pressing surface under the application's buttons and rows: it tracks
// hover, press and keyboard focus, activates on a tap, Enter or Space (and
// on an ActivateIntent aimed at its focus), and reports a button to
// accessibility. The look is the caller's, built from those states.
//
//   make<AppPressable>({.onPressed = open, .label = "Open",
//                       .builder = [](const PressStates& s) { return face(s.hovered); }})
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ui/widgets/focus_manager.h"
#include "ui/widgets/framework.h"

namespace corvane {

struct PressStates {
  bool hovered = false, pressed = false, focused = false, enabled = true;
};

class AppPressable final : public ui::StatefulView {
 public:
  struct Args {
    std::function<ui::ViewPtr(const PressStates&)> builder{};
    std::function<void()> onPressed{};  // none: disabled
    ui::FocusNode* focusNode = nullptr;
    bool focusable = true;
    // Accessibility: one button node with this label, value and flag; the
    // content is excluded.
    std::optional<std::string> label{}, value{};
    std::optional<bool> selected{};
    std::string tooltip{};
    ui::Key key{};
  };
  explicit AppPressable(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

}  // namespace corvane
