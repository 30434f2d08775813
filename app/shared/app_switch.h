// The application's on/off switch: a 36 × 20 track with a round thumb,
// coloured by the theme's switch style. Without onChanged it is disabled
// (dimmed, not focusable by a tap); a tap, Enter or Space hands the new
// value to onChanged, and the caller shows it by rebuilding.
//
//   make<AppSwitch>({.value = on, .onChanged = [&](bool v) { set(v); }, .label = "Share usage"})
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ui/widgets/framework.h"

namespace corvane {

class AppSwitch final : public ui::StatelessView {
 public:
  static constexpr double kWidth = 36, kHeight = 20, kThumb = 16;
  struct Args {
    bool value = false;
    std::function<void(bool)> onChanged{};  // none: disabled
    std::optional<std::string> label{};
    ui::Key key{};
  };
  explicit AppSwitch(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  bool enabled() const { return static_cast<bool>(a_.onChanged); }
  ui::ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

}  // namespace corvane
