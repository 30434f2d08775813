// The window's own minimise, maximise-or-restore and close buttons at the
// right end of the title bar (the window has no system title bar). The
// middle button follows the window's real state.
//
//   make<WindowCaptionButtons>({.height = 40});
#pragma once

#include "ui/services/window_control.h"
#include "ui/widgets/framework.h"

namespace corvane {

// The application always draws its window caption.
inline constexpr bool drawsWindowCaption() { return true; }

// Behind the title bar: pressing and moving drags the window, a double
// press maximises or restores it.
class WindowCaptionDragArea final : public ui::StatefulView {
 public:
  struct Args {
    ui::WindowControl* window = nullptr;  // none: the program's window
    ui::ViewPtr child{};
    ui::Key key{};
  };
  explicit WindowCaptionDragArea(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

class WindowCaptionButtons final : public ui::StatefulView {
 public:
  struct Args {
    double height = 40;
    ui::WindowControl* window = nullptr;  // none: the program's window
    ui::Key key{};
  };
  explicit WindowCaptionButtons(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

}  // namespace corvane
