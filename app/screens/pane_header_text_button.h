// A text control that fits a pane header (the model picker's and the agent
// control's face): the label on one line, cut to the width it is given,
// with the full label in the tooltip when it was cut or differs.
//
//   make<PaneHeaderTextButton>({.label = "opus", .semanticLabel = "Model: opus", .onPressed = pick});
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ui/widgets/framework.h"

namespace corvane {

struct PaneHeaderTextFit {
  double width = 0;                      // the control's
  double padding = 0;                    // at either side of the label
  std::optional<std::string> tooltip{};  // none: no tooltip
};
// For `available` width W and the label's measured width.
PaneHeaderTextFit paneHeaderTextFit(double available, double measured, const std::string& label,
                                    const std::optional<std::string>& fullLabel, const std::optional<std::string>& hint);
// The label's opacity.
double paneHeaderTextOpacity(bool enabled, bool active, bool highContrast);

class PaneHeaderTextButton final : public ui::StatelessView {
 public:
  struct Args {
    std::string label{};
    std::string semanticLabel{};
    std::optional<std::string> fullLabel{};
    std::optional<std::string> hint{};
    std::function<void()> onPressed{};  // none: disabled
    ui::Key key{};
  };
  explicit PaneHeaderTextButton(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  ui::ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

}  // namespace corvane
