// The row of settings pages and forms: a title, an optional description and
// a control beside the texts when there is room (338 × the text scale) and
// under them otherwise. A description also makes the row a card.
//
//   make<SettingRow>({.title = "Theme", .description = "…", .control = picker})
#pragma once

#include <optional>
#include <string>

#include "ui/widgets/framework.h"

namespace corvane {

class SettingRow final : public ui::StatelessView {
 public:
  // Below this width (times the text scale) the row stacks.
  static constexpr double kWideWidth = 338;
  struct Args {
    std::string title;
    std::optional<std::string> description{};
    ui::ViewPtr control{};
    std::optional<std::string> semanticLabel{};
    ui::ViewPtr below{};
    ui::Key key{};
  };
  explicit SettingRow(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  ui::ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

}  // namespace corvane
