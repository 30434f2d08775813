// The application's about dialog: its name, the running version and Close.
//
//   showAppDialog(context, [](BuildContext&) { return make<AboutDialog>({.version = "1.4.2"}); });
#pragma once

#include <string>

#include "ui/widgets/framework.h"

namespace corvane {

class AboutDialog final : public ui::StatelessView {
 public:
  struct Args {
    std::string version;  // empty when it could not be read
    ui::Key key{"about-dialog"};
  };
  explicit AboutDialog(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  ui::ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

}  // namespace corvane
