// Painting code supplied by a screen. The render box calls paint() with a
// canvas whose origin is the box's top left corner, and asks shouldRepaint()
// when the view is rebuilt with a new painter.
//
//   class Ring : public CustomPainter {
//     void paint(Canvas& c, Size s) override { ... }
//     bool shouldRepaint(const CustomPainter& old) const override { ... }
//   };
#pragma once

#include "ui/foundation/change_notifier.h"
#include "ui/painting/canvas.h"

namespace corvane::ui {

class CustomPainter {
 public:
  // `repaint`, when given, repaints the box each time it notifies; it must
  // outlive the painter.
  explicit CustomPainter(Listenable* repaint = nullptr) : repaint_(repaint) {}
  virtual ~CustomPainter() = default;
  virtual void paint(Canvas& canvas, Size size) = 0;
  // True when `old` drew something different from what this one draws.
  virtual bool shouldRepaint(const CustomPainter& old) const = 0;
  Listenable* repaint() const { return repaint_; }

 private:
  Listenable* repaint_;
};

}  // namespace corvane::ui
