// Painters of decoration without behaviour: the soft mesh wallpaper, the
// example component of the welcome project's output pane, and the ribbon
// behind the pull-request label. None animates; each repaints only when
// what it draws changes.
//
//   make<CustomPaint>({.painter = std::make_shared<PullRequestRibbonPainter>(fill, 10, style, true)})
#pragma once

#include <vector>

#include "app/shared/status_line_style.h"
#include "ui/painting/custom_painter.h"

namespace corvane {

// One soft colour over the wallpaper: a centre from (-1, -1) at the top
// left to (1, 1), and radii as fractions of the area.
struct MeshWash {
  ui::Color color{};
  double opacity = 1;
  ui::Offset center{};
  double radiusX = 0.5, radiusY = 0.5;
};

class MeshPainter final : public ui::CustomPainter {
 public:
  MeshPainter(ui::Color base, std::vector<MeshWash> washes) : base_(base), washes_(std::move(washes)) {}
  void paint(ui::Canvas& canvas, ui::Size size) override;
  // Only the base, the number of washes and their colours and opacities count.
  bool shouldRepaint(const ui::CustomPainter& old) const override;

 private:
  ui::Color base_;
  std::vector<MeshWash> washes_;
};

enum class WelcomeProjectExample { code, gripper, circuit };

class RobotComponentPainter final : public ui::CustomPainter {
 public:
  static constexpr double kDesignWidth = 200, kDesignHeight = 140;
  explicit RobotComponentPainter(WelcomeProjectExample kind) : kind_(kind) {}
  void paint(ui::Canvas& canvas, ui::Size size) override;
  bool shouldRepaint(const ui::CustomPainter& old) const override;
  // Where the design box lands in an area: its scale and offset.
  static ui::Transform2D placement(ui::Size size);

 private:
  WelcomeProjectExample kind_;
};

class PullRequestRibbonPainter final : public ui::CustomPainter {
 public:
  PullRequestRibbonPainter(ui::Color fill, double endWidth, StatusLineStyle style, bool curvedStart)
      : fill_(fill), end_(endWidth), style_(style), curvedStart_(curvedStart) {}
  void paint(ui::Canvas& canvas, ui::Size size) override;
  bool shouldRepaint(const ui::CustomPainter& old) const override;
  // The outline for an area of `size`.
  ui::Path ribbon(ui::Size size) const;

 private:
  ui::Color fill_;
  double end_;
  StatusLineStyle style_;
  bool curvedStart_;
};

}  // namespace corvane
