// The tour's illustrations: static mock views of the product on a fixed
// 600 × 480 canvas that the frame scales to fit, and the glow behind the
// tour. They follow the theme.
//
//   make<TourArtFrame>({.label = "Four agents…", .art = [] { return make<TourAgentsArt>({}); }})
#pragma once

#include <functional>
#include <string>

#include "ui/widgets/framework.h"

namespace corvane {

class TourArtFrame final : public ui::StatelessView {
 public:
  static constexpr double kCanvasWidth = 600, kCanvasHeight = 480;
  struct Args {
    std::string label;
    std::function<ui::ViewPtr()> art{};
    ui::Key key{};
  };
  explicit TourArtFrame(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  ui::ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

class TourGlow final : public ui::StatelessView {
 public:
  struct Args {};
  explicit TourGlow(Args) {}
  ui::ViewPtr build(ui::BuildContext& context) const override;
};

class TourMachinesArt final : public ui::StatelessView {
 public:
  struct Args {
    std::string hubLine;
  };
  explicit TourMachinesArt(Args a) : a_(std::move(a)) {}
  ui::ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

class TourAgentsArt final : public ui::StatelessView {
 public:
  struct Args {};
  explicit TourAgentsArt(Args) {}
  ui::ViewPtr build(ui::BuildContext& context) const override;
};

class TourSessionsArt final : public ui::StatelessView {
 public:
  struct Args {
    std::string machineWord;
  };
  explicit TourSessionsArt(Args a) : a_(std::move(a)) {}
  ui::ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

class TourPhoneArt final : public ui::StatelessView {
 public:
  struct Args {};
  explicit TourPhoneArt(Args) {}
  ui::ViewPtr build(ui::BuildContext& context) const override;
};

// The desk photo is not shipped with this build: an empty card stands in.
class TourDeviceArt final : public ui::StatelessView {
 public:
  struct Args {};
  explicit TourDeviceArt(Args) {}
  ui::ViewPtr build(ui::BuildContext& context) const override;
};

}  // namespace corvane
