// Stacks (children painted over each other, positioned ones by their edges)
// and wraps (children in runs that break when the main axis is full).
#pragma once

#include <optional>

#include "ui/rendering/render_flex.h"

namespace corvane::ui {

enum class StackFit { loose, expand, passthrough };

struct StackParentData : ParentData {
  std::optional<double> left{}, top{}, right{}, bottom{}, width{}, height{};
  bool positioned() const { return left || top || right || bottom || width || height; }
};

class RenderStack final : public RenderBox {
 public:
  explicit RenderStack(Alignment alignment = Alignment::topLeft(), StackFit fit = StackFit::loose, bool clip = true) : alignment_(alignment), fit_(fit), clip_(clip) {}
  void configure(Alignment alignment, StackFit fit, bool clip);
  void paint(Canvas& canvas, Offset offset) override;
  std::string debugName() const override { return "Stack"; }

 protected:
  void performLayout() override;
  double computeMaxIntrinsicWidth(double h) const override;
  double computeMinIntrinsicWidth(double h) const override { return computeMaxIntrinsicWidth(h); }
  double computeMaxIntrinsicHeight(double w) const override;
  double computeMinIntrinsicHeight(double w) const override { return computeMaxIntrinsicHeight(w); }

 private:
  Alignment alignment_;
  StackFit fit_;
  bool clip_;
  bool overflows_ = false;
};

enum class WrapAlignment { start, end, center, spaceBetween };

class RenderWrap final : public RenderBox {
 public:
  struct Config {
    Axis direction = Axis::horizontal;
    double spacing = 0;     // between children of a run
    double runSpacing = 0;  // between runs
    WrapAlignment alignment = WrapAlignment::start;
    bool operator==(const Config&) const = default;
  };
  RenderWrap() : RenderWrap(Config{}) {}
  explicit RenderWrap(Config c) : config_(c) {}
  void setConfig(const Config& c) {
    if (c == config_) return;
    config_ = c;
    markNeedsLayout();
  }
  std::string debugName() const override { return "Wrap"; }

 protected:
  void performLayout() override;
  double computeMinIntrinsicWidth(double h) const override;
  double computeMaxIntrinsicWidth(double h) const override;

 private:
  Config config_;
};

}  // namespace corvane::ui
