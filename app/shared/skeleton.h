// Loading placeholders: grey shapes of the size of what is loading, drawn
// steady (the Pulse they sit in hands out a fixed amount of 1), one tint
// from the current brightness.
//
//   make<SkeletonList>({.rowCount = 5, .semanticLabel = "Loading folders"})
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/shared/app_theme.h"

namespace corvane {

// White at 0x1A on dark themes, black at 0x12 on light ones.
inline Color skeletonTint() { return byBrightness(0x1AFFFFFF, 0x12000000); }

class Pulse final : public ui::StatelessView {
 public:
  struct Args {
    std::function<ViewPtr(ui::BuildContext&, double amount)> builder{};
  };
  explicit Pulse(Args a) : a_(std::move(a)) {}
  ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

enum class SkeletonShape { rectangle, circle };

class Skeleton final : public ui::StatelessView {
 public:
  struct Args {
    std::optional<double> width{};  // none: as wide as allowed
    double height = 12;
    double radius = 4;
    SkeletonShape shape = SkeletonShape::rectangle;
  };
  explicit Skeleton(Args a) : a_(a) {}
  ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

class SkeletonLine final : public ui::StatelessView {
 public:
  struct Args {
    double widthFactor = 1;
    double height = 12;
  };
  explicit SkeletonLine(Args a) : a_(a) {}
  ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

class SkeletonText final : public ui::StatelessView {
 public:
  struct Args {
    TextStyle style{};
    std::optional<double> width{};
    std::optional<double> widthFactor{};
  };
  explicit SkeletonText(Args a) : a_(std::move(a)) {}
  ViewPtr build(ui::BuildContext& context) const override;
  // The height of one line of `style` merged over the ambient default style.
  static double lineHeight(ui::BuildContext& context, const TextStyle& style);
  // The bar: the font size (13 when none) × 0.72, rounded, clamped to 6..16.
  static double barHeight(ui::BuildContext& context, const TextStyle& style);

 private:
  Args a_;
};

class SkeletonListTile final : public ui::StatelessView {
 public:
  struct Args {
    double leadingSize = 30;  // 0 or less: no circle
    ui::EdgeInsets padding = ui::EdgeInsets::symmetric(0, 8);
  };
  explicit SkeletonListTile(Args a) : a_(a) {}
  ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

// Inert and quiet: ignores the pointer, hides its content from screen
// readers and announces itself as one node with its label.
class SkeletonBlock final : public ui::StatelessView {
 public:
  struct Args {
    ViewPtr child{};
    std::string semanticLabel = "Loading";
  };
  explicit SkeletonBlock(Args a) : a_(std::move(a)) {}
  ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

class SkeletonList final : public ui::StatelessView {
 public:
  struct Args {
    int rowCount = 5;
    std::function<ViewPtr(ui::BuildContext&, int)> rowBuilder{};
    ui::EdgeInsets padding{};
    std::string semanticLabel = "Loading";
  };
  explicit SkeletonList(Args a) : a_(std::move(a)) {}
  ViewPtr build(ui::BuildContext& context) const override;
  // Row i of n fades to 1 - 0.65 × i / n.
  static double rowOpacity(int i, int n) { return 1 - 0.65 * i / n; }

 private:
  Args a_;
};

}  // namespace corvane
