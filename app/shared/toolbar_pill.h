// Small controls of toolbars and rows: a low toolbar pill with an on state
// tinted in the accent blue, a tab-like choice pill that keeps its width
// when selection changes its weight, and one star of a rating row filled
// from the left by a fraction.
//
//   make<ToolbarPill>({.content = text("Errors", {.color = ToolbarPill::tint(true, on)}), .onTap = toggle, .on = on})
#pragma once

#include <functional>

#include "app/shared/app_theme.h"
#include "ui/painting/custom_painter.h"

namespace corvane {

class ToolbarPill final : public ui::StatefulView {
 public:
  struct Args {
    ViewPtr content{};
    std::function<void()> onTap{};
    bool on = false;
    bool highlighted = false;  // the hover look without hover
    bool outlined = false;
    ui::Key key{};
  };
  explicit ToolbarPill(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;
  // The ink for the pill's content.
  static Color tint(bool enabled, bool on);
  // The pill's fill when `lit` (highlighted, or hovered while enabled).
  static Color fill(bool on, bool lit);

 private:
  Args a_;
};

class AppTabPill final : public ui::StatelessView {
 public:
  struct Args {
    ui::Key tapKey{};
    std::string label;
    bool selected = false;
    std::function<void()> onTap{};
    ui::Key key{};
  };
  explicit AppTabPill(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

class AppRatingStar final : public ui::StatelessView {
 public:
  struct Args {
    double fraction = 0;  // clamped to 0..1
    Color outline{};
    double size = 16;
    ui::Key key{};
  };
  explicit AppRatingStar(Args a) : StatelessView(a.key), a_(a) {}
  ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

// Ten points around (12, 12) on a 24 × 24 grid: amber fill clipped to the
// fraction's width, then the outline.
class RatingStarPainter final : public ui::CustomPainter {
 public:
  RatingStarPainter(double fraction, Color outline);
  void paint(ui::Canvas& canvas, ui::Size size) override;
  bool shouldRepaint(const ui::CustomPainter& old) const override;

 private:
  double fraction_;
  Color outline_;
};

}  // namespace corvane
