// Rows and columns: inflexible children take their natural main-axis size,
// flexible ones share what is left by their flex factors; overflow (children
// larger than the room) is reported as a layout diagnostic.
#pragma once

#include "ui/rendering/render_box.h"

namespace corvane::ui {

enum class Axis { horizontal, vertical };
enum class MainAxisAlignment { start, end, center, spaceBetween, spaceAround, spaceEvenly };
enum class MainAxisSize { min, max };
enum class CrossAxisAlignment { start, end, center, stretch };
enum class FlexFit { tight, loose };

struct FlexParentData : ParentData {
  int flex = 0;
  FlexFit fit = FlexFit::tight;
};

class RenderFlex final : public RenderBox {
 public:
  struct Config {
    Axis direction = Axis::horizontal;
    MainAxisAlignment mainAxisAlignment = MainAxisAlignment::start;
    MainAxisSize mainAxisSize = MainAxisSize::max;
    CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::center;
    double spacing = 0;  // between neighbouring children
    bool operator==(const Config&) const = default;
  };
  RenderFlex() : RenderFlex(Config{}) {}
  explicit RenderFlex(Config c) : config_(c) {}
  void setConfig(const Config& c) {
    if (c == config_) return;
    config_ = c;
    markNeedsLayout();
  }
  const Config& config() const { return config_; }
  // How far the children reach beyond the main axis (0 when they fit).
  double overflow() const { return overflow_; }
  std::string debugName() const override { return config_.direction == Axis::horizontal ? "Row" : "Column"; }

 protected:
  void performLayout() override;
  double computeMinIntrinsicWidth(double h) const override { return intrinsic(Axis::horizontal, h, true); }
  double computeMaxIntrinsicWidth(double h) const override { return intrinsic(Axis::horizontal, h, false); }
  double computeMinIntrinsicHeight(double w) const override { return intrinsic(Axis::vertical, w, true); }
  double computeMaxIntrinsicHeight(double w) const override { return intrinsic(Axis::vertical, w, false); }

 private:
  double intrinsic(Axis axis, double extent, bool min) const;
  Config config_;
  double overflow_ = 0;
};

}  // namespace corvane::ui
