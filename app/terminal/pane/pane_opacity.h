// How opaque pane backgrounds are, handed down from the pane grid.
//
//   make<PaneOpacity>({.opacity = prefs.effectivePaneOpacity(), .child = grid});
//   Color bg = PaneOpacity::fill(context, AppPalette::windowBg());   // rebuilds on change
#pragma once

#include "ui/painting/color.h"
#include "ui/widgets/framework.h"

namespace corvane {

class PaneOpacity final : public ui::InheritedView {
 public:
  struct Args {
    double opacity = 1;
    ui::ViewPtr child{};
    ui::Key key{};
  };
  explicit PaneOpacity(Args a) : InheritedView(std::move(a.child), std::move(a.key)), opacity_(a.opacity) {}
  double opacity() const { return opacity_; }
  bool updateShouldNotify(const InheritedView& old) const override {
    return static_cast<const PaneOpacity&>(old).opacity_ != opacity_;
  }
  // The nearest scope's opacity, 1 without one.
  static double of(ui::BuildContext& context) {
    const PaneOpacity* p = context.dependOn<PaneOpacity>();
    return p ? p->opacity_ : 1.0;
  }
  // `color` with its alpha multiplied by the opacity (unchanged at 1 or more).
  static ui::Color fill(ui::BuildContext& context, ui::Color color) { return fillAt(of(context), color); }
  static ui::Color fillAt(double opacity, ui::Color color) {
    return opacity >= 1 ? color : color.withOpacity(color.opacity() * std::max(opacity, 0.0));
  }

 private:
  double opacity_;
};

}  // namespace corvane
