// The common button of the title bar and the status bar: it tracks hover,
// keyboard focus and press and hands the resulting "active" flag to a
// builder that draws the content. Without an action it is disabled.
//
//   make<WorkspaceBarControl>({.label = "New Tab", .builder = [](BuildContext&, bool active) { ... },
//                              .onPressed = open});
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ui/widgets/framework.h"

namespace corvane {

class WorkspaceBarControl final : public ui::StatefulView {
 public:
  struct Args {
    std::string label{};
    std::optional<std::string> tooltip{};
    // The content's default text colour (at 0.75, or 0.28 while disabled).
    std::optional<ui::Color> color{};
    std::optional<bool> selected{};
    std::function<ui::ViewPtr(ui::BuildContext&, bool active)> builder{};
    std::function<void()> onPressed{};
    ui::Key key{};
  };
  explicit WorkspaceBarControl(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

}  // namespace corvane
